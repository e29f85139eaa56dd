// Writing the package's files into the install folder: decoded, read-only, time-stamped
// and logged, with the user asked what to do when one cannot be written.
#include "payload/extract.h"

#include <stdlib.h>
#include <string.h>

#include "common/common.h"
#include "installlog/folders.h"
#include "installlog/install_log.h"
#include "instances/guard.h"
#include "payload/integrity.h"
#include "payload/package.h"
#include "payload/package_format.h"
#include "payload/package_names.h"

#define EXTRA_FILE_NAME RESERVED_EXTRA_FILE_NAME
#define REASON_PERMISSION "you have permission to write files in this folder"
#define REASON_DISK_SPACE "there is enough free disk space"
#define REASON_MEMORY "there is enough free memory"

// Installed files are created read-only in one sequential write.
static const DWORD INSTALLED_FILE_FLAGS =
    FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY;

// 1 when a package entry name stays inside the install folder once joined to it and Windows
// creates it under that very name (payload/package_names.h). The package check refuses a
// package holding any other before anything is written; this guards the write itself. The
// setup's own names pass (the extra file is written through here too), and so does a long
// name, which the join below reports as too long for the folder.
static int IsContainedName(const char* name) {
  enum PackageNameProblem problem = CheckPackageName(name, 0);
  return problem == PACKAGE_NAME_SAFE || problem == PACKAGE_NAME_TOO_LONG;
}

// How long a name whose file was deleted while another program still held it ("delete
// pending") is waited for, and the pause between tries.
enum { PENDING_DELETE_WAIT_MS = 2000, PENDING_DELETE_PAUSE_MS = 50 };

// Creates `target` read-only for writing. A file left in the way refuses to be replaced
// when it is read-only, hidden or system: its attributes are cleared and the file created
// again. (Clearing them before every file would cost each new name a look-up.) A name whose
// file is still pending deletion is tried again for up to PENDING_DELETE_WAIT_MS.
// INVALID_HANDLE_VALUE with the system's code in GetLastError when the file cannot be created.
static HANDLE CreateInstalledFile(const char* target) {
  const DWORD inTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  int cleared = 0;
  DWORD waited = 0;
  for (;;) {
    HANDLE file = CreateFileA(target, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, INSTALLED_FILE_FLAGS, NULL);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return file;
    DWORD attributes = GetFileAttributesA(target);
    if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_ACCESS_DENIED &&
        waited < PENDING_DELETE_WAIT_MS) {
      // Only a name pending deletion refuses even its attributes.
      Sleep(PENDING_DELETE_PAUSE_MS);
      waited += PENDING_DELETE_PAUSE_MS;
      continue;
    }
    if (cleared || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & inTheWay) == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    cleared = 1;
  }
}

// The decode buffer with room for `size` bytes; NULL when that much cannot be had.
static unsigned char* DecodeBuffer(struct Extraction* extraction, DWORD size) {
  if (size <= extraction->decodeCapacity) return extraction->decodeBuffer;
  FreeBuffer(extraction->decodeBuffer);
  extraction->decodeBuffer = (unsigned char*)AllocateBuffer(size);
  extraction->decodeCapacity = extraction->decodeBuffer != NULL ? size : 0;
  return extraction->decodeBuffer;
}

void BeginExtraction(struct Extraction* extraction, struct RunState* run) {
  memset(extraction, 0, sizeof *extraction);
  extraction->run = run;
}

void EndExtraction(struct Extraction* extraction) {
  FreeBuffer(extraction->decodeBuffer);
  extraction->decodeBuffer = NULL;
  extraction->decodeCapacity = 0;
}

