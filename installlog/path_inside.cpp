// Lexical containment of a path in a folder, for paths read from an untrusted install log.
#include <string.h>

#include "common/common.h"
#include "installlog/folders.h"

static int IsSeparator(char c) { return c == '\\' || c == '/'; }

// A component Windows would rewrite (trailing dots or spaces are stripped when a path is
// opened) or that is not a plain name; such a path is refused rather than guessed at.
static int IsAmbiguousComponent(const char* start, size_t length) {
  char last = start[length - 1];
  if (last == '.' || last == ' ') return 1;
  for (size_t i = 0; i < length; i++)
    if (start[i] == ':') return 1;
  return 0;
}

// Writes the canonical form of an absolute path into out: backslashes, no empty or "."
// parts, ".." applied, no trailing backslash except after a drive. 0 when the path is not
// a drive path ("X:\...") or a network path ("\\server\share..."), when ".." would climb
// above its root, or when it does not fit.
static int ResolveAbsolute(const char* path, char* out) {
  size_t at = 0;      // read position in path
  size_t length = 0;  // characters in out
  size_t rootLength;  // the part of out ".." never removes
  if (IsSeparator(path[0]) && IsSeparator(path[1])) {
    // Server and share; "\\?\" and "\\.\" device paths are no network paths.
    out[length++] = '\\';
    out[length++] = '\\';
    at = 2;
    for (int part = 0; part < 2; part++) {
      if (part == 1) {
        if (!IsSeparator(path[at])) return 0;
        at++;
      }
      size_t start = at;
      while (path[at] != '\0' && !IsSeparator(path[at])) at++;
      size_t partLength = at - start;
      if (partLength == 0) return 0;
      if (path[start] == '.' || path[start] == '?' || IsAmbiguousComponent(path + start, partLength))
        return 0;
      if (part == 1) out[length++] = '\\';
      if (length + partLength > PATH_MAX_LENGTH) return 0;
      memcpy(out + length, path + start, partLength);
      length += partLength;
    }
    rootLength = length;
  } else if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
             IsSeparator(path[2])) {
    out[0] = path[0];
    out[1] = ':';
    out[2] = '\\';
    length = rootLength = 3;
    at = 3;
  } else {
    return 0;
  }

  for (;;) {
    while (IsSeparator(path[at])) at++;
    if (path[at] == '\0') break;
    size_t start = at;
    while (path[at] != '\0' && !IsSeparator(path[at])) at++;
    size_t partLength = at - start;
    if (partLength == 1 && path[start] == '.') continue;
    if (partLength == 2 && path[start] == '.' && path[start + 1] == '.') {
      if (length == rootLength) return 0;
      while (length > rootLength && out[length - 1] != '\\') length--;
      // Drop the separator too, unless it is the drive root's own.
      if (length > rootLength) length--;
      continue;
    }
    if (IsAmbiguousComponent(path + start, partLength)) return 0;
    int needsSeparator = out[length - 1] != '\\';
    if (length + (needsSeparator ? 1 : 0) + partLength > PATH_MAX_LENGTH) return 0;
    if (needsSeparator) out[length++] = '\\';
    memcpy(out + length, path + start, partLength);
    length += partLength;
  }
  out[length] = '\0';
  return 1;
}

int PathInsideFolder(const char* path, const char* folder, char* resolved) {
  char resolvedFolder[PATH_CAPACITY];
  resolved[0] = '\0';
  if (!ResolveAbsolute(folder, resolvedFolder)) return 0;
  char candidate[PATH_CAPACITY];
  if (!ResolveAbsolute(path, candidate)) return 0;
  size_t folderLength = strlen(resolvedFolder);
  size_t candidateLength = strlen(candidate);
  // The folder's own root separator (C:\) already ends the prefix; otherwise one must follow.
  size_t prefixEnd = resolvedFolder[folderLength - 1] == '\\' ? folderLength : folderLength + 1;
  if (candidateLength <= prefixEnd) return 0;
  if (candidate[prefixEnd - 1] != '\\') return 0;
  char prefix[PATH_CAPACITY];
  memcpy(prefix, candidate, folderLength);
  prefix[folderLength] = '\0';
  if (lstrcmpiA(prefix, resolvedFolder) != 0) return 0;
  memcpy(resolved, candidate, candidateLength + 1);
  return 1;
}

