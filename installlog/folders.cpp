// Creating the install folder tree and clearing out the installation an old log records.
#include "installlog/folders.h"

#include <stdlib.h>
#include <string.h>

#include "installlog/install_log.h"
#include "instances/guard.h"

// An old log larger than this is not a log this program wrote; it is ignored.
enum { OLD_LOG_LIMIT = 0x3FFFFFFF };

ResultCode CreateFolderTree(struct RunState* run, const char* path) {
  if (IsFolder(path)) return 0;
  size_t length = strlen(path);
  if (length <= 3) return 0;
  if (length > PATH_MAX_LENGTH) return ERROR_INVALID_NAME;
  char work[PATH_CAPACITY];
  memcpy(work, path, length + 1);

  size_t start;
  if (work[0] == '\\' && work[1] == '\\') {
    // Skip the server and the share: neither can be created.
    char* serverEnd = strchr(work + 3, '\\');
    char* shareEnd = serverEnd != NULL ? strchr(serverEnd + 1, '\\') : NULL;
    if (shareEnd == NULL || shareEnd[1] == '\0') return ERROR_INVALID_NAME;
    start = (size_t)(shareEnd + 1 - work);
  } else if (work[1] != ':') {
    return ERROR_INVALID_NAME;
  } else {
    start = 3;
  }

  for (size_t at = start; at < length; at++) {
    if (work[at] != '\\') continue;
    work[at] = '\0';
    if (CreateDirectoryA(work, NULL))
      LogFolder(run, work);
    else if (GetLastError() == ERROR_ACCESS_DENIED)
      return ERROR_ACCESS_DENIED;
    work[at] = '\\';
  }

  if (CreateDirectoryA(path, NULL)) {
    if (IsFolder(path)) {
      LogFolder(run, path);
      return 0;
    }
  } else {
    DWORD error = GetLastError();
    // A path with a trailing backslash was made, and logged, by the loop above.
    if (IsFolder(path)) return 0;
    SetLastError(error);
  }
  return GetLastError() == ERROR_ACCESS_DENIED ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME;
}

// What became of one file an old log lists.
enum OldFileOutcome {
  OLD_FILE_GONE,       // deleted now, or not there any more
  OLD_FILE_STAYS,      // still on disk: it could not be deleted
  OLD_FILE_ABANDONED   // the user chose to stop the installation in the in-use dialog
};

// Deletes one file an old log lists, read-only or not. Windows refuses to delete a running
// program's image with ERROR_ACCESS_DENIED: when the guard finds a program running this file,
// that counts as in use too, so the product left running in the install folder is closed, not
// left behind. A folder named as a file is not touched at all.
static enum OldFileOutcome DeleteOldFile(struct RunState* run, const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return OLD_FILE_STAYS;
  for (;;) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(path)) return OLD_FILE_GONE;
    DWORD error = GetLastError();
    // Gone already, with or without its folder: nothing left to remove. A name Windows
    // refuses as invalid cannot name an existing file either.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      return OLD_FILE_GONE;
    int inUse = error == ERROR_SHARING_VIOLATION ||
                (error == ERROR_ACCESS_DENIED && IsRunningImage(run->guard, path));
    if (inUse && !ResolveFileInUse(run->guard, run->mainWindow, path))
      // The guard gives up on its own only after its retry bound; otherwise the user stopped.
      return InUseRetryLimitReached(run->guard) ? OLD_FILE_STAYS : OLD_FILE_ABANDONED;
    if (!inUse)
      return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES ? OLD_FILE_GONE : OLD_FILE_STAYS;
  }
}

// The extension of a log line's path: the text after the last "." that follows its last
// backslash, or NULL.
static const char* LineExtension(const char* path, size_t length, size_t* extensionLength) {
  const char* dot = NULL;
  for (size_t i = 0; i < length; i++) {
    if (path[i] == '\\')
      dot = NULL;
    else if (path[i] == '.')
      dot = path + i;
  }
  if (dot == NULL) return NULL;
  *extensionLength = (size_t)(path + length - dot - 1);
  return dot + 1;
}

static int IsShortcutLine(const char* path, size_t length) {
  size_t extensionLength = 0;
  const char* extension = LineExtension(path, length, &extensionLength);
  if (extension == NULL || extensionLength != 3) return 0;
  char text[4];
  memcpy(text, extension, 3);
  text[3] = '\0';
  return lstrcmpiA(text, "lnk") == 0;
}