// One attempt at writing the file. FILE_WRITTEN, or FILE_FAILED with *err set to the code
// that explains the failure and *reason to the hint for the user.
static enum FileOutcome WriteOnce(struct Extraction* extraction, const char* target,
                                  const struct FileToInstall* file, DWORD* err,
                                  const char** reason) {
  *reason = REASON_PERMISSION;
  HANDLE handle = CreateInstalledFile(target);
  if (handle == INVALID_HANDLE_VALUE) {
    *err = GetLastError();
    return FILE_FAILED;
  }

  const DWORD size = file->size;
  unsigned char* decoded = NULL;
  const unsigned char* contents = file->data;
  int good = 1;
  *err = 0;
  if (file->storedSize > 0 && file->storedSize < size) {
    decoded = DecodeBuffer(extraction, size);
    DWORD produced = 0;
    if (decoded == NULL) {
      good = 0;
      *err = ERROR_NOT_ENOUGH_MEMORY;
      *reason = REASON_MEMORY;
    } else if (Decompress(decoded, size, file->data, file->storedSize, &produced) != 0 ||
               produced != size) {
      good = 0;
      *err = ERROR_INVALID_DATA;
    }
    contents = decoded;
  }

  int complete = 0;
  if (good) {
    DWORD written = 0;
    BOOL wrote = WriteFile(handle, contents, size, &written, NULL);
    complete = written == size;
    if (!complete) {
      *reason = REASON_DISK_SPACE;
      // A short count with a successful call carries no system code of its own.
      *err = wrote ? ERROR_WRITE_FAULT : GetLastError();
    }
    if (file->time != NULL) SetFileTime(handle, file->time, file->time, file->time);
  }
  BOOL closed = CloseHandle(handle);
  if (good && complete && closed) return FILE_WRITTEN;
  if (good && complete) *err = GetLastError();
  return FILE_FAILED;
}

enum FileOutcome InstallOneFile(struct Extraction* extraction, const struct FileToInstall* file) {
  struct RunState* run = extraction->run;
  const char* name = file->name;
  // The file's line goes into the log before the file exists, once: a run ended at any
  // moment leaves no file the log does not name (its readers pass over a missing one).
  int named = !file->logged;
  for (;;) {
    if (run->progressText != NULL) {
      char progress[PATH_CAPACITY + 32];
      FormatText(progress, sizeof progress, "Installing %s...", name);
      SetWindowTextA(run->progressText, progress);
    }
    SetWaitCursor();

    char target[PATH_CAPACITY];
    const char* shown = target;
    const char* reason = REASON_PERMISSION;
    DWORD err;
    enum FileOutcome outcome = FILE_FAILED;
    int joined = JoinPath(target, run->installFolder, name);
    if (!joined) shown = name;
    if (!IsContainedName(name)) {
      // A name that would leave the install folder: fail this file, create nothing.
      err = ERROR_INVALID_NAME;
    } else if (!joined) {
      // The full path would not fit a Windows path.
      err = ERROR_FILENAME_EXCED_RANGE;
    } else {
      char folder[PATH_CAPACITY];
      ParentFolder(target, folder);
      int known = strcmp(folder, extraction->writtenFolder) == 0;
      if (!known) CreateFolderTree(run, folder);
      if (!named) named = LogFile(run, target);
      if (!named) {
        // A file whose line did not reach the log is not written.
        err = ERROR_WRITE_FAULT;
        reason = REASON_DISK_SPACE;
      } else {
        outcome = WriteOnce(extraction, target, file, &err, &reason);
      }
      if (outcome == FILE_FAILED && known && err == ERROR_PATH_NOT_FOUND) {
        // Removed since the previous file was written: made again like any missing folder.
        CreateFolderTree(run, folder);
        outcome = WriteOnce(extraction, target, file, &err, &reason);
      }
      if (outcome == FILE_WRITTEN) {
        lstrcpynA(extraction->writtenFolder, folder, PATH_CAPACITY);
        return FILE_WRITTEN;
      }
      extraction->writtenFolder[0] = '\0';
    }
    if (err == 0) err = ERROR_WRITE_FAULT;

    if (run->options.silent) {
      SetResult(run, err);
      return FILE_FAILED;
    }
    if (err == ERROR_SHARING_VIOLATION) {
      if (ResolveFileInUse(run->guard, run->mainWindow, target)) continue;
      // The guard gave up without finding the holder: let the user decide below.
      if (!InUseRetryLimitReached(run->guard)) {
        SetResult(run, err);
        return FILE_FAILED;
      }
    }
    int answer = ShowPrompt(run->mainWindow, MB_ABORTRETRYIGNORE | MB_ICONQUESTION | MB_DEFBUTTON2,
                            "Unable to install file '%s' (err=%d).  Please make sure %s.\n\n"
                            "Click on the ignore button if you want to skip this error.",
                            shown, (int)err, reason);
    if (answer == IDRETRY) continue;
    SetResult(run, err);
    return answer == IDIGNORE ? FILE_SKIPPED : FILE_FAILED;
  }
}

