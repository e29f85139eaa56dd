// The install sequence: remember the folder, prepare it, write the files, finish.
#include "setup/install.h"

#include "common/common.h"
#include "installlog/folders.h"
#include "installlog/install_log.h"
#include "payload/extract.h"
#include "payload/package.h"
#include "resources/resource.h"
#include "system/registry.h"
#include "system/shortcuts.h"

static const char PRODUCT_FOLDER_NAME[] = "Velmora";
static const char PRODUCT_FILE_NAME[] = "Velmora.exe";
static const char UNINSTALLER_FILE_NAME[] = "Uninstall.exe";
static const char LINK_FILE_NAME[] = "Velmora.lnk";
static const char REASON_ACCESS_DENIED[] = "Access Denied";
static const char REASON_INVALID_NAME[] = "Invalid Folder Name";

// The progress window only shows text; it handles no message itself.
static INT_PTR CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  return FALSE;
}

// Gives the main window back its input, then closes the progress window when `close` is
// set. Enabling first keeps the activation within the program when the progress window goes.
static void EndProgress(struct RunState* run, HWND progressWindow, int close) {
  EnableWindow(run->mainWindow, TRUE);
  if (progressWindow != NULL && close) DestroyWindow(progressWindow);
  run->progressText = NULL;
}

// Whether the progress window is closed when the sequence ends with nothing more to show. A
// silent run ends the process right after, which takes the windows with it; hiding a shown
// window first waits for the window manager's answer (two seconds per window under Wine on
// an X server without one) and shows the user nothing different.
static int CloseAtEnd(const struct RunState* run) { return !run->options.silent; }

static void SetProgressText(struct RunState* run, const char* text) {
  if (run->progressText != NULL) SetWindowTextA(run->progressText, text);
}

// A preparation that failed becomes the run's result (unless one is already there), so a
// silent run that installed nothing does not end with 0. Interactive runs reset it with the
// next Install or end through Cancel. Returns 0 for the caller to pass on.
static int FailPreparation(struct RunState* run, ResultCode result) {
  KeepFirstResult(run, result);
  return 0;
}

// The user stopped the installation in the in-use dialog while old files were removed: the
// run ends with ERROR_SHARING_VIOLATION and no folder warning, since the folder is fine.
static int StopPreparation(struct RunState* run) {
  SetResult(run, ERROR_SHARING_VIOLATION);
  return 0;
}

int PrepareWithFallback(struct RunState* run) {
  ResultCode result = PrepareInstallFolder(run);
  if (result == 0) return 1;
  if (result == ERROR_SHARING_VIOLATION) return StopPreparation(run);

  const char* reason = REASON_INVALID_NAME;
  if (result == ERROR_ACCESS_DENIED) {
    if (run->options.silent) return FailPreparation(run, result);
    reason = REASON_ACCESS_DENIED;
    char documents[PATH_CAPACITY];
    if (GetSpecialFolder(CSIDL_PERSONAL, documents) &&
        AppendPath(documents, PRODUCT_FOLDER_NAME) &&
        lstrcmpiA(documents, run->installFolder) != 0) {
      int answer = ShowPrompt(run->mainWindow, MB_YESNOCANCEL | MB_ICONQUESTION,
                              "Error installing Velmora in folder '%s': Access Denied.\n\n"
                              "Would you like to try installing Velmora into the folder "
                              "'My Documents' instead?",
                              run->installFolder);
      if (answer != IDYES) return FailPreparation(run, result);
      lstrcpynA(run->installFolder, documents, PATH_CAPACITY);
      // The window shows the run's new folder.
      SetDlgItemTextA(run->mainWindow, IDC_FOLDER, run->installFolder);
      result = PrepareInstallFolder(run);
      if (result == 0) {
        SaveInstallFolder(run->installFolder);
        return 1;
      }
      if (result == ERROR_SHARING_VIOLATION) return StopPreparation(run);
      reason = result == ERROR_ACCESS_DENIED ? REASON_ACCESS_DENIED : REASON_INVALID_NAME;
    }
  }
  ShowPrompt(run->mainWindow, MB_ICONWARNING, "Error installing Velmora in folder '%s': %s",
             run->installFolder, reason);
  return FailPreparation(run, result);
}