// Appends kind, text and CR LF to lines (capacity bytes, *length used); nothing when it
// would not fit.
static void AppendLine(char* lines, size_t capacity, size_t* length, char kind, const char* text,
                       size_t textLength) {
  if (*length + textLength + 3 > capacity) return;
  lines[(*length)++] = kind;
  memcpy(lines + *length, text, textLength);
  *length += textLength;
  lines[(*length)++] = '\r';
  lines[(*length)++] = '\n';
}

// Walks the old log: keeps its folder lines in their order, then removes the files it lists
// inside the install folder. A file that stays on disk keeps its line after the folder lines,
// so the uninstaller still finds it. kept has capacity 2 * size + 2, always enough: no kept
// line is longer than the line it came from plus a line end. Returns 0, or
// ERROR_SHARING_VIOLATION when the user stopped the installation in the in-use dialog: then
// no later file is touched.
static ResultCode ClearOldInstallation(struct RunState* run, const char* text, DWORD size,
                                       char* kept, size_t* keptLength) {
  const size_t capacity = (size_t)size * 2 + 2;
  unsigned position = 0;
  const char* line;
  unsigned length;
  *keptLength = 0;
  while (NextLogLine(text, size, &position, &line, &length))
    if (line[0] == 'd') AppendLine(kept, capacity, keptLength, 'd', line + 1, length - 1);

  position = 0;
  while (NextLogLine(text, size, &position, &line, &length)) {
    if (line[0] != 'f') continue;
    const char* path = line + 1;
    size_t pathLength = length - 1;
    if (IsShortcutLine(path, pathLength)) continue;
    // The log may have been edited by anyone who can write the install folder: only files
    // that lie inside it are removed or kept; any other line is dropped.
    if (pathLength > PATH_MAX_LENGTH) continue;
    char listed[PATH_CAPACITY];
    memcpy(listed, path, pathLength);
    listed[pathLength] = '\0';
    char resolved[PATH_CAPACITY];
    if (!PathInsideFolder(listed, run->installFolder, resolved)) continue;
    switch (DeleteOldFile(run, resolved)) {
      case OLD_FILE_GONE:
        break;
      case OLD_FILE_STAYS:
        AppendLine(kept, capacity, keptLength, 'f', resolved, strlen(resolved));
        break;
      case OLD_FILE_ABANDONED:
        return ERROR_SHARING_VIOLATION;
    }
  }
  return 0;
}

ResultCode PrepareInstallFolder(struct RunState* run) {
  SetWaitCursor();
  // Lines of this preparation must not go into a log an earlier attempt left open.
  CloseInstallLog(run->log);
  // An empty folder (an unattended run given /Path "") names no folder: joined names would
  // be relative and the product and its log would land in the current directory.
  if (run->installFolder[0] == '\0') return ERROR_INVALID_NAME;
  char logPath[PATH_CAPACITY];
  if (!JoinPath(logPath, run->installFolder, INSTALL_LOG_NAME)) return ERROR_INVALID_NAME;
  ResultCode result = CreateFolderTree(run, run->installFolder);
  if (result != 0) return result;

  char* kept = NULL;
  size_t keptLength = 0;
  DWORD oldSize = 0;
  char* oldLog = ReadWholeLog(logPath, OLD_LOG_LIMIT, &oldSize);
  int carriedOver = 0;
  if (oldLog != NULL) {
    kept = (char*)malloc((size_t)oldSize * 2 + 2);
    if (kept != NULL) {
      result = ClearOldInstallation(run, oldLog, oldSize, kept, &keptLength);
      carriedOver = 1;
    }
    free(oldLog);
  }
  // The user stopped: the old log stays as it was; it still lists every file left.
  if (result != 0) {
    free(kept);
    return result;
  }

  DWORD created = CreateInstallLog(run->log, logPath);
  if (created != 0) {
    result = created == ERROR_ACCESS_DENIED ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME;
  } else if (carriedOver) {
    if (keptLength > 0 && !AppendToInstallLog(run->log, kept, (DWORD)keptLength))
      result = ERROR_ACCESS_DENIED;
  } else {
    LogFolder(run, run->installFolder);
  }
  free(kept);
  if (result != 0) CloseInstallLog(run->log);
  return result;
}