// The program's own resource holding files to install exists but could not be read, or is
// damaged: the install fails with the code rather than ending as if there were nothing to
// write, or with half a product.
static int FailUnreadableResource(struct RunState* run, DWORD error) {
  SetResult(run, error != 0 ? error : ERROR_INVALID_DATA);
  if (!run->options.silent)
    ShowPrompt(run->mainWindow, MB_ICONWARNING, "Unable to read the files to install (err=%d).",
               (int)run->resultCode);
  return 0;
}

// Opens the package into run->package and checks it whole: against the integrity record
// when there is one (the package, the extra file and the agreement text, every byte), then
// every entry of its directory and every name. 1 with the view open, or empty when there is
// no package; 0 with the reason shown and in resultCode.
static int OpenWholePackage(struct RunState* run) {
  struct PackageView* view = run->package;
  ClosePackage(view);
  int recorded;
  DWORD damage = CheckIntegrity(run->instance, &recorded);
  if (damage != 0) return FailUnreadableResource(run, damage);
  if (!HasDataResource(run->instance, IDR_PACKAGE)) {
    DWORD error = GetLastError();
    return IsMissingResourceError(error) ? 1 : FailUnreadableResource(run, error);
  }
  if (!OpenPackage(run->instance, view)) return FailUnreadableResource(run, view->loadError);
  damage = CheckPackage(view);
  if (damage != 0) {
    ClosePackage(view);
    return FailUnreadableResource(run, damage);
  }
  return 1;
}

int CheckPayload(struct RunState* run) {
  if (!OpenWholePackage(run)) return 0;
  if (run->package->directory == NULL) return 1;
  const unsigned char* extra = NULL;
  DWORD extraCount = 0;
  if (!OpenExtraFile(run->instance, &extra, &extraCount) && !IsMissingResourceError(GetLastError()))
    return FailUnreadableResource(run, GetLastError());
  return 1;
}

int ExtractPayload(struct RunState* run) {
  // Without a package there is nothing to install, the extra file included.
  if (run->package == NULL || run->package->directory == NULL) return 1;
  struct Extraction extraction;
  BeginExtraction(&extraction, run);
  struct PackageView walk = *run->package;
  struct PackageEntry entry;
  while (NextEntry(&walk, &entry)) {
    FILETIME time;
    memcpy(&time, entry.time, sizeof time);
    struct FileToInstall file = {entry.name, &time, entry.data, entry.size, entry.storedSize, 1};
    if (InstallOneFile(&extraction, &file) == FILE_FAILED) {
      EndExtraction(&extraction);
      return 0;
    }
  }

  int handled = 1;
  const unsigned char* extra = NULL;
  DWORD extraCount = 0;
  if (!OpenExtraFile(run->instance, &extra, &extraCount)) {
    DWORD error = GetLastError();
    if (!IsMissingResourceError(error)) handled = FailUnreadableResource(run, error);
  } else {
    struct FileToInstall file = {EXTRA_FILE_NAME, NULL, extra, extraCount, 0, 1};
    handled = InstallOneFile(&extraction, &file) != FILE_FAILED;
  }
  EndExtraction(&extraction);
  return handled;
}