int FinishInstall(struct RunState* run, int desktop, HWND progressWindow) {
  SetProgressText(run, "Creating shortcut...");
  char uninstaller[PATH_CAPACITY];
  char product[PATH_CAPACITY];
  if (!JoinPath(uninstaller, run->installFolder, UNINSTALLER_FILE_NAME) ||
      !JoinPath(product, run->installFolder, PRODUCT_FILE_NAME)) {
    // Unreachable after a prepared folder, whose log name is as long; refuse rather than
    // register or start a cut path.
    EndProgress(run, progressWindow, 1);
    ShowPrompt(run->mainWindow, MB_ICONWARNING, "Error installing Velmora in folder '%s': %s",
               run->installFolder, REASON_INVALID_NAME);
    KeepFirstResult(run, ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }

  RegisterUninstall(uninstaller, product, run->installFolder,
                    InstalledSizeKiB(run->package, run->instance));
  RegisterAssociation();

  // The product runs once now: "/install" lets it finish its own set-up quietly, unless the
  // user asked to launch it.
  char command[PATH_CAPACITY + 16];
  FormatText(command, sizeof command, run->launchAfter ? "\"%s\"" : "\"%s\" /install", product);
  WinExec(command, SW_SHOWNORMAL);

  int placed = PlaceShortcut(run, SHORTCUT_PROGRAMS, LINK_FILE_NAME, product);
  if (desktop && !PlaceShortcut(run, SHORTCUT_DESKTOP, LINK_FILE_NAME, product)) placed = 0;

  EndProgress(run, progressWindow, !placed || CloseAtEnd(run));

  if (!placed) {
    ShowPrompt(run->mainWindow, MB_ICONINFORMATION, "Unable to create shortcut to %s", product);
    return 0;
  }
  SaveSaveAsPath(run->options.saveAsPath);
  if (!run->launchAfter && !run->options.unattended)
    ShowPrompt(run->mainWindow, MB_ICONINFORMATION,
               "Installation Complete!\n\nA shortcut to the Start menu %shas been created.",
               desktop ? "and to your desktop " : "");
  return 1;
}

// Tells the log where this run may place its shortcuts, so that preparation keeps an old
// log's lines for those still on disk and the run does not log them twice.
static void ExpectShortcuts(struct InstallLog* log) {
  for (int allUsers = 1; allUsers >= 0; allUsers--) {
    char path[PATH_CAPACITY];
    if (ShortcutPath(SHORTCUT_PROGRAMS, allUsers, LINK_FILE_NAME, path)) ExpectShortcut(log, path);
    if (ShortcutPath(SHORTCUT_DESKTOP, allUsers, LINK_FILE_NAME, path)) ExpectShortcut(log, path);
  }
}

int RunInstall(struct RunState* run) {
  // A folder that is not a full path is refused by the preparation; it is not remembered.
  if (IsAbsolutePath(run->installFolder)) SaveInstallFolder(run->installFolder);

  HWND progressWindow = CreateDialogParamA(run->instance, MAKEINTRESOURCE(IDD_PROGRESS),
                                           run->mainWindow, ProgressWindowProc, 0);
  run->progressText = progressWindow != NULL ? GetDlgItem(progressWindow, IDC_PROGRESS_TEXT) : NULL;
  // The main window takes no input while the sequence and its prompts run: a folder typed
  // meanwhile would change where the remaining files go.
  EnableWindow(run->mainWindow, FALSE);

  struct InstallLog log;
  InitInstallLog(&log);
  ExpectShortcuts(&log);
  struct PackageView package;
  InitPackageView(&package);
  run->log = &log;
  run->package = &package;

  int installed = 0;
  int finished = 0;
  // A damaged package is found before the old installation is cleared out.
  if (CheckPayload(run) && PrepareWithFallback(run) && ExtractPayload(run)) {
    int desktop = IsDlgButtonChecked(run->mainWindow, IDC_DESKTOP_SHORTCUT) == BST_CHECKED;
    installed = FinishInstall(run, desktop, progressWindow);
    finished = 1;
  }

  FlushInstallLog(&log);
  CloseInstallLog(&log);
  ClosePackage(&package);
  run->log = NULL;
  run->package = NULL;

  if (!finished) EndProgress(run, progressWindow, CloseAtEnd(run));
  return installed;
}
