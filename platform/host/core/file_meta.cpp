// What the world keeps of files beside their bytes: the attributes and creation times
// Windows stores and POSIX cannot, kept by canonical key and saved with the world.
#include <sys/stat.h>
#include <time.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/core/core.h"

namespace world {
namespace core {

namespace {

// This is 11644473600 seconds times 10,000,000.
const LONGLONG kUnixEpochAsFileTime = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

}  // namespace

// An empty path is Missing without calling stat. stat follows links, and anything other than a
// directory counts as a File.
Kind KindOf(const std::string& hostPath, struct stat* info) {
  struct stat local;
  struct stat* target = info ? info : &local;
  if (hostPath.empty() || stat(hostPath.c_str(), target) != 0) return Kind::Missing;
  return S_ISDIR(target->st_mode) ? Kind::Folder : Kind::File;
}

// Comparing the change time too means a metadata change, such as a chmod, also counts as a
// difference.
bool SameStatus(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Integer division drops anything under 100 ns. The Unix epoch (0 s, 0 ns) gives
// 116444736000000000.
FILETIME FileTimeFromTimespec(const struct timespec& time) {
  LONGLONG value = (LONGLONG)time.tv_sec * 10000000LL + time.tv_nsec / 100 + kUnixEpochAsFileTime;
  FILETIME result;
  result.dwLowDateTime = (DWORD)(value & 0xFFFFFFFF);
  result.dwHighDateTime = (DWORD)((ULONGLONG)value >> 32);
  return result;
}

struct timespec TimespecFromFileTime(const FILETIME& time) {
  // For times before 1970 the remainder comes out negative and is moved into range. For example, a
  // value of -1 gives seconds 0 and rest -1, which becomes seconds -1 and tv_nsec 999999900.
  LONGLONG value = (LONGLONG)(((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime) - kUnixEpochAsFileTime;
  struct timespec result;
  LONGLONG seconds = value / 10000000LL;
  LONGLONG rest = value % 10000000LL;
  if (rest < 0) {
    rest += 10000000LL;
    seconds--;
  }
  result.tv_sec = (time_t)seconds;
  result.tv_nsec = (long)(rest * 100);
  return result;
}

FILETIME NowAsFileTime() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return FileTimeFromTimespec(now);
}

// Without a record, a file reads as ARCHIVE and a folder as 0. A folder always gets DIRECTORY, and
// a file whose attributes are 0 reports NORMAL.
DWORD ReportedAttributes(const std::string& key, Kind kind) {
  auto& table = MetaTable();
  auto found = table.find(key);
  DWORD attributes = found != table.end() ? found->second.attributes
                                          : (kind == Kind::File ? (DWORD)FILE_ATTRIBUTE_ARCHIVE : 0);
  if (kind == Kind::Folder) return attributes | FILE_ATTRIBUTE_DIRECTORY;
  return attributes == 0 ? (DWORD)FILE_ATTRIBUTE_NORMAL : attributes;
}

// operator[] inserts a default record with attributes 0 when none exists, so a file touched this
// way then reports NORMAL instead of ARCHIVE.
FileMeta& MetaFor(const std::string& key) { return MetaTable()[key]; }

bool IsReadOnly(const std::string& key) {
  auto found = MetaTable().find(key);
  return found != MetaTable().end() && (found->second.attributes & FILE_ATTRIBUTE_READONLY);
}

DWORD StoredAttributes(const std::string& key, Kind kind) {
  auto found = MetaTable().find(key);
  if (found != MetaTable().end()) return found->second.attributes;
  return kind == Kind::File ? (DWORD)FILE_ATTRIBUTE_ARCHIVE : 0;
}

void RememberCreated(const std::string& key, DWORD attributes) {
  FileMeta& meta = MetaFor(key);
  meta.attributes = attributes;
  meta.hasCreation = true;
  meta.creation = NowAsFileTime();
}

// Walks down from the root one component at a time, skipping folders that exist. A component that
// exists as a file makes mkdir fail and the call return false, and folders made before the failure
// remain.
bool MakeHostFolders(const std::string& windowsPath) {
  ParsedPath parsed = ParsePath(windowsPath);
  std::string host = HostRoot(parsed);
  if (host.empty()) return false;
  ParsedPath walk = parsed;
  walk.parts.clear();
  for (const std::string& part : parsed.parts) {
    walk.parts.push_back(part);
    std::string hostPath = HostPathOf(walk);
    if (KindOf(hostPath) == Kind::Folder) continue;
    if (mkdir(hostPath.c_str(), 0777) != 0) return false;
    RememberCreated(KeyOf(walk), 0);
  }
  return true;
}


std::map<std::string, FileMeta>& MetaTable() {
  static std::map<std::string, FileMeta> table;
  return table;
}

// The backslash in the prefix keeps C:\AB when C:\A goes. The map's ordering makes every key under
// the prefix a contiguous run starting at lower_bound.
void ForgetMeta(const std::string& key) {
  auto& table = MetaTable();
  table.erase(key);
  std::string prefix = key + "\\";
  for (auto it = table.lower_bound(prefix); it != table.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    it = table.erase(it);
}

// The records are copied out first because ForgetMeta erases the source. ForgetMeta(toKey) drops
// whatever the destination and its children held, so the moved records replace it. For example,
// C:\A\X becomes C:\B\X and keeps its short name; only the renamed entry's own name is cleared.
void MoveMeta(const std::string& fromKey, const std::string& toKey) {
  auto& table = MetaTable();
  std::vector<std::pair<std::string, FileMeta>> moved;
  auto own = table.find(fromKey);
  if (own != table.end()) {
    moved.push_back({toKey, own->second});
    moved.back().second.shortName.clear();  // a new name gets its own short name when needed
  }
  std::string prefix = fromKey + "\\";
  for (auto it = table.lower_bound(prefix); it != table.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    moved.push_back({toKey + it->first.substr(fromKey.size()), it->second});
  ForgetMeta(fromKey);
  ForgetMeta(toKey);
  for (auto& [key, meta] : moved) table[key] = meta;
}

// Each line is F, hex key, attributes, hasCreation, low, high and hex short name. HexEncode never
// returns empty, so an empty short name still fills its field.
std::string SerializeMeta() {
  std::string out;
  for (const auto& [key, meta] : MetaTable()) {
    out += "F " + HexEncode(key) + " " + std::to_string(meta.attributes) + " " +
           std::to_string(meta.hasCreation ? 1 : 0) + " " + std::to_string(meta.creation.dwLowDateTime) + " " +
           std::to_string(meta.creation.dwHighDateTime) + " " + HexEncode(meta.shortName) + "\n";
  }
  return out;
}

// Replaces the whole table. Lines without the six leading fields or without tag F are skipped, and
// the short name field is optional.
void DeserializeMeta(const std::string& text) {
  MetaTable().clear();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string tag, hex;
    unsigned long attributes = 0, hasCreation = 0, low = 0, high = 0;
    if (!(fields >> tag >> hex >> attributes >> hasCreation >> low >> high) || tag != "F") continue;
    FileMeta meta;
    std::string shortHex;
    if (fields >> shortHex) meta.shortName = HexDecode(shortHex);
    meta.attributes = (DWORD)attributes;
    meta.hasCreation = hasCreation != 0;
    meta.creation.dwLowDateTime = (DWORD)low;
    meta.creation.dwHighDateTime = (DWORD)high;
    MetaTable()[HexDecode(hex)] = meta;
  }
}

void ForgetFileMeta() { MetaTable().clear(); }

}  // namespace core
}  // namespace world
