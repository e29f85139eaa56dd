// The simulated Windows machine behind the host layer: what tests and the host command
// set up before the program runs and inspect after it. Paths are Windows paths
// ("C:\Program Files\Velmora", "\\server\share\p"); X:\a\b lives at <root>/x/a/b.
#ifndef VELMORA_PLATFORM_HOST_WORLD_H
#define VELMORA_PLATFORM_HOST_WORLD_H

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/core/world_core.h"
#include "platform/host/win32_test_api.h"

namespace world {

// ---- lifecycle -------------------------------------------------------------------------
// A fresh machine in `root` (emptied first): drives C: and D:, the usual special folders
// under C:\, an empty registry, an administrator on the Windows NT family, no processes,
// an empty script and transcript, and the resources of the .res file named by
// VELMORA_RES_FILE (environment) or loaded later with LoadResourceFile.
void Create(const std::string& root);
// The files and folders of the machine as they are now become what the next Create in this
// root starts from (its settings, registry, resources and programs still start anew); a test
// that sets up the same machine for many cases pays for making it once.
void KeepAsFresh();
// Reopens a world folder a previous run left (registry and file metadata are kept there).
void Open(const std::string& root);
// Writes registry and file metadata into the world folder; Open reads them back.
void Save();

// ---- a process kill (for a test that runs the program in a forked child) -------------------
// The status a process ended by KillAtCall exits with.
const int kKilledExitStatus = 137;
// Ends this process at the `n`th fallible Win32 call from now (n >= 1), before that call acts,
// as a kill ends a Windows process: no exit handler runs and nothing more is written; the
// program's handles are simply gone (a file it had deleted while its own handle was open goes
// with that handle). What the disk keeps survives: every byte WriteFile wrote is in the file,
// and the model saves what Windows keeps beside the files (attributes, creation times, the
// registry) at the kill, so that it is what the disk would show, not what the last Save held.
// Meant for a child process a test forked (see tests/support/kill_run.h).
void KillAtCall(int n);
// In the process that forked a child which then changed the world: reads the file metadata
// and the registry back as the child saved them (at its end or its kill) and forgets the
// folder indexes, whose change notices the child took. Programs, resources, the script and
// files pending deletion stay as this process has them.
void ReloadDisk();

namespace internal {
// State a test keeps beside the world: `reset` runs at every Create and Open, after every
// part of the model has been emptied.
void RegisterResetHook(std::function<void()> reset);
}  // namespace internal

// ---- the machine (the core's settings are in core/world_core.h) ------------------------
// "" makes the folder missing (SHGetSpecialFolderLocation fails).
void SetSpecialFolder(int csidl, const std::string& path);
std::string SpecialFolder(int csidl);
void SetPsapiAvailable(bool available);
// GetProcAddress on kernel32 finds SetDefaultDllDirectories, GetLongPathNameA, MoveFileExA and
// GetFileInformationByHandle by name; false makes one missing, as on an older Windows.
void SetKernel32ExportAvailable(const std::string& name, bool available);

// ---- time ----------------------------------------------------------------------------------
DWORD Now();  // virtual milliseconds since the world was created
void Advance(DWORD milliseconds);

// ---- the user ------------------------------------------------------------------------------
// Actions are played in order whenever the program waits for input. A program that waits
// with nothing left to play makes the world call the stall handler.
void Type(int controlId, const std::string& text);   // replaces the edit's text, as typed
void Click(int controlId);                           // in the active window
void PressKey(int virtualKey);                       // e.g. VK_ESCAPE, VK_RETURN
void CloseWindow();                                  // the active window's close box
void Answer(const std::string& textContains, int button);  // a message box, by its text
void PickFolder(const std::string& path);            // the folder picker
void PickVirtualFolder();                            // an item without a file-system path
void CancelPicker();
void Wait(DWORD milliseconds);                        // the user does nothing for a while
size_t PendingActions();
// Called with a message saying what the program waited on. Default: prints the message and
// the transcript to stderr and ends the process with status 86.
void SetStallHandler(std::function<void(const std::string&)> handler);

// ---- other programs --------------------------------------------------------------------------
struct ProcessWindow {
  std::string title;
  bool visible = true;
  int closesOnCloseAfterMs = 0;   // -1: ignores WM_CLOSE
  int closesOnCancelAfterMs = -1; // -1: ignores WM_COMMAND IDCANCEL
};
struct ProcessSpec {
  std::string image;                      // full Windows path of the executable
  std::vector<ProcessWindow> windows;     // top-level windows; the process ends with its last
  std::vector<std::string> heldFiles;     // open without sharing while the process runs
  // Open with read, write and delete sharing while the process runs: others may open, write
  // and delete it; deleted, it stays pending (every call naming it fails with
  // ERROR_ACCESS_DENIED) until the process ends, and then it is gone.
  std::vector<std::string> heldSharingDelete;
  bool terminable = true;                 // whether TerminateProcess may end it
  // Named mutexes it has open and owns ("Global\\Name"), as a run of a program under way
  // does; abandoned when the process ends or is terminated.
  std::vector<std::string> heldMutexes;
  // Run by another user: the program may not open its mutexes (ERROR_ACCESS_DENIED).
  bool anotherUser = false;
};
DWORD StartProcess(const ProcessSpec& programSpec);
bool ProcessRunning(DWORD processId);
std::vector<DWORD> RunningProcesses();
// Whether some process (the program or a simulated one) has a handle to the named mutex.
bool MutexExists(const std::string& name);
// The mode the program last gave SetErrorMode, 0 when it never called it.
UINT ErrorMode();
// Command lines the program started with WinExec, in order.
std::vector<std::string> StartedCommands();
// Every name LoadLibraryA was asked for, exactly as passed, in order (loaded or not).
std::vector<std::string> LoadedLibraries();
// The flags of the last SetDefaultDllDirectories call, 0 when the program never made one.
DWORD DllSearchFlags();
// Shell link objects made by CoCreateInstance and not yet released (0 when all are).
int ShellLinkObjectsAlive();
// What a saved .lnk file holds, read back from its bytes; `valid` false when the file is
// missing or not a shell link this layer can read.
struct ShellLinkInfo {
  bool valid = false;
  std::string target;          // LinkInfo's local base path (or network share and suffix)
  std::string workingFolder;
  std::string description;
  std::string arguments;
  std::string iconPath;
  int iconIndex = 0;
  int showCommand = 0;
};
ShellLinkInfo ReadShellLink(const std::string& path);

// ---- transcript ------------------------------------------------------------------------------
// Every user-visible event in order, one line each, in the program's ANSI bytes, e.g.
//   window 115 shown "Velmora® Setup"      message box "Velmora® Setup" 0x40: "..." -> IDOK
const std::vector<std::string>& Transcript();
void ClearTranscript();
// When set, every new transcript line is also printed there (the host command uses stdout).
void EchoTranscript(FILE* out);
void Record(const std::string& line);

// The texts as Linux shows them: code page 1252 to UTF-8 (for printing transcripts).
std::string AnsiToUtf8(const std::string& ansi);

// ---- windows (for checking what the program showed) ------------------------------------------
// The live dialog made from template `dialogId` (the topmost when there are several), or NULL.
HWND FindDialog(int dialogId);
// The resource number of the icon the program gave a window with WM_SETICON, 0 when none.
int WindowIconId(HWND window, bool big);
// The system cursor the program set last with SetCursor (32514 for IDC_WAIT), 0 when none.
int CursorId();

}  // namespace world

#endif
