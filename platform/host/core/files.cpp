// Files and folders of the world with Windows semantics POSIX lacks: the read-only
// attribute, share modes, denied folders, files held by other programs, creation times.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/host/core/core.h"

namespace world {
namespace core {

namespace {

// Access-right bits that CreateFileA tests. Any one data bit, or a generic right, grants the
// matching read, write or delete capability.
const DWORD kFileReadData = 0x0001, kFileWriteData = 0x0002, kFileAppendData = 0x0004;
const DWORD kFileWriteAttributes = 0x0100, kDeleteAccess = 0x00010000;
// Win32 codes. The first is returned by SetFilePointer for a position below zero. The second is
// returned for a null buffer with a nonzero count, or a null information pointer.
const DWORD kErrorNegativeSeek = 131;
const DWORD kErrorNoAccess = 998;

// Per-handle state. The HANDLE given to the program is this struct's own address, and it counts as
// valid only while it sits in OpenFiles().
struct OpenFile {
  // Matches handles to one another for sharing checks and pending deletion. MoveWithFlags rewrites
  // it when the file or a folder above it is renamed.
  std::string key;      // canonical key
  std::string display;  // the Windows path as opened, normalised
  // Every OpenFile that is inserted into OpenFiles() already holds a descriptor that open()
  // returned.
  int fd = -1;
  // Rights granted at open. ReadFile, WriteFile, SetFileTime, SetEndOfFile and FlushFileBuffers
  // check them, and SharingAllows weighs them against later opens.
  bool canRead = false, canWrite = false, canWriteAttributes = false, canDelete = false;
  bool folder = false;  // opened with FILE_FLAG_BACKUP_SEMANTICS: for its identity and times only
  // The FILE_SHARE_* bits this handle grants to later opens of the same key.
  DWORD share = 0;
};

// Registry of every live handle, constructed on first use. Entries are allocated with new in
// CreateFileA and OpenFolder, and freed in CloseHandle or CloseAllFiles.
std::set<OpenFile*>& OpenFiles() {
  static std::set<OpenFile*> files;
  return files;
}

// Files deleted while open, by key, with their Linux paths.
std::map<std::string, std::string>& PendingDeletions() {
  // The value is the Linux path that FinishPendingDeletion unlinks once nothing holds the key.
  static std::map<std::string, std::string> pending;
  return pending;
}

// True if any handle of this program is open on the key, whatever its rights and whether or not it
// is a folder handle.
bool OpenByProgram(const std::string& key) {
  for (OpenFile* file : OpenFiles())
    if (file->key == key) return true;
  return false;
}

// A program-supplied handle is checked by set membership before it is ever dereferenced. A stale
// pointer, a made-up value or INVALID_HANDLE_VALUE therefore yields nullptr.
OpenFile* FindOpenFile(HANDLE handle) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  return OpenFiles().count(file) ? file : nullptr;
}

// Any errno not listed, for example EIO, becomes ERROR_INVALID_FUNCTION. Opening a folder as a
// file (EISDIR) is reported as access denied.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
  }
  return ERROR_INVALID_FUNCTION;
}

// A path the calls below work on: parsed, with its key and Linux path, or an error.
struct Target {
  // When false, only `error` carries meaning; the other fields keep their defaults.
  bool ok = false;
  DWORD error = 0;
  ParsedPath parsed;
  // `key` is compared between calls, `display` goes to fault hooks and handles, `host` is the
  // Linux path, and `parentHost` is the Linux path of the containing folder, used to spell a
  // renamed entry.
  std::string key, display, host, parentHost;
  Kind kind = Kind::Missing, parentKind = Kind::Missing;
  bool isRoot = false;
  bool pending = false;  // a file deleted while open: it answers every call with 5
};

// Parses `name` for a call; `maxLength` is the longest text the call accepts.
Target Resolve(LPCSTR name, size_t maxLength = MAX_PATH - 1) {
  Target target;
  // A null name fails with 3 before the length test.
  if (!name) {
    target.error = ERROR_PATH_NOT_FOUND;
    return target;
  }
  // The limit applies to the raw text before parsing. With the default of MAX_PATH - 1 = 259, a
  // 260-character name fails even if normalising would shorten it.
  if (strlen(name) > maxLength) {
    target.error = ERROR_FILENAME_EXCED_RANGE;
    return target;
  }
  target.parsed = ParsePath(name);
  HostPlace place;
  // On failure ResolveHost fills target.error, and `ok` stays false.
  if (!ResolveHost(target.parsed, &place, &target.error)) return target;
  target.parsed.parts = place.parts;  // short components by their long names
  target.key = place.key;
  target.display = DisplayPath(target.parsed);
  target.host = place.host;
  target.parentHost = place.parentHost;
  target.kind = (Kind)place.kind;
  target.parentKind = (Kind)place.parentKind;
  // The root has no components after its drive or share, for example "C:\".
  target.isRoot = target.parsed.parts.empty();
  // Only an existing file can be pending; a folder's key in the pending map is not looked at here.
  target.pending = target.kind == Kind::File && IsPendingDeletion(target.key);
  target.ok = true;
  return target;
}

