// The core's share of the world: the machine's settings, its files, registry, resources and
// faults, as tests and the host command set them up and inspect them. world.h gathers this
// with the other parts' shares; include world.h, not this header, outside the model.
#ifndef VELMORA_PLATFORM_HOST_CORE_WORLD_CORE_H
#define VELMORA_PLATFORM_HOST_CORE_WORLD_CORE_H

#include <string>
#include <vector>

#include "platform/host/win32_test_api.h"

namespace world {

// ---- the machine's place on Linux ----------------------------------------------------------
std::string Root();
// The Linux path that backs a Windows path, or "" when it is on no drive or share.
std::string HostPath(const std::string& windowsPath);

// ---- the machine -------------------------------------------------------------------------
void SetAdministrator(bool administrator);  // false: writes under HKLM and HKU fail with 5
void SetWindows95Family(bool windows95);    // GetVersion's top bit
void SetVersion(DWORD version);             // GetVersion's value, e.g. 0x0A280105 for NT 5.1
void AddDrive(char letter);
void AddShare(const std::string& server, const std::string& share);
// Drive `letter` shows the share `shareRoot` ("\\\\server\\share", made with AddShare): Z:\x and
// \\server\share\x are one file, with one identity, metadata and share mode.
void MapDrive(char letter, const std::string& shareRoot);
// Creating, writing or deleting anything inside `folder` fails with ERROR_ACCESS_DENIED,
// as for a non-administrator under Program Files.
void DenyFolder(const std::string& folder);
void SetCurrentDirectory(const std::string& path);
// The line GetCommandLineA returns, exactly (a starter's own quoting). Without one, the line is
// made from __argv: the words joined by spaces, each with a space, a tab or nothing in it
// quoted.
void SetCommandLine(const std::string& line);

// ---- files (for setting up and checking; not subject to faults or denials) -------------------
void PutFile(const std::string& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
void MakeFolder(const std::string& path);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
std::string FileBytes(const std::string& path);
DWORD Attributes(const std::string& path);  // INVALID_FILE_ATTRIBUTES when missing
struct FileTimes {
  FILETIME creation, lastAccess, lastWrite;
};
FileTimes Times(const std::string& path);
// Every file and folder below `folder`, as Windows paths, sorted.
std::vector<std::string> ListTree(const std::string& folder);
// Takes away what a test made: a file, or a folder with everything in it, and their metadata.
// False when there was nothing to remove (or the path is a drive or share root).
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);

// ---- registry ------------------------------------------------------------------------------
struct RegistryValue {
  bool present = false;
  DWORD type = REG_NONE;
  std::string data;  // raw bytes as stored, terminating zero included for REG_SZ
};
RegistryValue ReadValue(HKEY root, const std::string& subKey, const std::string& name);
void WriteValue(HKEY root, const std::string& subKey, const std::string& name, DWORD type,
                const std::string& data);
bool KeyExists(HKEY root, const std::string& subKey);
// Removes one value; false when it was not there.
bool RemoveValue(HKEY root, const std::string& subKey, const std::string& name);

// ---- resources -----------------------------------------------------------------------------
bool LoadResourceFile(const std::string& resPath);  // a windres-compiled .res
void SetDataResource(int id, const std::string& bytes);  // RT_RCDATA id, replaced or added
void RemoveDataResource(int id);

// ---- faults --------------------------------------------------------------------------------
// Makes a call fail with `error`. `function` names the Win32 function ("" = any fallible
// call); `pathContains` restricts it to calls whose path contains the text (case-insensitive;
// either name of a MoveFileExA);
// `nth` counts matching calls from 1 (0 = every one); `times` is how often it fires (-1 = always).
struct Fault {
  std::string function;
  std::string pathContains;
  int nth = 0;
  int times = 1;
  DWORD error = ERROR_ACCESS_DENIED;
};
void AddFault(const Fault& fault);
// A WriteFile to a file whose path contains `pathContains` writes at most `bytes` bytes
// (disk full) and reports success with the shorter count.
void AddShortWrite(const std::string& pathContains, DWORD bytes, int times = 1);
void ClearFaults();
// How many fallible calls the program has made so far (for sweeping the "Nth call" faults).
int FallibleCallCount();

}  // namespace world

#endif
