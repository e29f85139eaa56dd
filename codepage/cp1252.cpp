// Code page 1252 and UTF-8.
#include "codepage/cp1252.h"

namespace cp1252 {
namespace {

// 0x80-0x9F; 0 marks the five bytes the code page leaves unassigned.
const uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Bytes 0x80-0x9F with a nonzero table entry give that entry; the five zero slots and every other
// byte give their own value, so 0x81 gives U+0081 and 0xE9 gives U+00E9.
uint16_t ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0) return kHigh[byte - 0x80];
  return byte;
}

bool IsAssigned(unsigned char byte) { return byte < 0x80 || byte > 0x9F || kHigh[byte - 0x80] != 0; }

bool FromUnicode(uint32_t codePoint, unsigned char* byte) {
  // Code points below 0x80 and 0xA0-0xFF map straight to the same byte; 0x80-0x9F are left to the
  // table search, because those bytes hold other characters.
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    *byte = (unsigned char)codePoint;
    return true;
  }
  // A linear search of the 32 slots: a matching entry gives its slot's byte, and a zero slot takes
  // back the C1 control of its own value, so U+0081 gives 0x81.
  for (int i = 0; i < 32; i++) {
    if (kHigh[i] == codePoint || (kHigh[i] == 0 && codePoint == 0x80u + i)) {
      *byte = (unsigned char)(0x80 + i);
      return true;
    }
  }
  return false;
}

unsigned char Upper(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return byte - 0x20;
  // Accented lower-case letters sit 0x20 above their upper forms, as in ASCII (0xE9 gives 0xC9);
  // 0xF7 is excluded and stays as it is.
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return byte - 0x20;
  // These four letters have upper forms in 0x80-0x9F, not 0x20 lower: 0x9A gives 0x8A and 0xFF
  // gives 0x9F.
  switch (byte) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
  }
  return byte;
}

std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = (char)Upper((unsigned char)c);
  return out;
}

// Worked case: 0xE9 is below 0x800, so two bytes, 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += (char)code;
  } else if (code < 0x800) {
    out += (char)(0xC0 | (code >> 6));
    out += (char)(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += (char)(0xE0 | (code >> 12));
    out += (char)(0x80 | ((code >> 6) & 0x3F));
    out += (char)(0x80 | (code & 0x3F));
  } else {
    out += (char)(0xF0 | (code >> 18));
    out += (char)(0x80 | ((code >> 12) & 0x3F));
    out += (char)(0x80 | ((code >> 6) & 0x3F));
    out += (char)(0x80 | (code & 0x3F));
  }
}

size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* codePoint) {
  if (at >= text.size()) return 0;
  unsigned char lead = (unsigned char)text[at];
  // The lead's top bits give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a
  // continuation byte or 0xF8 and above gives 0.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // 0x7F >> length keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
  uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; k++) {
    unsigned char next = (unsigned char)text[at + k];
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum of 0x80), values past 0x10FFFF
  // and surrogates; on any failure *codePoint is left untouched.
  if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

}  // namespace cp1252