// The root has no parent, so it counts as having one.
bool ParentExists(const Target& target) {
  return target.isRoot || target.parentKind == Kind::Folder;
}

// The error for a missing file: 2 when its folder exists, else 3.
DWORD MissingError(const Target& target) {
  return ParentExists(target) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Whether an open with these rights and share mode may coexist with the handles already open.
bool SharingAllows(const std::string& key, bool read, bool write, bool remove, DWORD share) {
  for (OpenFile* other : OpenFiles()) {
    if (other->key != key) continue;
    if ((read && !(other->share & FILE_SHARE_READ)) || (write && !(other->share & FILE_SHARE_WRITE)) ||
        (remove && !(other->share & FILE_SHARE_DELETE)) || (other->canRead && !(share & FILE_SHARE_READ)) ||
        (other->canWrite && !(share & FILE_SHARE_WRITE)) || (other->canDelete && !(share & FILE_SHARE_DELETE)))
      return false;
  }
  return true;
}

// Declared ahead because OpenFolder returns through it.
HANDLE Fail(DWORD error);

// A handle on a folder, as FILE_FLAG_BACKUP_SEMANTICS gives one: no data, but its identity
// and times.
HANDLE OpenFolder(const Target& target, DWORD shareMode) {
  // O_DIRECTORY makes the open fail unless the host path is a folder. The descriptor only serves
  // fstat in GetFileTime and GetFileInformationByHandle.
  int fd = open(target.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrorFromErrno(errno));
  // No rights are set, so data, size-changing and time-setting calls refuse this handle. No
  // sharing check is made on a folder open.
  OpenFile* file = new OpenFile;
  file->key = target.key;
  file->display = target.display;
  file->fd = fd;
  file->folder = true;
  file->share = shareMode;
  OpenFiles().insert(file);
  SetLastError(ERROR_SUCCESS);
  return file;
}

// Pairs INVALID_HANDLE_VALUE with the error so each failure path sets both in one step.
HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

BOOL FailBool(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// Frees every handle, then retries each pending deletion. With no handles of this program left, a
// deletion stays pending only while HeldSharingDelete still reports the key.
void CloseAllFiles() {
  for (OpenFile* file : OpenFiles()) {
    if (file->fd >= 0) close(file->fd);
    delete file;
  }
  OpenFiles().clear();
  // The loop runs over a copy because FinishPendingDeletion erases entries from the live map.
  std::map<std::string, std::string> pending = PendingDeletions();
  for (const auto& [key, host] : pending) FinishPendingDeletion(key);
}

bool IsPendingDeletion(const std::string& key) { return PendingDeletions().count(key) != 0; }

// The unlink happens only when neither this program nor a hooked process holds the key. Otherwise
// the next CloseHandle retries it. ForgetMeta drops the stored attributes and creation time.
void FinishPendingDeletion(const std::string& key) {
  auto found = PendingDeletions().find(key);
  if (found == PendingDeletions().end() || OpenByProgram(key) || HeldSharingDelete(key)) return;
  unlink(found->second.c_str());
  ForgetMeta(key);
  PendingDeletions().erase(found);
}

namespace {
// Any hook may be empty, and an empty hook answers false.
ProcessHooks processHooks;
}  // namespace

void SetProcessHooks(const ProcessHooks& hooks) { processHooks = hooks; }

// Each wrapper below answers false when its hook is unset.
bool HeldByProcess(const std::string& key) { return processHooks.heldByProcess && processHooks.heldByProcess(key); }

bool IsRunningImage(const std::string& key) { return processHooks.isRunningImage && processHooks.isRunningImage(key); }

// CloseHandle falls back to this for handles that are not in OpenFiles().
bool CloseProcessHandle(HANDLE handle) {
  return processHooks.closeProcessHandle && processHooks.closeProcessHandle(handle);
}

bool HeldSharingDelete(const std::string& key) {
  return processHooks.heldSharingDelete && processHooks.heldSharingDelete(key);
}

}  // namespace core
}  // namespace world

using namespace world::core;

