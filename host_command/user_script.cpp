// Parsing the host command's user script into world actions.
#include "host_command/user_script.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <vector>

#include "codepage/cp1252.h"
#include "platform/host/world.h"

// Turns the text of a user script into world actions. QueueUserScript splits the text into lines
// and drops blank and # lines. ParseLine reads each remaining line's verb and arguments with a
// Cursor and converts any text to code page 1252 with Utf8ToAnsi. Every line becomes a closure
// before any closure is run, so the first bad line reports its number and nothing reaches the
// world. Only after that are the closures called, in script order.
const char USER_SCRIPT_HELP[] =
    "User script (VELMORA_SCRIPT): one action a line, played in order whenever the program\n"
    "waits for the user. Empty lines and lines starting with # are ignored.\n"
    "  click ID                 click control ID of the active window (1 Install, 2 Cancel,\n"
    "                           1001 Browse, 1002 desktop box, 1004 launch box, 1025 accept,\n"
    "                           1026 do not accept; IDOK and IDCANCEL also work)\n"
    "  type ID TEXT             replace the text of edit ID, as typed (TEXT may be empty)\n"
    "  key NAME                 press a key: escape, return, tab, or a virtual-key number\n"
    "  close                    the active window's close box\n"
    "  answer \"TEXT\" BUTTON     answer the message box whose text contains TEXT (write \"\" for\n"
    "                           a quote) with IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY,\n"
    "                           IDIGNORE or a number\n"
    "  pick PATH                choose PATH in the folder picker\n"
    "  pick-virtual             choose a folder without a file-system path (Control Panel)\n"
    "  cancel-picker            cancel the folder picker\n"
    "  wait MS                  do nothing for MS virtual milliseconds\n"
    "Example:\n"
    "  click 1025\n"
    "  type 1000 D:\\Apps\\Velmora\n"
    "  click 1\n"
    "  answer \"Installation Complete\" IDOK\n";

// Walks the string one UTF-8 sequence at a time and emits exactly one byte per sequence: a
// two-byte character becomes one code-page byte, and a character the code page lacks or leaves
// unassigned becomes '?'.
std::string Utf8ToAnsi(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t codePoint = 0;
    size_t length = cp1252::DecodeUtf8(utf8, i, &codePoint);
    unsigned char byte = '?';
    if (length == 0) {
      // Stepping a single byte lets decoding pick up again at the next byte, which still yields
      // the '?' set above.
      length = 1;  // a byte that starts no valid sequence
    } else if (!cp1252::FromUnicode(codePoint, &byte) || !cp1252::IsAssigned(byte)) {
      byte = '?';
    }
    out += (char)byte;
    i += length;
  }
  return out;
}

