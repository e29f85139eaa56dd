// The program's entry: options, one run at a time, COM, the initial folder, the main window
// and its loop.
#include "common/common.h"
#include "instances/guard.h"
#include "resources/resource.h"
#include "setup/main_window.h"
#include "setup/options.h"
#include "setup/single_run.h"

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD directoryFlags);
// LOAD_LIBRARY_SEARCH_SYSTEM32: libraries load from the system folder only.
enum { DLL_SEARCH_SYSTEM32_ONLY = 0x800 };

// The program is run from download folders, often as administrator: a DLL placed beside it
// must never be loaded in place of a system one. Kernels without SetDefaultDllDirectories
// keep their search order. Windows Vista (NT 6.0) is left alone, since there the
// restriction keeps the shell link object from being created.
static void RestrictDllSearch(void) {
  DWORD version = GetVersion();
  DWORD major = version & 0xFF;
  DWORD minor = (version >> 8) & 0xFF;
  if (major == 6 && minor == 0) return;
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == NULL) return;
  SetDefaultDllDirectoriesFunction restrictSearch = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (restrictSearch != NULL) restrictSearch(DLL_SEARCH_SYSTEM32_ONLY);
}

// The window and its loop, for a run that holds the one-run mutex. Returns the run's code.
static int RunWithWindow(struct RunState* run, HINSTANCE instance) {
  struct InUseGuard guard;
  InitInstanceGuard(&guard, instance);
  run->guard = &guard;
  CoInitialize(NULL);
  ResultCode folderResult = ResolveDefaultFolder(&run->options, run->installFolder);
  if (folderResult != 0) {
    // A folder given that no Windows path can hold: refused before anything changes.
    if (!run->options.silent)
      ShowPrompt(NULL, MB_ICONWARNING, "Error installing Velmora in folder '%s': %s",
                 run->options.folderOption, "Invalid Folder Name");
    return (int)folderResult;
  }

  HWND window =
      CreateDialogParamA(instance, MAKEINTRESOURCE(IDD_MAIN), NULL, MainWindowProc, (LPARAM)run);
  if (window == NULL) {
    // A program without its window resource is damaged; say so instead of waiting forever.
    DWORD error = GetLastError();
    if (!run->options.silent) ShowPrompt(NULL, MB_ICONERROR, "The setup window could not be created.");
    return error != 0 ? (int)error : ERROR_RESOURCE_NAME_NOT_FOUND;
  }
  run->mainWindow = window;

  MSG message;
  // GetMessageA returns -1 on an error; that ends the loop as well rather than spinning.
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    if (!IsDialogMessageA(run->mainWindow, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return (int)run->resultCode;
}

// Returns the run's result code: 0 installed, 1223 cancelled, 1618 another run is under way,
// else the error that matters.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  // A drive without its disk fails the call instead of showing the system's box, which
  // would stop an unattended run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  RestrictDllSearch();
  struct RunState run;
  InitRunState(&run, instance);
  // The words of the command line, split by the setup's own rule (see SplitCommandLine);
  // the option fields point into them for the whole run.
  char** arguments = SplitCommandLine(GetCommandLineA());
  if (arguments == NULL) return ERROR_NOT_ENOUGH_MEMORY;
  ParseOptions(&run.options, arguments);

  // Before anything changes: a second run would fight the first over the log and the files.
  struct SingleRun single;
  int result;
  if (BeginSingleRun(&single) == SINGLE_RUN_UNDER_WAY) {
    if (!run.options.silent)
      ShowPrompt(NULL, MB_ICONEXCLAMATION,
                 "Another installation of Velmora is already in progress. Please wait until it "
                 "has finished, then run the setup again.");
    result = ERROR_INSTALL_ALREADY_RUNNING;
  } else {
    result = RunWithWindow(&run, instance);
  }
  EndSingleRun(&single);
  FreeBuffer(arguments);
  return result;
}
