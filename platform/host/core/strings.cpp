// Code page 1252 and the kernel32/user32 string functions: lstr*, wsprintfA, the
// MultiByte/WideChar conversions, and the run-time's argument vector.
#include <string>

#include "platform/host/core/core.h"

// When nothing sets __argv, it points at a one-entry array holding only the null terminator.
// GetCommandLineA's loop then sees zero words and builds an empty line.
int __argc = 0;
static char* noArguments[1] = {nullptr};
char** __argv = noArguments;

namespace world {
namespace core {

// Each byte is mapped through the code page on its own, with no state carried between bytes, and
// the resulting code point is appended as UTF-8.
std::string Cp1252ToUtf8(const std::string& ansi) {
  std::string out;
  for (unsigned char c : ansi) cp1252::AppendUtf8(out, cp1252::ToUnicode(c));
  return out;
}

// The walk advances by the length DecodeUtf8 reports for each sequence, so each decoded character
// yields exactly one output byte.
std::string Utf8ToCp1252(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t code = 0;
    size_t length = cp1252::DecodeUtf8(utf8, i, &code);
    unsigned char byte = 0;
    // FromUnicode takes a WCHAR, so a code point above 0xFFFF would be truncated into an unrelated
    // unit. The check sends it to the '?' branch instead; for example, U+1F600 becomes '?'.
    if (length > 0 && code <= 0xFFFF && cp1252::FromUnicode((WCHAR)code, &byte)) {
      out += (char)byte;
      i += length;
    } else if (length > 0) {
      // A well-formed sequence with no byte in the code page becomes one '?', however many bytes
      // it used.
      out += '?';
      i += length;
    } else {
      // A length of 0 means DecodeUtf8 rejected the byte at i. That byte is copied unchanged and
      // the walk moves on by one, so the loop always advances and bytes that are not UTF-8
      // survive.
      out += utf8[i];
      i++;
    }
  }
  return out;
}

}  // namespace core
}  // namespace world

// Lower case is what the comparison folds to, so that punctuation such as '_' sorts
// before letters as it does in Windows' word sort.
static unsigned char FoldForCompare(unsigned char c) {
  // ASCII capitals fold to lower case. The 0xC0–0xDE capitals, except 0xD7, have their lower forms
  // 0x20 higher.
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  switch (c) {
    // These pairs sit outside the 0x20 offset and are mapped one by one; for example, 0x8A folds
    // to 0x9A.
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
  }
  return c;
}

// Callers get only -1, 0 or 1, never the raw byte difference.
static int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int WINAPI lstrcmpiA(LPCSTR string1, LPCSTR string2) {
  // Two nulls compare equal, and a null string sorts before any non-null one.
  if (!string1 || !string2) return string1 == string2 ? 0 : string1 ? 1 : -1;
  const unsigned char* a = (const unsigned char*)string1;
  const unsigned char* b = (const unsigned char*)string2;
  for (;; a++, b++) {
    int difference = (int)FoldForCompare(*a) - (int)FoldForCompare(*b);
    // The loop stops at the first folded difference or at the end of string1. If the difference is
    // zero there, string2 has ended too. For example, "abc" against "ABD" gives 'c' - 'd', which
    // returns -1.
    if (difference != 0 || *a == 0) return Sign(difference);
  }
}

// Case-sensitive, but ordered first without case as Windows does: "a" < "B", and of two
// strings equal but for case, the one with the lower-case letter first sorts first.
int WINAPI lstrcmpA(LPCSTR string1, LPCSTR string2) {
  int folded = lstrcmpiA(string1, string2);
  // Nulls were already ordered by lstrcmpiA, so from here both strings fold equal and have the
  // same length.
  if (folded != 0 || !string1 || !string2) return folded;
  const unsigned char* a = (const unsigned char*)string1;
  const unsigned char* b = (const unsigned char*)string2;
  for (; *a; a++, b++) {
    // The first byte that differs only in case decides. If string1's byte already folds to itself
    // (lower case), string1 sorts first. For example, "ab" against "Ab" returns -1.
    if (*a != *b) return FoldForCompare(*a) == *a ? -1 : 1;
  }
  return 0;
}

// A null string counts as empty.
int WINAPI lstrlenA(LPCSTR string) { return string ? (int)strlen(string) : 0; }

LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength) {
  // maxLength counts the terminator, so with 0 or less nothing is written, not even a zero.
  if (!destination || maxLength <= 0) return destination;
  int i = 0;
  // At most maxLength - 1 bytes are copied; for example, "hello" with maxLength 4 gives "hel". A
  // null source leaves an empty string.
  if (source)
    for (; i < maxLength - 1 && source[i]; i++) destination[i] = source[i];
  destination[i] = 0;
  return destination;
}

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
  if (!destination || !source) return nullptr;
  // memmove copies the terminator as well and tolerates overlapping buffers. The destination's
  // size is not checked.
  memmove(destination, source, strlen(source) + 1);
  return destination;
}

LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source) {
  if (!destination || !source) return nullptr;
  // The source, terminator included, overwrites the destination's current terminator.
  memmove(destination + strlen(destination), source, strlen(source) + 1);
  return destination;
}

// ---- wsprintfA ---------------------------------------------------------------------------
namespace {
// Output is capped at 1023 characters plus the zero, whatever the caller's buffer holds.
const int kFormatLimit = 1024;  // bytes, the terminating zero included

struct Output {
  char* buffer;
  int length;
  // Characters past the cap are dropped silently, so length never exceeds 1023 and the final
  // buffer[length] = 0 stays within 1024 bytes.
  void Put(char c) {
    if (length < kFormatLimit - 1) buffer[length++] = c;
  }
  // A count of zero or less writes nothing. This absorbs the negative paddings that arise when the
  // text is wider than the field.
  void Pad(int count, char c) {
    for (int i = 0; i < count; i++) Put(c);
  }
};
}  // namespace

// Returns the number of characters written, without the terminator, after any truncation at the
// cap.
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments) {
  if (!buffer) return 0;
  Output out = {buffer, 0};
  if (!format) {
    buffer[0] = 0;
    return 0;
  }
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    p++;
    // A lone '%' at the end of the format ends the output.
    if (*p == 0) break;
    if (*p == '%') {
      out.Put('%');
      continue;
    }
    bool leftAlign = false, zeroPad = false, alternate = false;
    // Flags may come in any order and may repeat.
    for (;; p++) {
      if (*p == '-') leftAlign = true;
      else if (*p == '0') zeroPad = true;
      else if (*p == '#') alternate = true;
      else break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    int precision = -1;
    // A '.' with no digits gives precision 0.
    if (*p == '.') {
      p++;
      precision = 0;
      while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
    }
    while (*p == 'l' || *p == 'h') p++;
    // If the format ends inside a specification, formatting stops without consuming an argument.
    if (*p == 0) break;

    char digits[40];
    const char* text = digits;
    int textLength = 0;
    const char* prefix = "";
    switch (*p) {
      case 's': {
        const char* s = va_arg(arguments, const char*);
        text = s ? s : "(null)";
        textLength = (int)strlen(text);
        // For strings, the precision limits how many characters are taken.
        if (precision >= 0 && precision < textLength) textLength = precision;
        zeroPad = false;
        break;
      }
      case 'c':
        digits[0] = (char)va_arg(arguments, int);
        textLength = 1;
        zeroPad = false;
        break;
      case 'd':
      case 'i': {
        long value = (long)va_arg(arguments, int);
        // The magnitude is computed unsigned so the most negative int still negates: -2147483648
        // gives "2147483648" with a "-" prefix.
        unsigned long magnitude = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
        if (value < 0) prefix = "-";
        textLength = snprintf(digits, sizeof digits, "%lu", magnitude);
        break;
      }
      case 'u':
        textLength = snprintf(digits, sizeof digits, "%u", va_arg(arguments, unsigned int));
        break;
      case 'x':
      case 'X': {
        unsigned int value = va_arg(arguments, unsigned int);
        textLength = snprintf(digits, sizeof digits, *p == 'x' ? "%x" : "%X", value);
        // '#' adds a prefix only to a nonzero value.
        if (alternate && value != 0) prefix = *p == 'x' ? "0x" : "0X";
        break;
      }
      default:  // not a conversion wsprintfA knows: the character itself
        digits[0] = *p;
        textLength = 1;
        zeroPad = false;
        break;
    }
    // In this path the zero flag is ignored. For example, "%6.3d" with 5 gives zeros 2 and padding
    // 6 - 0 - 3 = 3, producing "   005".
    if ((*p == 'd' || *p == 'i' || *p == 'u' || *p == 'x' || *p == 'X') && precision > textLength) {
      // A precision on a number is its least count of digits.
      int zeros = precision - textLength;
      int prefixLength = (int)strlen(prefix);
      int padding = width - prefixLength - precision;
      if (!leftAlign) out.Pad(padding, ' ');
      for (const char* q = prefix; *q; q++) out.Put(*q);
      out.Pad(zeros, '0');
      for (int i = 0; i < textLength; i++) out.Put(text[i]);
      if (leftAlign) out.Pad(padding, ' ');
      continue;
    }
    int prefixLength = (int)strlen(prefix);
    // For example, "%05d" with -42 gives padding 5 - 2 - 1 = 2. The sign is written before the
    // zeros, producing "-0042".
    int padding = width - textLength - prefixLength;
    if (!leftAlign && !zeroPad) out.Pad(padding, ' ');
    for (const char* q = prefix; *q; q++) out.Put(*q);
    if (!leftAlign && zeroPad) out.Pad(padding, '0');
    for (int i = 0; i < textLength; i++) out.Put(text[i]);
    if (leftAlign) out.Pad(padding, ' ');
  }
  buffer[out.length] = 0;
  return out.length;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = wvsprintfA(buffer, format, arguments);
  va_end(arguments);
  return length;
}

