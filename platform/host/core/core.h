// The model's core: the machine's settings, paths, files, the case-insensitive folder index,
// the registry, resources, faults and code page 1252. What the core's files share with each
// other, and what the other parts (ui, processes, shell) may use of it. The core depends on
// no other part: it asks the processes part through ProcessHooks.
#ifndef VELMORA_PLATFORM_HOST_CORE_CORE_H
#define VELMORA_PLATFORM_HOST_CORE_CORE_H

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "codepage/cp1252.h"
#include "platform/host/core/world_core.h"

namespace world {
namespace internal {

// The canonical form of a Windows path: backslashes, "." and ".." resolved, no trailing
// backslash except a drive root, relative paths taken from the current directory,
// upper-case for comparison. "" when it is not a valid Windows path.
std::string CanonicalKey(const std::string& windowsPath);
// True when the call should fail now: sets the last error to the fault's code. Every
// fallible Win32 call of the model asks this first with its own name and path ("" if none).
bool FaultFires(const char* function, const std::string& path);
// The same for a call that names two paths (MoveFileExA): a fault's path text may match either.
bool FaultFires(const char* function, const std::string& path, const std::string& otherPath);
// The id of the setup program's own process.
DWORD OwnProcessId();

}  // namespace internal

namespace core {

// ---- reset (each file's state; world.cpp calls them in order) ---------------------------
void ResetMachine();
void CloseAllFiles();  // closes every file handle the program left open
void ForgetFolderIndexes();
void ForgetFileMeta();
void ResetRegistry();
void ResetResources();
void ResetFaults();
void ResetLastError();

// ---- what the core asks of the processes part -------------------------------------------
// Filled in by the processes part; with none set, no program holds a file and no handle is a
// process's. Keys are canonical keys.
struct ProcessHooks {
  // True when a running simulated process holds the file open.
  bool (*heldByProcess)(const std::string& key) = nullptr;
  // True while a running simulated process has the file as its image: as on Windows, it can
  // be read but not deleted (ERROR_ACCESS_DENIED) or opened to write or delete
  // (ERROR_SHARING_VIOLATION).
  bool (*isRunningImage)(const std::string& key) = nullptr;
  // CloseHandle passes every handle that is not a file here; true when it was a process's
  // or a mutex's handle and is now closed.
  bool (*closeProcessHandle)(HANDLE handle) = nullptr;
  // True when a running simulated process holds the file open with FILE_SHARE_DELETE (and
  // read and write sharing): others may open and delete it, and a deleted one stays pending.
  bool (*heldSharingDelete)(const std::string& key) = nullptr;
};
void SetProcessHooks(const ProcessHooks& hooks);
bool HeldByProcess(const std::string& key);
bool IsRunningImage(const std::string& key);
bool CloseProcessHandle(HANDLE handle);
bool HeldSharingDelete(const std::string& key);
// A file deleted while still open (by the program or a process, with FILE_SHARE_DELETE)
// keeps its name until the last holder lets go: until then every call that names it fails
// with ERROR_ACCESS_DENIED, as Windows answers for a file pending deletion. The processes
// part calls FinishPendingDeletion for each file a process held when it ends.
bool IsPendingDeletion(const std::string& key);
void FinishPendingDeletion(const std::string& key);

// ---- code page 1252 (strings.cpp) ------------------------------------------------------
// The program's ANSI texts as Linux shows them, and back: bytes that are not valid UTF-8 are
// taken as code page 1252 bytes, characters 1252 lacks become '?'.
std::string Cp1252ToUtf8(const std::string& ansi);
std::string Utf8ToCp1252(const std::string& utf8);

// ---- the machine (machine.cpp) ----------------------------------------------------------
struct Machine {
  std::string root;            // the Linux folder of the world; "" before Create/Open
  bool administrator = true;
  DWORD version = 0x0A280105;  // Windows NT 5.1.2600
  std::string currentDirectory = "C:\\Users\\user\\Downloads";
  std::vector<std::string> deniedFolders;  // canonical keys
  struct Share {
    std::string server, share;
  };
  std::map<char, Share> mappedDrives;  // by upper-case letter
  std::map<int, std::string> specialFolders;
  bool commandLineSet = false;  // false: GetCommandLineA composes the line from __argv
  std::string commandLine;
};
Machine& TheMachine();

// ---- paths (paths.cpp) -----------------------------------------------------------------
// A Windows path split into its place and its components.
struct ParsedPath {
  bool valid = false;
  DWORD error = ERROR_INVALID_NAME;  // why it is not valid
  bool unc = false;
  char drive = 0;                    // upper-case letter for drive paths
  std::string server, share;         // for UNC paths, as written
  std::vector<std::string> parts;    // components below the root, case kept
  bool trailingSeparator = false;    // written with a final backslash: names a folder
};
// Resolves "." and "..", relative paths and trailing dots and spaces like Windows.
ParsedPath ParsePath(const std::string& windowsPath);
// "C:\a\b" or "\\server\share\a", case kept; "" when not valid.
std::string DisplayPath(const ParsedPath& path);
// The Linux folder of the drive or share root; "" when the world has no such drive or share.
std::string HostRoot(const ParsedPath& path);
// The same, with the error a call reports when the root is missing (3 for a drive, 53 for
// a server, 67 for a share) or the path is not valid.
bool ResolveRoot(const ParsedPath& path, std::string* hostRoot, DWORD* error);
// The Linux path of the Windows path: each existing component found case-insensitively,
// missing ones appended as written (UTF-8 on disk). "" when on no drive or share.
std::string HostPathOf(const ParsedPath& path);
// The Linux entry below `folder` named `ansiName` without regard to case, or the name as a
// new entry (UTF-8).
std::string HostChild(const std::string& folder, const std::string& ansiName);
// The Linux paths of a Windows path and of its folder, with what each is (0 missing, 1 file,
// 2 folder), found in one walk. For a drive or share root the folder is "".
// `parts` are the components as Windows knows the entry: the long name where one was written
// by its short name, else as written; `key` is the canonical key of the entry so found.
struct HostPlace {
  std::string host, parentHost;
  int kind = 0, parentKind = 0;
  std::vector<std::string> parts;
  std::string key;
};
bool ResolveHost(const ParsedPath& path, HostPlace* place, DWORD* error);
// The canonical key of a parsed path (upper case in 1252); a mapped drive's paths have the
// key of the share's. Lexical: a short component stays as written (ResolveHost's key does not).
std::string KeyOf(const ParsedPath& path);
// The key of the entry `ansiName` inside the folder whose key is `folderKey`.
std::string ChildKey(const std::string& folderKey, const std::string& ansiName);
// The full path GetFullPathNameA gives: absolute, "." and ".." resolved, relative names taken
// from the current directory, case as written. Text only: nothing need exist.
std::string FullPathName(const std::string& name);
// True when the canonical key lies strictly inside a folder the world denies.
bool InsideDeniedFolder(const std::string& key);

// ---- case-insensitive folder look-up (folder_index.cpp) ---------------------------------
// The entry of `hostFolder` whose name equals `ansiName` without regard to case (its name on
// disk), or "".
std::string FindEntry(const std::string& hostFolder, const std::string& ansiName);
// Takes in the change notices that arrived since; once per call, before its look-ups.
void RefreshFolderIndexes();
// What `hostFolder` holds under `ansiName` without regard to case: 0 nothing, 1 a file, 2 a
// folder, with the name on disk; -1 when the folder has no index (look on disk instead).
int LookUpEntry(const std::string& hostFolder, const std::string& ansiName, std::string* nameOnDisk);
// The names on disk of everything `hostFolder` holds: from its index when it has one, else
// read from the disk. False when the folder cannot be read.
bool FolderEntries(const std::string& hostFolder, std::vector<std::string>* namesOnDisk);
// A number that changes whenever an entry of `hostFolder` comes or goes, as far as the
// notices taken in by RefreshFolderIndexes tell; 0 when the folder has no index.
unsigned long long FolderStamp(const std::string& hostFolder);

// ---- short names (short_names.cpp) -------------------------------------------------------
// True when the name is a valid 8.3 name by itself (and so gets no generated short name).
bool IsShortName(const std::string& ansiName);
// The short name of the entry `nameOnDisk` (UTF-8) of the folder `hostFolder` whose key is
// `folderKey`: its own name when that is a valid 8.3 name, else the generated one (ANSI).
std::string ShortNameOf(const std::string& hostFolder, const std::string& folderKey, const std::string& nameOnDisk);
// The entry (name on disk) of the folder whose generated short name is `ansiName`, or "".
std::string FindByShortName(const std::string& hostFolder, const std::string& folderKey, const std::string& ansiName);

// ---- file metadata (file_meta.cpp) -----------------------------------------------------
// What Windows keeps of a file that POSIX cannot: attributes and the creation time.
struct FileMeta {
  DWORD attributes = 0;  // without FILE_ATTRIBUTE_DIRECTORY
  bool hasCreation = false;
  FILETIME creation = {0, 0};
  std::string shortName;  // the generated 8.3 name (ANSI, upper case), "" until one is needed
};
std::map<std::string, FileMeta>& MetaTable();  // by canonical key
FileMeta& MetaFor(const std::string& key);
// Drops the metadata of a key and of everything below it (a removed file or folder).
void ForgetMeta(const std::string& key);
// Carries the metadata of a key and of everything below it to a new key (a renamed entry).
void MoveMeta(const std::string& fromKey, const std::string& toKey);
std::string SerializeMeta();
void DeserializeMeta(const std::string& text);

// The attributes a program may set (FILE_ATTRIBUTE_DIRECTORY and the like are not).
const DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | 0x100 /* temporary */ | 0x1000 /* offline */ |
                                  0x2000 /* not content indexed */;
enum class Kind { Missing, File, Folder };
// What the Linux entry is; fills `info` when given and the entry exists.
Kind KindOf(const std::string& hostPath, struct stat* info = nullptr);
// The same inode, size, last write and last change: a file read when its status was `a` and
// now at `b` has not been written since (to the file system's time stamp).
bool SameStatus(const struct stat& a, const struct stat& b);
FILETIME FileTimeFromTimespec(const struct timespec& time);
struct timespec TimespecFromFileTime(const FILETIME& time);
FILETIME NowAsFileTime();
// Attributes as GetFileAttributesA reports them, from the Linux entry and the kept metadata.
DWORD ReportedAttributes(const std::string& key, Kind kind);
// Attributes as kept, without FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL.
DWORD StoredAttributes(const std::string& key, Kind kind);
bool IsReadOnly(const std::string& key);
// A new file or folder: its attributes, and its creation time now.
void RememberCreated(const std::string& key, DWORD attributes);
// Creates the folder and each missing one above it; false when one cannot be made.
bool MakeHostFolders(const std::string& windowsPath);
// What a shell link records of its target: attributes, times and size, with the path
// resolved once. False when the file is missing or is a folder.
bool DescribeFile(const std::string& windowsPath, DWORD* attributes, FileTimes* times, unsigned long long* size);

// ---- registry (registry.cpp) -----------------------------------------------------------
std::string SerializeRegistry();
void DeserializeRegistry(const std::string& text);

// ---- faults (faults.cpp) -----------------------------------------------------------------
// At the fallible call numbered `call` (FallibleCallCount counts them), before it acts,
// `kill` runs; it does not return. 0 plans none.
void PlanKill(int call, void (*kill)());
// Bytes a WriteFile to `path` may write now (a planned short write), or `wanted`.
DWORD ShortWriteLimit(const std::string& path, DWORD wanted);

// ---- persistence (machine.cpp) -----------------------------------------------------------
// Never empty, so a line always has every field.
std::string HexEncode(const std::string& bytes);
std::string HexDecode(const std::string& hex);
// The lines of a saved file, without their line feeds.
std::vector<std::string> Lines(const std::string& text);
std::string SerializeMachine();
void DeserializeMachine(const std::string& text);

}  // namespace core
}  // namespace world

#endif
