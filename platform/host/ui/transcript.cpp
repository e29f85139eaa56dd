// The transcript: every user-visible event, one line each, in the program's ANSI bytes.
#include <string>
#include <vector>

#include "platform/host/ui/ui.h"

namespace {

std::vector<std::string> lines;
FILE* echo = NULL;

}  // namespace

namespace world {

const std::vector<std::string>& Transcript() { return lines; }

void ClearTranscript() { lines.clear(); }

void EchoTranscript(FILE* out) { echo = out; }

void Record(const std::string& line) {
  lines.push_back(line);
  ui::NoteActivity();
  if (echo) {
    fprintf(echo, "%s\n", AnsiToUtf8(line).c_str());
    fflush(echo);
  }
}

std::string AnsiToUtf8(const std::string& ansi) { return core::Cp1252ToUtf8(ansi); }

namespace ui {

std::string Utf16ToAnsi(const WCHAR* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    unsigned code = text[i];
    unsigned char mapped = '?';
    // A surrogate pair is one character: one '?' for both halves.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    cp1252::FromUnicode(code, &mapped);
    out += (char)mapped;
  }
  return out;
}

// The echo stays across worlds: the host command sets it once for the whole run.
void ResetTranscript() {
  lines.clear();
}

}  // namespace ui
}  // namespace world