// ---- MultiByteToWideChar / WideCharToMultiByte ------------------------------------------------
static bool IsAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wideChar, int wideCharCount) {
  if (!multiByte || multiByteCount == 0 || multiByteCount < -1 || wideCharCount < 0 ||
      (wideCharCount > 0 && !wideChar) || (!IsAnsiCodePage(codePage) && codePage != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A count of -1 includes the terminator; for example, "ab" gives length 3, so the result carries
  // the zero.
  size_t length = multiByteCount == -1 ? strlen(multiByte) + 1 : (size_t)multiByteCount;
  std::u16string wide;
  if (IsAnsiCodePage(codePage)) {
    // In the ANSI code page each byte becomes exactly one UTF-16 unit.
    for (size_t i = 0; i < length; i++) wide += (char16_t)cp1252::ToUnicode((unsigned char)multiByte[i]);
  } else {
    std::string bytes(multiByte, length);
    for (size_t i = 0; i < length;) {
      uint32_t code = 0;
      size_t step = cp1252::DecodeUtf8(bytes, i, &code);
      // A byte the decoder rejects becomes U+FFFD and is skipped on its own.
      if (step == 0) {
        wide += (char16_t)0xFFFD;
        i++;
        continue;
      }
      // Code points above the BMP become a surrogate pair: U+1F600 becomes 0xF600, giving 0xD800 +
      // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      if (code >= 0x10000) {
        code -= 0x10000;
        wide += (char16_t)(0xD800 + (code >> 10));
        wide += (char16_t)(0xDC00 + (code & 0x3FF));
      } else {
        wide += (char16_t)code;
      }
      i += step;
    }
  }
  // A zero count only measures and writes nothing.
  if (wideCharCount == 0) return (int)wide.size();
  // A buffer that is too small receives nothing at all.
  if ((size_t)wideCharCount < wide.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added beyond one the input itself included.
  for (size_t i = 0; i < wide.size(); i++) wideChar[i] = wide[i];
  return (int)wide.size();
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
  bool utf8 = codePage == CP_UTF8;
  if (!wideChar || wideCharCount == 0 || wideCharCount < -1 || multiByteCount < 0 ||
      (multiByteCount > 0 && !multiByte) || (!IsAnsiCodePage(codePage) && !utf8) ||
      (utf8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  // With -1, the length counts the terminator so the output carries it.
  if (wideCharCount == -1) {
    while (wideChar[length]) length++;
    length++;
  } else {
    length = (size_t)wideCharCount;
  }
  std::string out;
  bool usedDefault = false;
  for (size_t i = 0; i < length; i++) {
    WCHAR unit = wideChar[i];
    if (utf8) {
      uint32_t code = unit;
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && wideChar[i + 1] >= 0xDC00 &&
          wideChar[i + 1] <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low unit is
        // then consumed.
        code = 0x10000 + ((uint32_t)(unit - 0xD800) << 10) + (wideChar[i + 1] - 0xDC00);
        i++;
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        // A lone surrogate, or one that is unpaired at the end of the input, becomes U+FFFD.
        code = 0xFFFD;
      }
      cp1252::AppendUtf8(out, code);
      continue;
    }
    unsigned char byte = 0;
    if (cp1252::FromUnicode(unit, &byte)) {
      out += (char)byte;
    } else {
      // Only the first byte of defaultChar is used.
      out += defaultChar ? defaultChar[0] : '?';
      usedDefault = true;
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && wideChar[i + 1] >= 0xDC00 &&
          wideChar[i + 1] <= 0xDFFF)
        i++;  // one default character for the whole surrogate pair
    }
  }
  // This is set even on a size query; validation guarantees it is null for UTF-8.
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  if (multiByteCount == 0) return (int)out.size();
  if ((size_t)multiByteCount < out.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(multiByte, out.data(), out.size());
  return (int)out.size();
}

namespace world {
// From now on GetCommandLineA returns this line verbatim instead of building one from __argv.
void SetCommandLine(const std::string& line) {
  core::TheMachine().commandLineSet = true;
  core::TheMachine().commandLine = line;
}
}  // namespace world

LPSTR WINAPI GetCommandLineA(void) {
  world::core::Machine& machine = world::core::TheMachine();
  // While no line is set, the line is rebuilt on every call, so later changes to __argv show.
  if (!machine.commandLineSet) {
    std::string line;
    for (int i = 0; __argv != nullptr && __argv[i] != nullptr; i++) {
      std::string word = __argv[i];
      if (i > 0) line += ' ';
      // Empty words and words containing a space or tab are wrapped in quotes; for example, {"a
      // b", ""} gives "a b" "".
      bool quoted = word.empty() || word.find_first_of(" \t") != std::string::npos;
      line += quoted ? "\"" + word + "\"" : word;
    }
    machine.commandLine = line;
  }
  // The pointer refers to the machine's string and stays valid only until commandLine next
  // changes.
  return &machine.commandLine[0];
}
