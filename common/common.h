// The run's record and the helpers every part of the setup program shares.
#ifndef VELMORA_COMMON_COMMON_H
#define VELMORA_COMMON_COMMON_H

#include <stdarg.h>

#include "platform/win32.h"

// Paths are ANSI text held in buffers of this many bytes: at most 259 characters and a zero.
enum { PATH_CAPACITY = 260, PATH_MAX_LENGTH = PATH_CAPACITY - 1 };

// The process exit code: a Win32 error code, 0 for success.
typedef DWORD ResultCode;

// The parts of a run that belong to other modules; each module defines its own and the
// install sequence lends them to the run while it needs them.
struct InstallLog;   // installlog/install_log.h
struct PackageView;  // payload/package.h
struct InUseGuard;   // instances/guard.h

// What the command line asked for, as understood. Text fields point into the argument vector.
struct RunOptions {
  const char* folderOption;  // the last /Path or /PathDefault value
  int pathForced;            // /Path: the stored install folder is ignored
  const char* saveAsPath;    // /PathSaveAs
  int unattended;            // /U, /USilent, /Hidden: install without a click
  int silent;                // /USilent, /Hidden: no prompts; the first failure ends the run
  int hidden;                // /Hidden: the main window is never shown
  int noDesktop;             // /ND
  int allUsers;              // shortcuts in the all-users folders; /CU clears it, and so does a
                             // shortcut that could not be placed there
};

// One setup run: made by the entry, passed to every step, never global.
struct RunState {
  HINSTANCE instance;                  // the program's own module: resources and templates
  char installFolder[PATH_CAPACITY];   // where the product goes; the window shows it
  struct RunOptions options;
  int launchAfter;                     // the launch box when Install was pressed
  int installing;                      // set while the install sequence runs
  ResultCode resultCode;               // the exit code
  HWND mainWindow;
  HWND progressText;                   // the progress window's text while it is open
  struct InstallLog* log;              // the install log, while the sequence runs
  struct PackageView* package;         // the package, opened once per sequence
  struct InUseGuard* guard;            // finds and closes programs holding a file
};

// A run as at process start: no options, no folder, no parts lent, result 0, and allUsers
// from the Windows family (1 on the NT family, whose all-users folders the 95 family lacks).
void InitRunState(struct RunState* run, HINSTANCE instance);
// The run's result, which the exit code reports. KeepFirstResult records `code` only while
// none is recorded (0), so the first failure stays the one reported; SetResult replaces
// whatever was recorded (a cancel, a fresh attempt with 0, a failure that supersedes).
void KeepFirstResult(struct RunState* run, ResultCode code);
void SetResult(struct RunState* run, ResultCode code);

// out = folder joined with name by one backslash (none added when folder ends in one, one
// leading backslash of name dropped); folder empty: a copy of name. Returns 1 when the whole
// path fits in PATH_CAPACITY, else 0 with out emptied. out must not overlap the inputs.
int JoinPath(char* out, const char* folder, const char* name);
// The same rule in place; on 0 the folder is left unchanged.
int AppendPath(char* folder, const char* name);
// out = path up to its last backslash; a cut within the first four characters keeps the
// backslash (C:\x gives C:\); a path without one is copied. At most 259 characters.
void ParentFolder(const char* path, char* out);
// True for a full path: a drive and its root ("C:\...") or a share ("\\server\share..."). A
// relative path, a drive-relative "C:x" and a root-relative "\x" depend on the current
// folder, which a deployment tool sets to anything.
int IsAbsolutePath(const char* path);
// True when the path exists and is a folder.
int IsFolder(const char* path);
// The shell folder for csidl in out (PATH_CAPACITY bytes); 0 and out empty when it has none.
int GetSpecialFolder(int csidl, char* out);
// printf-style into capacity bytes, always zero-terminated, cut when longer. Returns the length.
int FormatText(char* out, int capacity, const char* format, ...);
int FormatTextV(char* out, int capacity, const char* format, va_list arguments);
// A message box with the caption "Velmora® Setup", owned by the active window or, when
// there is none, mainWindow's last active pop-up (mainWindow may be NULL). The text is cut at
// 2047 characters. Returns the button.
int ShowPrompt(HWND mainWindow, UINT type, const char* format, ...);
// A buffer of bytes from the process heap for decoded data (a file, the package directory);
// NULL when it cannot be had, which a large file in a 32-bit process makes a real outcome.
void* AllocateBuffer(DWORD bytes);
// Frees what AllocateBuffer gave; NULL is allowed.
void FreeBuffer(void* buffer);
// The system's wait cursor.
void SetWaitCursor(void);

// Texts shared by several windows.
#define VELMORA_CAPTION "Velmora\xAE Setup"

#endif