// ---- the Win32 file calls ------------------------------------------------------------------

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  // When the fault hook fires for this name, the call fails before any argument is checked.
  if (world::internal::FaultFires("CreateFileA", fileName ? fileName : "")) return INVALID_HANDLE_VALUE;
  // The dispositions CREATE_NEW..TRUNCATE_EXISTING are the contiguous Win32 values 1..5. Zero or
  // anything above 5 is rejected.
  if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
  Target target = Resolve(fileName);
  if (!target.ok) return Fail(target.error);
  if (target.parsed.trailingSeparator) return Fail(ERROR_INVALID_NAME);  // a folder's name, not a file's
  // GENERIC_ALL grants all three rights at once.
  bool read = (desiredAccess & (GENERIC_READ | GENERIC_ALL | kFileReadData)) != 0;
  bool write = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData)) != 0;
  bool remove = (desiredAccess & (GENERIC_ALL | kDeleteAccess)) != 0;
  // FILE_WRITE_ATTRIBUTES alone is enough for SetFileTime without granting data writes.
  bool writeAttributes = write || (desiredAccess & kFileWriteAttributes);
  // Checked before the path is looked at, so a read-only TRUNCATE_EXISTING fails with 87 even for
  // a missing file.
  if (creationDisposition == TRUNCATE_EXISTING && !write) return Fail(ERROR_INVALID_PARAMETER);
  if (target.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (!ParentExists(target)) return Fail(ERROR_PATH_NOT_FOUND);

  // A file deleted while open refuses every new open, including a create of the same name.
  if (target.pending) return Fail(ERROR_ACCESS_DENIED);
  Kind kind = target.kind;
  if (kind == Kind::Folder) {
    // A folder opens only with backup semantics and an open disposition. CREATE_NEW, CREATE_ALWAYS
    // or a missing flag all give access denied.
    bool opensFolder = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) &&
                       (creationDisposition == OPEN_EXISTING || creationDisposition == OPEN_ALWAYS);
    if (!opensFolder) return Fail(ERROR_ACCESS_DENIED);
    return OpenFolder(target, shareMode);
  }
  // Truncation applies only to an existing file; CREATE_ALWAYS on a missing name simply creates
  // it.
  bool exists = kind == Kind::File;
  bool truncate = exists && (creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING);
  // Only settable bits survive, and ARCHIVE is always added. For example, a request whose settable
  // bits are HIDDEN yields HIDDEN | ARCHIVE.
  DWORD newAttributes = (flagsAndAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;

  if (exists) {
    if (creationDisposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
    // The read-only attribute blocks only writing or truncating; a read open of a read-only file
    // proceeds.
    if (write || truncate) {
      if (IsReadOnly(target.key) || InsideDeniedFolder(target.key)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (creationDisposition == CREATE_ALWAYS) {
      // Overwriting a hidden or system file needs the same attributes asked for.
      DWORD old = StoredAttributes(target.key, kind);
      // Example: the stored attributes hold HIDDEN | SYSTEM and the request asks only HIDDEN, so
      // flags & guarded is HIDDEN, which differs from guarded, and the call fails with 5.
      DWORD guarded = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
      if ((flagsAndAttributes & guarded) != guarded) return Fail(ERROR_ACCESS_DENIED);
    }
    // A running program's image is mapped by Windows: it may be read, not changed or removed.
    if ((write || truncate || remove) && IsRunningImage(target.key))
      return Fail(ERROR_SHARING_VIOLATION);
    // An open that asks for no rights skips this test and the hooked-process check.
    if ((read || write || remove) && HeldByProcess(target.key)) return Fail(ERROR_SHARING_VIOLATION);
    // Truncation counts as a write for sharing, even when the open itself asked only for read.
    if (!SharingAllows(target.key, read, write || truncate, remove, shareMode)) return Fail(ERROR_SHARING_VIOLATION);
  } else {
    // The parent is known to exist here, so a missing file gives 2, never 3.
    if (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING)
      return Fail(ERROR_FILE_NOT_FOUND);
    if (InsideDeniedFolder(target.key)) return Fail(ERROR_ACCESS_DENIED);
  }

  // An open with no rights at all also gets O_RDONLY.
  int flags = (write || truncate) ? O_RDWR : O_RDONLY;
  // O_EXCL makes the open fail with EEXIST, reported as 183, if the name appeared on the host
  // after Resolve.
  if (!exists) flags = O_RDWR | O_CREAT | O_EXCL;
  if (truncate) flags |= O_TRUNC;
  // The host umask still applies to 0666.
  int fd = open(target.host.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(ErrorFromErrno(errno));

  // OPEN_EXISTING and OPEN_ALWAYS leave stored attributes as they were.
  if (!exists) {
    RememberCreated(target.key, newAttributes);
  } else if (creationDisposition == CREATE_ALWAYS) {
    // A replaced file keeps its stored HIDDEN and SYSTEM bits; the check above has already
    // required the request to carry them.
    MetaFor(target.key).attributes =
        newAttributes | (StoredAttributes(target.key, kind) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }

  OpenFile* file = new OpenFile;
  file->key = target.key;
  file->display = target.display;
  file->fd = fd;
  file->canRead = read;
  file->canWrite = write;
  file->canWriteAttributes = writeAttributes;
  file->canDelete = remove;
  file->share = shareMode;
  OpenFiles().insert(file);
  // Windows sets 183 even on success when CREATE_ALWAYS or OPEN_ALWAYS found the file, so callers
  // can tell after a valid handle is returned.
  bool reportsExisting = exists && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return file;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  // Zeroed first, so every failure below reports 0 bytes.
  if (bytesRead) *bytesRead = 0;
  OpenFile* file = FindOpenFile(handle);
  // The fault hook sees an empty name for a handle it cannot find.
  if (world::internal::FaultFires("ReadFile", file ? file->display : "")) return FALSE;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  if (file->folder) return FailBool(ERROR_INVALID_FUNCTION);
  if (!file->canRead) return FailBool(ERROR_ACCESS_DENIED);
  // A null buffer with a zero count passes and reads nothing.
  if (!buffer && bytesToRead > 0) return FailBool(kErrorNoAccess);
  DWORD total = 0;
  // Short host reads are joined, and EINTR is retried. Example: 100 bytes asked with 40 left; the
  // first read returns 40, the next returns 0, and the call succeeds with 40. End of file is not
  // an error.
  while (total < bytesToRead) {
    ssize_t got = read(file->fd, (char*)buffer + total, bytesToRead - total);
    if (got < 0 && errno == EINTR) continue;
    // The call fails and *bytesRead stays 0, even though bytes may already be in the buffer.
    if (got < 0) return FailBool(ERROR_READ_FAULT);
    if (got == 0) break;
    total += (DWORD)got;
  }
  if (bytesRead) *bytesRead = total;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("WriteFile", file ? file->display : "")) return FALSE;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  if (file->folder) return FailBool(ERROR_INVALID_FUNCTION);
  if (!file->canWrite) return FailBool(ERROR_ACCESS_DENIED);
  if (!buffer && bytesToWrite > 0) return FailBool(kErrorNoAccess);
  // The loop writes exactly `allowed` bytes, and on success that count is what *bytesWritten
  // reports.
  DWORD allowed = ShortWriteLimit(file->display, bytesToWrite);
  DWORD total = 0;
  while (total < allowed) {
    ssize_t put = write(file->fd, (const char*)buffer + total, allowed - total);
    if (put < 0 && errno == EINTR) continue;
    // Bytes written before the failure are still reported. ENOSPC becomes disk full, and every
    // other error becomes write fault.
    if (put < 0) {
      if (bytesWritten) *bytesWritten = total;
      return FailBool(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    }
    total += (DWORD)put;
  }
  if (bytesWritten) *bytesWritten = total;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("GetFileSize", file ? file->display : "")) return INVALID_FILE_SIZE;
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // The size comes from the host descriptor, so it includes writes made through any handle.
  struct stat info;
  if (fstat(file->fd, &info) != 0) {
    SetLastError(ERROR_READ_FAULT);
    return INVALID_FILE_SIZE;
  }
  // Example: a size of 0x1_0000_0010 sets the high part to 1 and returns 0x10.
  ULONGLONG size = (ULONGLONG)info.st_size;
  if (fileSizeHigh) *fileSizeHigh = (DWORD)(size >> 32);
  // When the low part equals INVALID_FILE_SIZE, the error is cleared so callers can tell a real
  // size from a failure. Other successes leave the last error as it was.
  if ((DWORD)size == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return (DWORD)size;
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("SetFilePointer", file ? file->display : "")) return INVALID_SET_FILE_POINTER;
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part, the two halves are joined as unsigned and then read as signed. For example,
  // a high part of -1 and a low part of 0xFFFFFFF6 give -10. Without a high part, the 32-bit
  // distance is sign-extended.
  LONGLONG move = distanceHigh ? (LONGLONG)(((ULONGLONG)(DWORD)*distanceHigh << 32) | (DWORD)distance) : (LONGLONG)distance;
  LONGLONG base = 0;
  // FILE_BEGIN keeps a base of 0.
  if (moveMethod == FILE_CURRENT) {
    base = lseek(file->fd, 0, SEEK_CUR);
  } else if (moveMethod == FILE_END) {
    struct stat info;
    fstat(file->fd, &info);
    // FILE_END counts from the host size at the moment of the call.
    base = info.st_size;
  } else if (moveMethod != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  LONGLONG position = base + move;
  // A negative target fails with 131 and leaves the pointer where it was.
  if (position < 0) {
    SetLastError(kErrorNegativeSeek);
    return INVALID_SET_FILE_POINTER;
  }
  // Seeking past the end is allowed; the file grows only when written.
  lseek(file->fd, (off_t)position, SEEK_SET);
  // Example: position 0x1_0000_0005 returns 5 and writes 1 to the high part, when one was given.
  if (distanceHigh) *distanceHigh = (LONG)(position >> 32);
  // Clearing the error lets a caller whose low part equals INVALID_SET_FILE_POINTER check for
  // success.
  SetLastError(NO_ERROR);
  return (DWORD)position;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (world::internal::FaultFires("GetFileAttributesA", fileName ? fileName : "")) return INVALID_FILE_ATTRIBUTES;
  Target target = Resolve(fileName);
  if (!target.ok) {
    SetLastError(target.error);
    return INVALID_FILE_ATTRIBUTES;
  }
  Kind kind = target.kind;
  // A trailing separator after a file's name gives 3, not 2.
  if (kind == Kind::File && target.parsed.trailingSeparator) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // "file.txt" asks for a folder
    return INVALID_FILE_ATTRIBUTES;
  }
  // Tested before the missing case because the pending file still exists on the host.
  if (target.pending) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (kind == Kind::Missing) {
    SetLastError(MissingError(target));
    return INVALID_FILE_ATTRIBUTES;
  }
  // No handle or sharing state affects the attributes reported.
  return ReportedAttributes(target.key, kind);
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  if (world::internal::FaultFires("SetFileAttributesA", fileName ? fileName : "")) return FALSE;
  Target target = Resolve(fileName);
  if (!target.ok) return FailBool(target.error);
  Kind kind = target.kind;
  if (kind == Kind::File && target.parsed.trailingSeparator) return FailBool(ERROR_PATH_NOT_FOUND);
  if (kind == Kind::Missing) return FailBool(MissingError(target));
  // The read-only attribute does not block changing attributes; only a denied folder or a pending
  // deletion does.
  if (target.pending || InsideDeniedFolder(target.key)) return FailBool(ERROR_ACCESS_DENIED);
  // Bits that cannot be set are dropped silently. Only the stored metadata changes; the host
  // file's permissions are not touched.
  MetaFor(target.key).attributes = attributes & kSettableAttributes;
  return TRUE;
}

// A FILETIME that SetFileTime can store: all ones (keep the time) is handled by the caller.
static bool IsStorableFileTime(const FILETIME* time) {
  // Null is allowed. A time with the top bit of its high part set is rejected unless it is all
  // ones.
  return !time || (time->dwHighDateTime & 0x80000000u) == 0 ||
         (time->dwHighDateTime == 0xFFFFFFFFu && time->dwLowDateTime == 0xFFFFFFFFu);
}

// Null, zero and all ones each leave that time as it is.
static bool KeepsTime(const FILETIME* time) {
  return !time || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0) ||
         (time->dwHighDateTime == 0xFFFFFFFFu && time->dwLowDateTime == 0xFFFFFFFFu);
}

BOOL WINAPI SetFileTime(HANDLE handle, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                        const FILETIME* lastWriteTime) {
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("SetFileTime", file ? file->display : "")) return FALSE;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  // Folder handles never hold this right, so their times cannot be set.
  if (!file->canWriteAttributes) return FailBool(ERROR_ACCESS_DENIED);
  // All three times are validated before any change, so one bad time changes nothing.
  if (!IsStorableFileTime(creationTime) || !IsStorableFileTime(lastAccessTime) || !IsStorableFileTime(lastWriteTime))
    return FailBool(ERROR_INVALID_PARAMETER);
  struct timespec times[2];
  // UTIME_OMIT leaves a host time untouched, so each kept time needs no value.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (!KeepsTime(lastAccessTime)) times[0] = TimespecFromFileTime(*lastAccessTime);
  if (!KeepsTime(lastWriteTime)) times[1] = TimespecFromFileTime(*lastWriteTime);
  if (futimens(file->fd, times) != 0) return FailBool(ErrorFromErrno(errno));
  // The creation time lives only in metadata, and it is stored after futimens so that a host
  // failure leaves it unchanged.
  if (!KeepsTime(creationTime)) {
    FileMeta& meta = MetaFor(file->key);
    meta.hasCreation = true;
    meta.creation = *creationTime;
  }
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE handle, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime) {
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("GetFileTime", file ? file->display : "")) return FALSE;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  struct stat info;
  if (fstat(file->fd, &info) != 0) return FailBool(ERROR_READ_FAULT);
  if (creationTime) {
    // With no stored creation time, the host modify time stands in.
    auto found = MetaTable().find(file->key);
    *creationTime = found != MetaTable().end() && found->second.hasCreation ? found->second.creation
                                                                             : FileTimeFromTimespec(info.st_mtim);
  }
  if (lastAccessTime) *lastAccessTime = FileTimeFromTimespec(info.st_atim);
  if (lastWriteTime) *lastWriteTime = FileTimeFromTimespec(info.st_mtim);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (world::internal::FaultFires("DeleteFileA", fileName ? fileName : "")) return FALSE;
  Target target = Resolve(fileName);
  if (!target.ok) return FailBool(target.error);
  // A trailing separator fails with 123 before the kind is looked at.
  if (target.parsed.trailingSeparator) return FailBool(ERROR_INVALID_NAME);
  Kind kind = target.kind;
  if (kind == Kind::Missing) return FailBool(MissingError(target));
  // A folder, or a file already deleted while open, gives 5.
  if (kind == Kind::Folder || target.pending) return FailBool(ERROR_ACCESS_DENIED);
  if (IsReadOnly(target.key) || InsideDeniedFolder(target.key)) return FailBool(ERROR_ACCESS_DENIED);
  // Windows refuses to delete a running program's image with access denied, not a sharing error.
  if (IsRunningImage(target.key)) return FailBool(ERROR_ACCESS_DENIED);
  if (HeldByProcess(target.key)) return FailBool(ERROR_SHARING_VIOLATION);
  // Every other handle must share delete. Passing all share bits means the other handles' own
  // rights never fail the second half of the test.
  if (!SharingAllows(target.key, false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return FailBool(ERROR_SHARING_VIOLATION);
  // Still open, with deletion shared: the name goes when the last handle does.
  if (OpenByProgram(target.key) || HeldSharingDelete(target.key)) {
    // Returns TRUE at once; from then on Resolve marks the name pending, and calls on it fail with
    // 5.
    PendingDeletions()[target.key] = target.host;
    return TRUE;
  }
  // ForgetMeta runs only after the host unlink succeeds.
  if (unlink(target.host.c_str()) != 0) return FailBool(ErrorFromErrno(errno));
  ForgetMeta(target.key);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security) {
  if (world::internal::FaultFires("CreateDirectoryA", pathName ? pathName : "")) return FALSE;
  // Example: with MAX_PATH at 260, names longer than 247 characters fail with 206.
  Target target = Resolve(pathName, MAX_PATH - 12 - 1);  // room for an 8.3 name below it
  if (!target.ok) return FailBool(target.error);
  // The root always exists.
  if (target.isRoot) return FailBool(ERROR_ALREADY_EXISTS);
  // Tested before the kind, so a missing parent gives 3 rather than 183.
  if (!ParentExists(target)) return FailBool(ERROR_PATH_NOT_FOUND);
  if (target.pending) return FailBool(ERROR_ACCESS_DENIED);
  // An existing file of that name also gives 183.
  if (target.kind != Kind::Missing) return FailBool(ERROR_ALREADY_EXISTS);
  if (InsideDeniedFolder(target.key)) return FailBool(ERROR_ACCESS_DENIED);
  if (mkdir(target.host.c_str(), 0777) != 0) return FailBool(ErrorFromErrno(errno));
  // A new folder is recorded with no attributes.
  RememberCreated(target.key, 0);
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
  if (world::internal::FaultFires("RemoveDirectoryA", pathName ? pathName : "")) return FALSE;
  Target target = Resolve(pathName);
  if (!target.ok) return FailBool(target.error);
  Kind kind = target.kind;
  if (kind == Kind::Missing) return FailBool(MissingError(target));
  // A file gives ERROR_DIRECTORY rather than access denied.
  if (kind == Kind::File) return FailBool(ERROR_DIRECTORY);
  if (target.isRoot || IsReadOnly(target.key) || InsideDeniedFolder(target.key)) return FailBool(ERROR_ACCESS_DENIED);
  // The machine's current directory cannot be removed; the test compares canonical keys.
  if (world::internal::CanonicalKey(TheMachine().currentDirectory) == target.key)
    return FailBool(ERROR_SHARING_VIOLATION);
  // A non-empty folder fails here with ENOTEMPTY, reported as 145.
  if (rmdir(target.host.c_str()) != 0) return FailBool(ErrorFromErrno(errno));
  ForgetMeta(target.key);
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  if (OpenFile* file = FindOpenFile(object)) {
    // Removed from the registry first, so FinishPendingDeletion no longer counts this handle as
    // open.
    OpenFiles().erase(file);
    close(file->fd);
    // The key is copied before the delete, because `file` is freed on the next line.
    std::string key = file->key;
    delete file;
    FinishPendingDeletion(key);
    return TRUE;
  }
  // Handles this file does not own go to the process hook; null and INVALID_HANDLE_VALUE never
  // reach it.
  if (object && object != INVALID_HANDLE_VALUE && CloseProcessHandle(object)) return TRUE;
  return FailBool(ERROR_INVALID_HANDLE);
}

// Renames a file (or a folder, on the same drive or share) in one step, as the file system's
// rename does: the target is replaced only with MOVEFILE_REPLACE_EXISTING (else 183), never
// when it is a folder, read-only, or open anywhere (5, as Windows refuses to replace an open
// file). The source must not be open without FILE_SHARE_DELETE (32). Its attributes and
// creation time go with it; handles open on it follow it. Write-through changes nothing here:
// the model's disk is the host's, and a killed process loses nothing that rename has done.
static BOOL MoveWithFlags(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);

// The Windows 95 family has MoveFileExA only as a stub that fails; programs fall back to
// MoveFileA there.
BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  if (world::internal::FaultFires("MoveFileExA", existingFileName ? existingFileName : "",
                                  newFileName ? newFileName : ""))
    return FALSE;
  // A set top bit of the machine's version selects the failing stub, before any path is resolved.
  if (TheMachine().version & 0x80000000u) return FailBool(ERROR_CALL_NOT_IMPLEMENTED);
  return MoveWithFlags(existingFileName, newFileName, flags);
}

// A move that never replaces, and moves a file to another drive by copying.
BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
  if (world::internal::FaultFires("MoveFileA", existingFileName ? existingFileName : "",
                                  newFileName ? newFileName : ""))
    return FALSE;
  // No MOVEFILE_REPLACE_EXISTING here, so an existing target always gives 183.
  return MoveWithFlags(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

static BOOL MoveWithFlags(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  const DWORD kCopyAllowed = MOVEFILE_COPY_ALLOWED;
  // Checked before the source, so a null new name gives 87 whatever the source is.
  if (!newFileName) return FailBool(ERROR_INVALID_PARAMETER);  // only for moves at reboot
  Target source = Resolve(existingFileName);
  if (!source.ok) return FailBool(source.error);
  Target target = Resolve(newFileName);
  if (!target.ok) return FailBool(target.error);
  // Only the source must exist; a missing target is the usual case.
  if (source.kind == Kind::Missing) return FailBool(MissingError(source));
  if (source.isRoot || target.isRoot || source.pending || target.pending) return FailBool(ERROR_ACCESS_DENIED);
  if (!ParentExists(target)) return FailBool(ERROR_PATH_NOT_FOUND);
  // A rename that only changes case skips the replace checks and the metadata move, but still
  // renames on the host.
  bool sameName = source.key == target.key;  // a change of case, or nothing
  if (!sameName && target.kind != Kind::Missing) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return FailBool(ERROR_ALREADY_EXISTS);
    // A folder on either side of a replace gives 5, as does a read-only target.
    if (target.kind == Kind::Folder || source.kind == Kind::Folder || IsReadOnly(target.key))
      return FailBool(ERROR_ACCESS_DENIED);
    bool targetOpen = HeldByProcess(target.key) || IsRunningImage(target.key);
    // Any handle of this program on the target counts, whatever its share mode.
    for (OpenFile* file : OpenFiles()) targetOpen = targetOpen || file->key == target.key;
    if (targetOpen) return FailBool(ERROR_ACCESS_DENIED);
  }
  if (InsideDeniedFolder(source.key) || InsideDeniedFolder(target.key)) return FailBool(ERROR_ACCESS_DENIED);
  // Moves between different host roots: folders never cross them, and files cross only with
  // MOVEFILE_COPY_ALLOWED.
  if (HostRoot(source.parsed) != HostRoot(target.parsed) && (source.kind == Kind::Folder || !(flags & kCopyAllowed)))
    return FailBool(ERROR_NOT_SAME_DEVICE);
  // Example: source C:\A with target C:\A\B fails with 32. C:\AB does not match, because the
  // prefix includes the backslash.
  if (source.kind == Kind::Folder && target.key.compare(0, source.key.size() + 1, source.key + "\\") == 0)
    return FailBool(ERROR_SHARING_VIOLATION);  // into itself
  if (HeldByProcess(source.key)) return FailBool(ERROR_SHARING_VIOLATION);
  // Every handle open on the source must share delete.
  if (!SharingAllows(source.key, false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return FailBool(ERROR_SHARING_VIOLATION);

  // The new name as written: a replaced file of another case takes the new spelling.
  std::string newHost = target.parentHost + "/" + Cp1252ToUtf8(target.parsed.parts.back());
  // For a case-only rename, source and target resolve to the same host path, so this rename
  // changes nothing and the next line applies the new spelling.
  if (rename(source.host.c_str(), target.host.c_str()) != 0) return FailBool(ErrorFromErrno(errno));
  // Example: renaming "a.txt" to "A.TXT" moves the host entry to the spelling written in the new
  // name.
  if (target.host != newHost) rename(target.host.c_str(), newHost.c_str());
  if (!sameName) {
    // Metadata and handles move only when the key changes.
    MoveMeta(source.key, target.key);
    std::string below = source.key + "\\";
    for (OpenFile* file : OpenFiles()) {
      // Handles on the source or anything below it follow the move. Example: source C:\A, target
      // C:\B, and a handle on C:\A\x.txt becomes C:\B\x.txt.
      if (file->key == source.key || file->key.compare(0, below.size(), below) == 0) {
        file->key = target.key + file->key.substr(source.key.size());
        // std::min keeps substr in range when a handle's display path is shorter than the
        // source's.
        file->display = target.display + file->display.substr(std::min(file->display.size(), source.display.size()));
      }
    }
  }
  return TRUE;
}

// The model writes straight to the host's files, so there is nothing to flush; the checks are
// Windows': a handle that is not a file's (6) or was opened without write access (5) fails.
BOOL WINAPI SetEndOfFile(HANDLE handle) {
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("SetEndOfFile", file ? file->display : "")) return FALSE;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  if (!file->canWrite) return FailBool(ERROR_ACCESS_DENIED);
  // The file ends at the current pointer. A pointer at 10 in a 100-byte file leaves 10 bytes, and
  // a pointer past the end extends the file with zeros.
  off_t position = lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd, position) != 0) return FailBool(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("FlushFileBuffers", file ? file->display : "")) return FALSE;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  // Folder handles never hold write access, so they fail here with 5.
  if (!file->canWrite) return FailBool(ERROR_ACCESS_DENIED);
  return TRUE;
}

// The file's identity as Windows gives it: the volume (one per drive or share, a mapped drive
// being its share's) and the file index (the Linux inode) name the file whatever path opened
// it; the link count, attributes, times and size as the other calls report them.
BOOL WINAPI GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
  OpenFile* file = FindOpenFile(handle);
  if (world::internal::FaultFires("GetFileInformationByHandle", file ? file->display : "")) return FALSE;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  if (!information) return FailBool(kErrorNoAccess);
  struct stat info;
  if (fstat(file->fd, &info) != 0) return FailBool(ERROR_READ_FAULT);
  // The key's root: "C:" or "\\SERVER\SHARE".
  size_t rootEnd = file->key.compare(0, 2, "\\\\") == 0 ? file->key.find('\\', file->key.find('\\', 2) + 1)
                                                         : file->key.find('\\');
  std::string volume = file->key.substr(0, rootEnd);
  // The serial depends only on the root text, so every path on the same drive or share reports the
  // same serial in every run.
  DWORD serial = 2166136261u;  // FNV-1a of the root
  for (unsigned char c : volume) serial = (serial ^ c) * 16777619u;
  Kind kind = file->folder ? Kind::Folder : Kind::File;
  auto found = MetaTable().find(file->key);
  information->dwFileAttributes = ReportedAttributes(file->key, kind);
  information->ftCreationTime = found != MetaTable().end() && found->second.hasCreation ? found->second.creation
                                                                                        : FileTimeFromTimespec(info.st_mtim);
  information->ftLastAccessTime = FileTimeFromTimespec(info.st_atim);
  information->ftLastWriteTime = FileTimeFromTimespec(info.st_mtim);
  information->dwVolumeSerialNumber = serial;
  // A folder reports size 0 whatever the host says.
  ULONGLONG size = file->folder ? 0 : (ULONGLONG)info.st_size;
  information->nFileSizeHigh = (DWORD)(size >> 32);
  information->nFileSizeLow = (DWORD)size;
  information->nNumberOfLinks = file->folder ? 1 : (DWORD)info.st_nlink;  // Linux counts a folder's subfolders
  // The 64-bit inode is split across the two index words, so two paths naming the same host file
  // report the same index.
  information->nFileIndexHigh = (DWORD)((ULONGLONG)info.st_ino >> 32);
  information->nFileIndexLow = (DWORD)info.st_ino;
  return TRUE;
}
