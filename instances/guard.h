// Finding and closing running copies of the product that hold a file open.
#ifndef VELMORA_INSTANCES_GUARD_H
#define VELMORA_INSTANCES_GUARD_H

#include "common/common.h"

// What to do to each window of a matching process.
enum InUseAction {
  IN_USE_DETECT = 0,
  IN_USE_POST_CANCEL = 1041,
  IN_USE_POST_CLOSE = 1042,
  IN_USE_TERMINATE = 1043,
  IN_USE_SHOW = 1044
};

// How many 250 ms pauses ResolveFileInUse allows in a row while the file stays locked and
// no matching program is found, before it gives up.
enum { IN_USE_RETRY_LIMIT = 20 };

// psapi's GetModuleFileNameExA, reached only through GetProcAddress.
typedef DWORD(WINAPI* ModuleFileNameFunction)(HANDLE process, HMODULE module, LPSTR fileName,
                                              DWORD size);

// What the guard remembers between its searches.
struct InUseGuard {
  HINSTANCE instance;                      // holds the in-use dialog's template
  HWND owner;                              // owns the in-use dialog while it is shown
  ModuleFileNameFunction moduleFileName;   // loaded on first use
  char target[PATH_CAPACITY];              // the file the searches look for
  DWORD foundProcess;                      // the last matching process of a search
  DWORD lastProcessSeen;                   // skips a process's further windows in a row
  int unmatchedPauses;                     // pauses in a row, for unmatchedPath, without a match
  char unmatchedPath[PATH_CAPACITY];
  int retryLimitReached;                   // the last ResolveFileInUse gave up on its own
};

// A guard that has searched nothing yet; its dialog comes from instance's resources.
void InitInstanceGuard(struct InUseGuard* guard, HINSTANCE instance);
// The last process whose image is the guard's target, after applying action to its windows;
// 0 when none (or psapi is unavailable).
DWORD FindRunningInstance(struct InUseGuard* guard, int action);
// Closes or lets the user close the programs running `path`; the in-use dialog is owned by
// owner. 1: try the file again; 0: give up (the user abandoned it, or the retry limit was
// reached).
int ResolveFileInUse(struct InUseGuard* guard, HWND owner, const char* path);
// 1 when a running program found by its windows has `path` as its image (the same search
// ResolveFileInUse makes, and it makes path the target); 0 otherwise. Windows refuses to
// delete such a file with ERROR_ACCESS_DENIED rather than ERROR_SHARING_VIOLATION.
int IsRunningImage(struct InUseGuard* guard, const char* path);
// 1 when the last ResolveFileInUse gave up because IN_USE_RETRY_LIMIT was reached (rather
// than because the user abandoned the in-use dialog): the caller then takes its own error path.
int InUseRetryLimitReached(const struct InUseGuard* guard);
// The in-use dialog (template IDD_IN_USE); its creation parameter is the guard.
INT_PTR CALLBACK InUseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
