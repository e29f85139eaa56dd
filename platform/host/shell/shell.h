// The model's shell part: COM's start and the shell link object, the .lnk format it
// writes, the special folders with their ID lists and allocator, and the folder picker. It
// depends on the core, and on the ui for the picker's modal wait.
#ifndef VELMORA_PLATFORM_HOST_SHELL_SHELL_H
#define VELMORA_PLATFORM_HOST_SHELL_SHELL_H

#include <string>
#include <utility>
#include <vector>

#include "platform/host/core/core.h"
#include "platform/host/world.h"
#include "platform/host/ui/ui.h"

namespace world {
namespace shell {

// ---- reset (each file's state; world.cpp calls them in order) ---------------------------
void ResetCom();         // the thread is not initialised
void ResetShellLinks();  // no link object is alive

// ---- special folders (shell_folders.cpp) -------------------------------------------------
// The defaults of a fresh machine: CSIDL and path.
const std::vector<std::pair<int, std::string>>& DefaultSpecialFolders();

}  // namespace shell

namespace internal {

// ---- shell ID lists (shell_folders.cpp) --------------------------------------------------
// A new ID list, freed with the shell allocator (SHGetMalloc) or CoTaskMemFree, that names
// `path`; "" makes an item without a file-system path (a virtual folder such as Control Panel).
LPITEMIDLIST NewIdList(const std::string& path);

// ---- shell links (shell_link.cpp, shell_link_format.cpp) ----------------------------------

// What one shell link holds, in the program's ANSI code page.
struct ShellLinkData {
  std::string target;
  std::string description;
  std::string relativePath;
  std::string workingFolder;
  std::string arguments;
  std::string iconPath;
  int iconIndex = 0;
  int showCommand = SW_SHOWNORMAL;
  WORD hotkey = 0;
  // The target file as it was when the link was saved (zero when it did not exist).
  DWORD targetAttributes = 0;
  FILETIME targetCreation = {0, 0};
  FILETIME targetLastAccess = {0, 0};
  FILETIME targetLastWrite = {0, 0};
  DWORD targetSize = 0;
};

// The bytes of a .lnk file for `link`: header, LinkInfo for a drive or UNC target, the
// string data as UTF-16, and the terminal block.
std::string EncodeShellLink(const ShellLinkData& link);
// Reads a .lnk file's bytes back; false when they are not a well-formed shell link.
bool DecodeShellLink(const std::string& bytes, ShellLinkData* link);

// Code page 1252 to UTF-16 and back. WideToAnsi fails on a character 1252 cannot hold.
std::u16string AnsiToWide(const std::string& ansi);
bool WideToAnsi(const std::u16string& wide, std::string* ansi);

// A new shell link object answering `iid`, with one reference (CoCreateInstance's work).
HRESULT CreateShellLinkObject(REFIID iid, void** object);

}  // namespace internal
}  // namespace world

#endif
