// The world's own file access for tests and the host command: setting up and checking
// files without faults, denials or share modes.
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/core/core.h"

using namespace world::core;

namespace world {

// Invalid paths and roots are ignored silently. An existing file is overwritten.
void PutFile(const std::string& path, const std::string& bytes, DWORD attributes) {
  ParsedPath parsed = ParsePath(path);
  if (!parsed.valid || parsed.parts.empty()) return;
  ParsedPath parent = parsed;
  parent.parts.pop_back();
  // Parent folders are made first so fopen can succeed; an entry directly under a root needs none.
  if (!parent.parts.empty() && !MakeHostFolders(DisplayPath(parent))) return;
  std::string host = HostPathOf(parsed);
  if (host.empty()) return;
  FILE* out = fopen(host.c_str(), "wb");
  if (!out) return;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
  // Metadata is recorded only after a successful open, and only the settable attribute bits are
  // kept.
  RememberCreated(KeyOf(parsed), attributes & kSettableAttributes);
}

void MakeFolder(const std::string& path) { MakeHostFolders(path); }

bool FileExists(const std::string& path) { return KindOf(HostPath(path)) == Kind::File; }

bool FolderExists(const std::string& path) { return KindOf(HostPath(path)) == Kind::Folder; }

std::string FileBytes(const std::string& path) {
  std::string host = HostPath(path);
  // A missing path or a folder reads as "", the same as an empty file.
  if (KindOf(host) != Kind::File) return "";
  FILE* in = fopen(host.c_str(), "rb");
  if (!in) return "";
  std::string bytes;
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, got);
  fclose(in);
  return bytes;
}

DWORD Attributes(const std::string& path) {
  ParsedPath parsed = ParsePath(path);
  Kind kind = KindOf(HostPathOf(parsed));
  if (kind == Kind::Missing) return INVALID_FILE_ATTRIBUTES;
  // Attributes come from ReportedAttributes for the parsed key and the kind found on disk.
  return ReportedAttributes(KeyOf(parsed), kind);
}

// The three times of the entry `key` whose Linux status is `info`: the creation time kept for
// it, else its last write.
static FileTimes TimesOf(const std::string& key, const struct stat& info) {
  FileTimes times = {};
  auto found = MetaTable().find(key);
  // Without a recorded creation time, the creation time falls back to the last write, so the two
  // are equal.
  times.creation = found != MetaTable().end() && found->second.hasCreation ? found->second.creation
                                                                           : FileTimeFromTimespec(info.st_mtim);
  times.lastAccess = FileTimeFromTimespec(info.st_atim);
  times.lastWrite = FileTimeFromTimespec(info.st_mtim);
  return times;
}

FileTimes Times(const std::string& path) {
  ParsedPath parsed = ParsePath(path);
  struct stat info;
  // A missing entry yields all-zero times.
  if (KindOf(HostPathOf(parsed), &info) == Kind::Missing) return FileTimes{};
  return TimesOf(KeyOf(parsed), info);
}

bool core::DescribeFile(const std::string& windowsPath, DWORD* attributes, FileTimes* times, unsigned long long* size) {
  ParsedPath parsed = ParsePath(windowsPath);
  struct stat info;
  // Anything but a file returns false and leaves the outputs untouched.
  if (KindOf(HostPathOf(parsed), &info) != Kind::File) return false;
  const std::string key = KeyOf(parsed);
  *attributes = ReportedAttributes(key, Kind::File);
  *times = TimesOf(key, info);
  *size = (unsigned long long)info.st_size;
  return true;
}

static void ListInto(const std::string& hostFolder, const std::string& windowsFolder, std::vector<std::string>& out) {
  DIR* directory = opendir(hostFolder.c_str());
  if (!directory) return;
  std::vector<std::string> names;
  // All names are gathered and the directory closed before recursing, so at most one directory
  // stream is open at a time.
  while (struct dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  for (const std::string& name : names) {
    // Host names are UTF-8 and become code page 1252. A backslash is added unless the folder
    // already ends in one, as a drive root does.
    std::string windowsPath = windowsFolder + (windowsFolder.back() == '\\' ? "" : "\\") + Utf8ToCp1252(name);
    out.push_back(windowsPath);
    std::string hostPath = hostFolder + "/" + name;
    // The recursion is depth-first in readdir order; ListTree sorts afterwards.
    if (KindOf(hostPath) == Kind::Folder) ListInto(hostPath, windowsPath, out);
  }
}

// Removes the file or folder at a Windows path when it is of `kind`, with its metadata.
static bool RemoveEntry(const std::string& path, Kind kind) {
  ParsedPath parsed = ParsePath(path);
  // An empty parts list means a drive or share root, which is never removed.
  if (!parsed.valid || parsed.parts.empty()) return false;
  std::string host = HostPathOf(parsed);
  if (host.empty() || KindOf(host) != kind) return false;
  std::error_code error;
  // remove_all returning 0 means nothing was removed. Metadata is forgotten only after a
  // successful removal.
  if (std::filesystem::remove_all(host, error) == 0 || error) return false;
  ForgetMeta(KeyOf(parsed));
  return true;
}

bool RemoveFile(const std::string& path) { return RemoveEntry(path, Kind::File); }

bool RemoveFolder(const std::string& path) { return RemoveEntry(path, Kind::Folder); }

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> out;
  ParsedPath parsed = ParsePath(folder);
  std::string host = HostPathOf(parsed);
  if (KindOf(host) != Kind::Folder) return out;
  ListInto(host, DisplayPath(parsed), out);
  // A bytewise sort makes the result independent of readdir's order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace world
