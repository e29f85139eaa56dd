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
