// Finding the running programs whose image is a locked file, asking them to close, and the
// in-use dialog that lets the user show or end them.
#include "instances/guard.h"

#include <string.h>

#include "common/common.h"
#include "resources/resource.h"

enum { IN_USE_PAUSE_MS = 250, IN_USE_TICK_MS = 300, IN_USE_TIMER_ID = 1 };

// Copies at most PATH_MAX_LENGTH characters of path.
static void CopyPath(char* out, const char* path) {
  size_t length = strlen(path);
  if (length > PATH_MAX_LENGTH) length = PATH_MAX_LENGTH;
  memcpy(out, path, length);
  out[length] = '\0';
}

// One window search: the guard it serves and what to do to a match's windows.
struct WindowSearch {
  struct InUseGuard* guard;
  int action;
};

void InitInstanceGuard(struct InUseGuard* guard, HINSTANCE instance) {
  memset(guard, 0, sizeof *guard);
  guard->instance = instance;
}

// psapi is taken from the system folder by its full path: setup usually runs from a
// downloads folder, where a planted psapi.dll would otherwise be loaded first.
static int LoadPsapi(struct InUseGuard* guard) {
  if (guard->moduleFileName != NULL) return 1;
  char systemFolder[PATH_CAPACITY];
  UINT length = GetSystemDirectoryA(systemFolder, sizeof systemFolder);
  if (length == 0 || length >= sizeof systemFolder) return 0;
  char libraryPath[PATH_CAPACITY];
  if (!JoinPath(libraryPath, systemFolder, "psapi.dll")) return 0;
  HMODULE psapi = LoadLibraryA(libraryPath);
  if (psapi == NULL) return 0;
  guard->moduleFileName =
      (ModuleFileNameFunction)(void*)GetProcAddress(psapi, "GetModuleFileNameExA");
  return guard->moduleFileName != NULL;
}

static void ApplyAction(HWND window, DWORD processId, int action) {
  switch (action) {
    case IN_USE_POST_CANCEL:
      PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
      break;
    case IN_USE_POST_CLOSE:
      PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case IN_USE_TERMINATE: {
      HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
      if (process != NULL) {
        TerminateProcess(process, ERROR_CANCELLED);
        CloseHandle(process);
      }
      break;
    }
    case IN_USE_SHOW:
      if (IsWindowVisible(window)) {
        const UINT flags = SWP_ASYNCWINDOWPOS | SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE;
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
        ShowWindowAsync(window, SW_SHOWNORMAL);
      }
      break;
    default:
      break;
  }
}

// Examines one top-level window; always goes on with the enumeration.
static BOOL CALLBACK ExamineWindow(HWND window, LPARAM searchParameter) {
  struct WindowSearch* search = (struct WindowSearch*)searchParameter;
  struct InUseGuard* guard = search->guard;
  DWORD processId = 0;
  if (GetWindowThreadProcessId(window, &processId) == 0 || processId == 0) return TRUE;
  // Windows of one process usually come together: look at each process once in a row.
  if (processId == guard->lastProcessSeen) return TRUE;
  guard->lastProcessSeen = processId;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (process == NULL) return TRUE;
  char image[PATH_CAPACITY];
  DWORD length = guard->moduleFileName(process, NULL, image, PATH_CAPACITY);
  CloseHandle(process);
  if (length == 0) return TRUE;
  image[length < PATH_CAPACITY ? length : PATH_CAPACITY - 1] = '\0';
  if (lstrcmpiA(image, guard->target) != 0) return TRUE;
  guard->foundProcess = processId;
  // Every further window of a matching process gets the action too.
  guard->lastProcessSeen = 0;
  ApplyAction(window, processId, search->action);
  return TRUE;
}

DWORD FindRunningInstance(struct InUseGuard* guard, int action) {
  guard->foundProcess = 0;
  if (!LoadPsapi(guard)) return 0;
  struct WindowSearch search = {guard, action};
  EnumWindows(ExamineWindow, (LPARAM)&search);
  return guard->foundProcess;
}

// Counts a pause that found no matching program while the caller's file stays locked.
// Returns 1 when the caller may try again, 0 when IN_USE_RETRY_LIMIT pauses in a row (about
// five seconds) have passed for the same file: the lock is held by something this guard
// cannot recognise or close (a program without a window, or no psapi), and retrying forever
// would hang setup. The callers then take their own error path with ERROR_SHARING_VIOLATION.
static int CountUnmatchedPause(struct InUseGuard* guard, const char* path) {
  if (lstrcmpiA(guard->unmatchedPath, path) != 0) {
    guard->unmatchedPauses = 0;
    CopyPath(guard->unmatchedPath, path);
  }
  if (++guard->unmatchedPauses < IN_USE_RETRY_LIMIT) return 1;
  guard->unmatchedPauses = 0;
  guard->unmatchedPath[0] = '\0';
  guard->retryLimitReached = 1;
  return 0;
}

int IsRunningImage(struct InUseGuard* guard, const char* path) {
  CopyPath(guard->target, path);
  return FindRunningInstance(guard, IN_USE_DETECT) != 0 ? 1 : 0;
}

int ResolveFileInUse(struct InUseGuard* guard, HWND owner, const char* path) {
  CopyPath(guard->target, path);
  guard->retryLimitReached = 0;
  FindRunningInstance(guard, IN_USE_POST_CANCEL);
  FindRunningInstance(guard, IN_USE_POST_CLOSE);
  Sleep(IN_USE_PAUSE_MS);
  if (FindRunningInstance(guard, IN_USE_DETECT) == 0) return CountUnmatchedPause(guard, path);
  guard->unmatchedPauses = 0;
  guard->unmatchedPath[0] = '\0';
  guard->owner = owner;
  INT_PTR answer = DialogBoxParamA(guard->instance, MAKEINTRESOURCE(IDD_IN_USE), owner,
                                   InUseDialogProc, (LPARAM)guard);
  return answer == IDOK ? 1 : 0;
}

int InUseRetryLimitReached(const struct InUseGuard* guard) { return guard->retryLimitReached; }

INT_PTR CALLBACK InUseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  struct InUseGuard* guard = (struct InUseGuard*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (guard == NULL) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      char text[PATH_CAPACITY + 32];
      FormatText(text, sizeof text, "Error installing file '%s'", guard->target);
      SetDlgItemTextA(dialog, IDC_IN_USE_FILE, text);
      SetTimer(dialog, IN_USE_TIMER_ID, IN_USE_TICK_MS, NULL);
      break;
    }
    case WM_TIMER:
      if (wParam == IN_USE_TIMER_ID && FindRunningInstance(guard, IN_USE_DETECT) == 0) {
        KillTimer(dialog, IN_USE_TIMER_ID);
        EndDialog(dialog, IDOK);
      }
      break;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_SHOW_WINDOW:
          FindRunningInstance(guard, IN_USE_SHOW);
          break;
        case IDC_END_PROGRAM:
          if (ShowPrompt(guard->owner, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                         "This action will terminate Velmora without saving your work!  We "
                         "recommend to switch to Velmora, save your work, and quit Velmora "
                         "normally.\n\nAre you sure you want to terminate Velmora.exe?") == IDYES)
            FindRunningInstance(guard, IN_USE_TERMINATE);
          break;
        case IDC_ABORT_INSTALL:
        case IDCANCEL:
          KillTimer(dialog, IN_USE_TIMER_ID);
          EndDialog(dialog, IDCANCEL);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}
