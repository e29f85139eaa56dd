// Short (8.3) names, generated as Windows does in the common case: the first six valid
// characters of the name upper-cased, "~N", and the first three of the extension. N is the
// lowest number no sibling holds, given in the order the entries were made (by the kept
// creation time, then by name). Windows turns to hashed names after ~4; the model keeps
// counting (shortening the six characters as N grows). A name is generated when it is first
// needed and kept with the file's metadata, so it stays as long as the file keeps its name.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/core/core.h"

namespace world {
namespace core {

namespace {

// Characters a long name may hold that an 8.3 name may not: they become '_'.
bool IsReplacedInShortName(unsigned char c) {
  return c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']';
}

// The name's characters fit for a short name: upper case, without spaces and dots.
std::string ShortNameCharacters(const std::string& text) {
  std::string out;
  for (unsigned char c : cp1252::Upper(text)) {
    if (c == ' ' || c == '.') continue;
    out += IsReplacedInShortName(c) ? '_' : (char)c;
  }
  return out;
}

std::string GenerateShortName(const std::string& longName, const std::set<std::string>& taken) {
  size_t dot = longName.rfind('.');
  if (dot == 0) dot = std::string::npos;  // ".profile" has no extension
  std::string base = ShortNameCharacters(longName.substr(0, dot));
  std::string extension = dot == std::string::npos ? "" : ShortNameCharacters(longName.substr(dot + 1)).substr(0, 3);
  if (base.empty()) base = "_";
  for (int number = 1;; number++) {
    std::string tail = "~" + std::to_string(number);
    std::string name = base.substr(0, std::min<size_t>(6, 8 - tail.size())) + tail;
    if (!extension.empty()) name += "." + extension;
    if (!taken.count(name)) return name;
  }
}

// Gives every entry of the folder that needs a short name and has none its name, in the
// order they were made; returns each generated short name with its entry's name on disk.
std::map<std::string, std::string> AssignShortNames(const std::string& hostFolder, const std::string& folderKey) {
  std::map<std::string, std::string> entryOfShortName;
  std::vector<std::string> names;
  if (!FolderEntries(hostFolder, &names)) return entryOfShortName;
  std::set<std::string> taken;
  struct Waiting {
    ULONGLONG made;
    std::string ansi, nameOnDisk, key;
  };
  std::vector<Waiting> waiting;
  auto& table = MetaTable();
  for (const std::string& nameOnDisk : names) {
    std::string ansi = Utf8ToCp1252(nameOnDisk);
    if (IsShortName(ansi)) {
      taken.insert(cp1252::Upper(ansi));
      continue;
    }
    std::string key = ChildKey(folderKey, ansi);
    auto found = table.find(key);
    if (found != table.end() && !found->second.shortName.empty()) {
      taken.insert(found->second.shortName);
      entryOfShortName[found->second.shortName] = nameOnDisk;
      continue;
    }
    ULONGLONG made = 0;
    if (found != table.end() && found->second.hasCreation)
      made = ((ULONGLONG)found->second.creation.dwHighDateTime << 32) | found->second.creation.dwLowDateTime;
    waiting.push_back({made, ansi, nameOnDisk, key});
  }
  std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
    return a.made != b.made ? a.made < b.made : a.ansi < b.ansi;
  });
  for (const Waiting& entry : waiting) {
    std::string shortName = GenerateShortName(entry.ansi, taken);
    taken.insert(shortName);
    entryOfShortName[shortName] = entry.nameOnDisk;
    auto found = table.find(entry.key);
    if (found == table.end()) {
      // Metadata made only to hold the name reports what the entry reported without it.
      DWORD attributes = StoredAttributes(entry.key, KindOf(hostFolder + "/" + entry.nameOnDisk));
      found = table.emplace(entry.key, FileMeta()).first;
      found->second.attributes = attributes;
    }
    found->second.shortName = shortName;
  }
  return entryOfShortName;
}

}  // namespace

bool IsShortName(const std::string& ansiName) {
  if (ansiName == "." || ansiName == "..") return true;
  size_t dot = ansiName.find('.');
  if (dot == 0 || (dot != std::string::npos && ansiName.find('.', dot + 1) != std::string::npos)) return false;
  size_t baseLength = dot == std::string::npos ? ansiName.size() : dot;
  size_t extensionLength = dot == std::string::npos ? 0 : ansiName.size() - dot - 1;
  if (baseLength < 1 || baseLength > 8 || extensionLength > 3) return false;
  if (dot != std::string::npos && extensionLength == 0) return false;
  for (unsigned char c : ansiName) {
    if (c == '.') continue;
    if (c <= ' ' || IsReplacedInShortName(c) || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' ||
        c == '>' || c == '?' || c == '\\' || c == '|')
      return false;
  }
  return true;
}

std::string ShortNameOf(const std::string& hostFolder, const std::string& folderKey, const std::string& nameOnDisk) {
  std::string ansi = Utf8ToCp1252(nameOnDisk);
  if (IsShortName(ansi)) return ansi;
  auto found = MetaTable().find(ChildKey(folderKey, ansi));
  if (found != MetaTable().end() && !found->second.shortName.empty()) return found->second.shortName;
  for (const auto& [shortName, entry] : AssignShortNames(hostFolder, folderKey))
    if (entry == nameOnDisk) return shortName;
  return ansi;
}

std::string FindByShortName(const std::string& hostFolder, const std::string& folderKey, const std::string& ansiName) {
  if (ansiName.find('~') == std::string::npos || !IsShortName(ansiName)) return "";
  std::map<std::string, std::string> entries = AssignShortNames(hostFolder, folderKey);
  auto found = entries.find(cp1252::Upper(ansiName));
  return found == entries.end() ? "" : found->second;
}

}  // namespace core
}  // namespace world
