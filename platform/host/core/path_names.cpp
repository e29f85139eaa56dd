// The names of a path as kernel32 turns them: the full path of a relative or unresolved
// name, computed from the text and the current directory alone.
#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/host/core/core.h"

namespace world {
namespace core {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits `text` at separators into `parts`, resolving "." and ".." (never above the root).
void AddFullPathParts(std::vector<std::string>& parts, const std::string& text) {
  std::string current;
  for (size_t i = 0; i <= text.size(); i++) {
    if (i < text.size() && !IsSeparator(text[i])) {
      current += text[i];
      continue;
    }
    if (current == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!current.empty() && current != ".") {
      parts.push_back(current);
    }
    current.clear();
  }
}

// The root ("C:" or "\\server\share") and the components of an absolute path.
void SplitRoot(const std::string& path, std::string* root, std::vector<std::string>* parts) {
  parts->clear();
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t end = 2;
    for (int field = 0; field < 2; field++) {
      while (end < path.size() && IsSeparator(path[end]) && field > 0) end++;
      while (end < path.size() && !IsSeparator(path[end])) end++;
    }
    *root = path.substr(0, end);
    for (char& c : *root)
      if (c == '/') c = '\\';
    AddFullPathParts(*parts, path.substr(end));
    return;
  }
  *root = path.substr(0, 2);
  AddFullPathParts(*parts, path.size() > 2 ? path.substr(2) : "");
}

}  // namespace

std::string FullPathName(const std::string& name) {
  if (name.empty()) return "";
  // Device and long-path names are taken as they are.
  if (name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) && (name[2] == '?' || name[2] == '.') &&
      IsSeparator(name[3]))
    return name;
  const std::string& cwd = TheMachine().currentDirectory;
  std::string root, rest;
  std::vector<std::string> parts;
  bool hasDrive = name.size() >= 2 && name[1] == ':' && isalpha((unsigned char)name[0]);
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    SplitRoot(name, &root, &parts);
  } else if (hasDrive && name.size() >= 3 && IsSeparator(name[2])) {
    SplitRoot(name, &root, &parts);
  } else if (hasDrive) {
    // Drive-relative: from the current directory when it is on that drive, else its root.
    if (toupper((unsigned char)cwd[0]) == toupper((unsigned char)name[0]) && cwd.size() >= 2 && cwd[1] == ':') {
      SplitRoot(cwd, &root, &parts);
    } else {
      root = name.substr(0, 2);
    }
    rest = name.substr(2);
  } else {
    SplitRoot(cwd, &root, &parts);
    if (IsSeparator(name[0])) parts.clear();  // rooted on the current drive or share
    rest = name;
  }
  AddFullPathParts(parts, rest);
  bool endsInSeparator = IsSeparator(name.back());
  // The last component loses its trailing dots and spaces, as Windows drops them.
  if (!endsInSeparator && !parts.empty()) {
    std::string& last = parts.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) parts.pop_back();
  }
  std::string full = root;
  for (const std::string& part : parts) full += "\\" + part;
  if (parts.empty() || endsInSeparator) full += "\\";
  return full;
}

}  // namespace core
}  // namespace world

// The length without the zero when the full path fits in `bufferLength`, else the size needed
// with the zero (the buffer untouched). `filePart` points at the last component, or is NULL
// when the path ends in a backslash.
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (world::internal::FaultFires("GetFullPathNameA", fileName ? fileName : "")) return 0;
  if (!fileName || !*fileName) {
    SetLastError(fileName ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string full = world::core::FullPathName(fileName);
  if (!buffer || bufferLength <= full.size()) return (DWORD)full.size() + 1;
  memcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart) {
    char* last = strrchr(buffer, '\\');
    *filePart = last && last[1] ? last + 1 : nullptr;
  }
  return (DWORD)full.size();
}

namespace {

// The length of the text's root as written: "C:\", "C:", "\", "\\server\share\" or nothing.
size_t RootLength(const std::string& text) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (text.size() >= 2 && separator(text[0]) && separator(text[1])) {
    size_t at = 2;
    for (int field = 0; field < 2 && at < text.size(); field++) {
      while (at < text.size() && !separator(text[at])) at++;
      if (at < text.size()) at++;
    }
    return at;
  }
  if (text.size() >= 2 && text[1] == ':' && isalpha((unsigned char)text[0]))
    return text.size() >= 3 && separator(text[2]) ? 3 : 2;
  return !text.empty() && separator(text[0]) ? 1 : 0;
}

// The path with its components rewritten, as Wine does it (and Windows, as documented): to
// long names, a component written as a valid 8.3 name (it may be a short name) becomes the
// name on disk of the entry it reaches, and a long one stays as written; to short names, a
// long component becomes the entry's short name and a valid 8.3 one stays. "." and ".." stay
// as written. Every component must exist: else false with 2, as Wine reports also for a
// missing folder.
bool RenamePathComponents(const std::string& name, bool toShort, std::string* out, DWORD* error) {
  using namespace world::core;
  size_t at = RootLength(name);
  *out = name.substr(0, at);
  std::string walked = *out;
  while (at < name.size()) {
    size_t end = at;
    while (end < name.size() && name[end] != '\\' && name[end] != '/') end++;
    std::string part = name.substr(at, end - at);
    std::string separator = name.substr(end, end < name.size() ? 1 : 0);
    at = end + separator.size();
    walked += part + separator;
    if (part.empty() || part == "." || part == "..") {
      *out += part + separator;
      continue;
    }
    HostPlace place;
    if (!ResolveHost(ParsePath(walked), &place, error)) return false;
    if (place.kind == 0) {
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    std::string nameOnDisk = place.host.substr(place.host.rfind('/') + 1);
    std::string parentKey = place.key.substr(0, place.key.rfind('\\'));
    if (IsShortName(part) == toShort) {
      *out += part + separator;
    } else {
      *out += (toShort ? ShortNameOf(place.parentHost, parentKey, nameOnDisk) : Utf8ToCp1252(nameOnDisk)) + separator;
    }
  }
  return true;
}

DWORD RenamedPathCall(const char* function, LPCSTR name, LPSTR buffer, DWORD bufferLength, bool toShort) {
  if (world::internal::FaultFires(function, name ? name : "")) return 0;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string renamed;
  DWORD error = 0;
  if (!RenamePathComponents(name, toShort, &renamed, &error)) {
    SetLastError(error);
    return 0;
  }
  if (!buffer || bufferLength <= renamed.size()) return (DWORD)renamed.size() + 1;
  memcpy(buffer, renamed.c_str(), renamed.size() + 1);
  return (DWORD)renamed.size();
}

}  // namespace

// The path with its short components by their long names (see RenamePathComponents); the
// length without the zero, or the size needed with it; 0 with 2 when a component is missing.
DWORD WINAPI GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD bufferLength) {
  return RenamedPathCall("GetLongPathNameA", shortPath, longPath, bufferLength, false);
}

// The same with each long component by its short name.
DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength) {
  return RenamedPathCall("GetShortPathNameA", longPath, shortPath, bufferLength, true);
}