typedef DWORD(WINAPI* LongPathNameFunction)(LPCSTR shortPath, LPSTR longPath, DWORD size);

// kernel32's GetLongPathNameA, which Windows 95 and NT 4.0 lack: NULL there, and short
// (8.3) components then stay as they are written.
static LongPathNameFunction LongPathName(void) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == NULL) return NULL;
  return (LongPathNameFunction)(void*)GetProcAddress(kernel, "GetLongPathNameA");
}

// path made full and long, into out (PATH_CAPACITY bytes). 0 when it names nothing on disk
// or does not fit.
static int LongFullPath(const char* path, LongPathNameFunction longPathName, char* out) {
  char full[PATH_CAPACITY];
  DWORD length = GetFullPathNameA(path, PATH_CAPACITY, full, NULL);
  if (length == 0 || length >= PATH_CAPACITY) return 0;
  if (longPathName == NULL) {
    memcpy(out, full, length + 1);
    return GetFileAttributesA(out) != INVALID_FILE_ATTRIBUTES;
  }
  length = longPathName(full, out, PATH_CAPACITY);
  return length != 0 && length < PATH_CAPACITY;
}

// Identifies what path names: its volume and file index. 0 when it cannot be opened.
static int FileIdentity(const char* path, DWORD* volume, DWORD* indexHigh, DWORD* indexLow) {
  // Backup semantics open folders too; no access is asked for, only the identity read.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION information;
  BOOL known = GetFileInformationByHandle(handle, &information);
  CloseHandle(handle);
  if (!known) return 0;
  *volume = information.dwVolumeSerialNumber;
  *indexHigh = information.nFileIndexHigh;
  *indexLow = information.nFileIndexLow;
  return 1;
}

// 1 when one of path's parent folders is the folder itself, by identity (a mapped drive and
// its share's path, two spellings no lexical rule joins). The parents are tried up to the
// root, at most MAX_IDENTITY_DEPTH of them.
enum { MAX_IDENTITY_DEPTH = 32 };
static int InsideByIdentity(const char* path, const char* folder) {
  DWORD folderVolume, folderHigh, folderLow;
  if (!FileIdentity(folder, &folderVolume, &folderHigh, &folderLow)) return 0;
  char parent[PATH_CAPACITY];
  char current[PATH_CAPACITY];
  lstrcpynA(current, path, PATH_CAPACITY);
  // A final separator names the same place: the folder itself is not inside itself.
  size_t length = strlen(current);
  while (length > 3 && current[length - 1] == '\\') current[--length] = '\0';
  DWORD volume, high, low;
  if (!FileIdentity(current, &volume, &high, &low) ||
      (volume == folderVolume && high == folderHigh && low == folderLow))
    return 0;
  for (int depth = 0; depth < MAX_IDENTITY_DEPTH; depth++) {
    ParentFolder(current, parent);
    if (strcmp(parent, current) == 0) return 0;  // the root: nothing above it
    if (FileIdentity(parent, &volume, &high, &low) && volume == folderVolume && high == folderHigh &&
        low == folderLow)
      return 1;
    memcpy(current, parent, strlen(parent) + 1);
  }
  return 0;
}

int ResolvedPathInsideFolder(const char* path, const char* folder, char* resolved) {
  resolved[0] = '\0';
  if (!IsAbsolutePath(path)) return 0;
  LongPathNameFunction longPathName = LongPathName();
  char longPath[PATH_CAPACITY];
  char longFolder[PATH_CAPACITY];
  if (!LongFullPath(path, longPathName, longPath) || !LongFullPath(folder, longPathName, longFolder))
    return 0;
  if (PathInsideFolder(longPath, longFolder, resolved)) return 1;
  if (!InsideByIdentity(longPath, longFolder)) return 0;
  memcpy(resolved, longPath, strlen(longPath) + 1);
  return 1;
}
