// Code page 1252, the program's ANSI code page, and UTF-8: the one table of the bytes
// 0x80-0x9F and the conversions every host-side tool builds on (the packer, the Windows
// model, the host command). The program itself leaves conversions to Windows.
#ifndef VELMORA_CODEPAGE_CP1252_H
#define VELMORA_CODEPAGE_CP1252_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace cp1252 {

// The Unicode code point of a byte. The five bytes the code page leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) give the C1 control of the same value, as Windows converts them.
uint16_t ToUnicode(unsigned char byte);
// False for those five bytes.
bool IsAssigned(unsigned char byte);
// The byte of a code point; false when the code page has none. The C1 controls of the five
// unassigned bytes give those bytes back.
bool FromUnicode(uint32_t codePoint, unsigned char* byte);
// Upper case as Windows compares names: a-z, the accented letters, š œ ž ÿ.
unsigned char Upper(unsigned char byte);
std::string Upper(const std::string& text);

// Appends `codePoint` (at most 0x10FFFF) as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);
// Decodes one strict UTF-8 sequence at text[at] (no overlong forms, no surrogates); returns
// its length, 0 when the bytes there are not valid UTF-8.
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* codePoint);

}  // namespace cp1252

#endif