namespace {

// Reads a line left to right, each reader moving at past what it consumed; it holds a reference,
// so the line must outlive the cursor.
struct Cursor {
  const std::string& line;
  size_t at = 0;
  explicit Cursor(const std::string& text) : line(text) {}
  void SkipSpaces() {
    while (at < line.size() && isspace((unsigned char)line[at])) ++at;
  }
  std::string Word() {
    SkipSpaces();
    size_t start = at;
    while (at < line.size() && !isspace((unsigned char)line[at])) ++at;
    return line.substr(start, at - start);
  }
  // Everything after one separating space, trailing spaces and CR dropped.
  std::string Rest() {
    // Only one space or tab is skipped, so further leading spaces belong to the text: for "type
    // 1000   x" the text is "  x".
    if (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::string rest = line.substr(at);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    at = line.size();
    return rest;
  }
  // Reads a double-quoted string in which two quotes stand for one, so "say ""hi""" yields say
  // "hi". It returns false when no quote opens the text or when the line ends before the closing
  // quote.
  bool Quoted(std::string* out) {
    SkipSpaces();
    if (at >= line.size() || line[at] != '"') return false;
    ++at;
    out->clear();
    while (at < line.size()) {
      if (line[at] == '"') {
        if (at + 1 < line.size() && line[at + 1] == '"') {
          *out += '"';
          at += 2;
          continue;
        }
        ++at;
        return true;
      }
      *out += line[at++];
    }
    return false;
  }
  bool AtEnd() {
    SkipSpaces();
    return at >= line.size();
  }
};

// strtol with base 0 accepts decimal, 0x hex and leading-0 octal, so "0x3E9" gives 1001 and "010"
// gives 8. Trailing characters, negative values and values above 0xFFFF are refused.
bool ParseNumber(const std::string& word, long* value) {
  if (word.empty()) return false;
  char* end = NULL;
  long parsed = strtol(word.c_str(), &end, 0);
  if (*end != 0 || parsed < 0 || parsed > 0xFFFF) return false;
  *value = parsed;
  return true;
}

bool ParseControl(const std::string& word, int* id) {
  if (strcasecmp(word.c_str(), "IDOK") == 0) return (*id = IDOK), true;
  if (strcasecmp(word.c_str(), "IDCANCEL") == 0) return (*id = IDCANCEL), true;
  long value = 0;
  if (!ParseNumber(word, &value)) return false;
  *id = (int)value;
  return true;
}

// Names are matched case-insensitively, with or without the ID prefix; a plain number is accepted
// only when it is non-zero.
bool ParseButton(const std::string& word, int* button) {
  static const struct {
    const char* name;
    int id;
  } names[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
               {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
               {"IDNO", IDNO},       {"OK", IDOK},           {"CANCEL", IDCANCEL},
               {"ABORT", IDABORT},   {"RETRY", IDRETRY},     {"IGNORE", IDIGNORE},
               {"YES", IDYES},       {"NO", IDNO}};
  for (const auto& entry : names)
    if (strcasecmp(word.c_str(), entry.name) == 0) return (*button = entry.id), true;
  long value = 0;
  if (!ParseNumber(word, &value) || value == 0) return false;
  *button = (int)value;
  return true;
}

// A numeric key must lie in 1..0xFF, a narrower range than ParseNumber allows.
bool ParseKey(const std::string& word, int* key) {
  if (strcasecmp(word.c_str(), "escape") == 0 || strcasecmp(word.c_str(), "esc") == 0)
    return (*key = VK_ESCAPE), true;
  if (strcasecmp(word.c_str(), "return") == 0 || strcasecmp(word.c_str(), "enter") == 0)
    return (*key = VK_RETURN), true;
  if (strcasecmp(word.c_str(), "tab") == 0) return (*key = VK_TAB), true;
  long value = 0;
  if (!ParseNumber(word, &value) || value == 0 || value > 0xFF) return false;
  *key = (int)value;
  return true;
}

// One line into an action; false with `why` when it does not parse.
bool ParseLine(const std::string& line, std::function<void()>* action, std::string* why) {
  Cursor cursor(line);
  std::string verb = cursor.Word();
  // Verbs are compared case-sensitively, while the names in their arguments (IDOK, escape) are
  // not.
  if (verb == "click") {
    int id = 0;
    if (!ParseControl(cursor.Word(), &id) || !cursor.AtEnd())
      return (*why = "click wants one control number"), false;
    *action = [id] { world::Click(id); };
  } else if (verb == "type") {
    int id = 0;
    if (!ParseControl(cursor.Word(), &id)) return (*why = "type wants a control number"), false;
    // The text is the rest of the line, so it may hold spaces or be empty; an empty text replaces
    // the edit's contents with nothing.
    std::string text = Utf8ToAnsi(cursor.Rest());
    *action = [id, text] { world::Type(id, text); };
  } else if (verb == "key") {
    int key = 0;
    if (!ParseKey(cursor.Word(), &key) || !cursor.AtEnd())
      return (*why = "key wants escape, return, tab or a virtual-key number"), false;
    *action = [key] { world::PressKey(key); };
  } else if (verb == "close") {
    if (!cursor.AtEnd()) return (*why = "close takes nothing"), false;
    *action = [] { world::CloseWindow(); };
  } else if (verb == "answer") {
    std::string text;
    int button = 0;
    // The quoted text must come first; the button is the single word after it, and nothing may
    // follow the button.
    if (!cursor.Quoted(&text)) return (*why = "answer wants a quoted text"), false;
    if (!ParseButton(cursor.Word(), &button) || !cursor.AtEnd())
      return (*why = "answer wants a button after the text (IDOK, IDYES, IDNO...)"), false;
    std::string ansi = Utf8ToAnsi(text);
    *action = [ansi, button] { world::Answer(ansi, button); };
  } else if (verb == "pick") {
    // The path is the whole rest of the line, spaces included; it is checked for emptiness only
    // after conversion.
    std::string path = Utf8ToAnsi(cursor.Rest());
    if (path.empty()) return (*why = "pick wants a folder"), false;
    *action = [path] { world::PickFolder(path); };
  } else if (verb == "pick-virtual") {
    if (!cursor.AtEnd()) return (*why = "pick-virtual takes nothing"), false;
    *action = [] { world::PickVirtualFolder(); };
  } else if (verb == "cancel-picker") {
    if (!cursor.AtEnd()) return (*why = "cancel-picker takes nothing"), false;
    *action = [] { world::CancelPicker(); };
  } else if (verb == "wait") {
    long ms = 0;
    std::string word = cursor.Word();
    char* end = NULL;
    // Only base 10 is read here, so "0x10" is refused, unlike control numbers, which accept hex.
    ms = strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != 0 || ms < 0 || !cursor.AtEnd())
      return (*why = "wait wants a number of milliseconds"), false;
    DWORD duration = (DWORD)ms;
    *action = [duration] { world::Wait(duration); };
  } else {
    *why = "unknown action '" + verb + "'";
    return false;
  }
  return true;
}

}  // namespace

bool QueueUserScript(const std::string& scriptText, std::string* error) {
  std::vector<std::function<void()>> actions;
  size_t start = 0;
  int number = 0;
  // Using <= lets a last line without a newline be read. A script ending in a newline gives one
  // final empty line, which is skipped below; for "click 1\n" (8 bytes) the lines are "click 1",
  // then "".
  while (start <= scriptText.size()) {
    size_t end = scriptText.find('\n', start);
    if (end == std::string::npos) end = scriptText.size();
    std::string line = scriptText.substr(start, end - start);
    start = end + 1;
    ++number;
    // Dropping the CR before each newline lets scripts saved with Windows line endings parse;
    // blank and comment lines still count toward the reported line number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::function<void()> action;
    std::string why;
    if (!ParseLine(line.substr(first), &action, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    actions.push_back(action);
  }
  // Reached only when every line parsed; the closures run in file order.
  for (auto& action : actions) action();
  return true;
}
