// Creating the install folder tree and clearing out the installation an old log records.
#include "installlog/folders.h"

#include <stdlib.h>
#include <string.h>

#include "installlog/install_log.h"
#include "instances/guard.h"

// An old log larger than this is not a log this program wrote: it is not read.
enum { OLD_LOG_LIMIT = 0x3FFFFFFF };

// Makes one missing folder, named by the log before it exists, so that a run ended at any
// moment leaves no folder the log does not name. 0 when made; else 5 or the system's code.
// The log line may outlive a folder that could not be made: its readers pass over it.
static DWORD MakeLoggedFolder(struct RunState* run, const char* path) {
  // A folder whose line did not reach the log is not made.
  if (!LogFolder(run, path)) return ERROR_WRITE_FAULT;
  if (CreateDirectoryA(path, NULL)) return 0;
  DWORD error = GetLastError();
  return error != 0 ? error : ERROR_INVALID_NAME;
}

ResultCode CreateFolderTree(struct RunState* run, const char* path) {
  if (IsFolder(path)) return 0;
  size_t length = strlen(path);
  if (length <= 3) return 0;
  if (length > PATH_MAX_LENGTH) return ERROR_INVALID_NAME;
  char work[PATH_CAPACITY];
  memcpy(work, path, length + 1);
  // A trailing backslash names the same folder as the path without it.
  while (length > 3 && work[length - 1] == '\\') work[--length] = '\0';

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

  // Each folder along the path, the path itself last: those that exist are passed; below the
  // first one made, every folder is new and is made without asking.
  int making = 0;
  for (size_t at = start; at <= length; at++) {
    if (at < length && work[at] != '\\') continue;
    if (at > start && work[at - 1] == '\\') continue;  // an empty part
    char cut = work[at];
    work[at] = '\0';
    if (!making) {
      DWORD attributes = GetFileAttributesA(work);
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        work[at] = cut;
        // A file in the way: nothing can be made below it.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_INVALID_NAME;
        continue;
      }
      // Only a missing folder is made; a share or drive that is not there, or a name the
      // system refuses, gets no line and no attempt.
      DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED) return ERROR_ACCESS_DENIED;
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        work[at] = cut;
        return ERROR_INVALID_NAME;
      }
    }
    DWORD made = MakeLoggedFolder(run, work);
    work[at] = cut;
    if (made == ERROR_ACCESS_DENIED) return ERROR_ACCESS_DENIED;
    if (made == 0) {
      making = 1;
    } else if (made != ERROR_ALREADY_EXISTS) {
      return ERROR_INVALID_NAME;
    }
  }
  return IsFolder(path) ? 0 : ERROR_INVALID_NAME;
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

// The lines the new log starts with, grown as needed. A line that cannot be added (no
// memory) fails the preparation: a dropped line would orphan what it names.
struct KeptLines {
  char* bytes;
  size_t length;
  size_t capacity;
  int failed;
};

// Appends kind, text and CR LF; sets failed when there is no memory for it.
static void AppendLine(struct KeptLines* kept, char kind, const char* text, size_t textLength) {
  size_t needed = kept->length + textLength + 3;
  if (kept->failed) return;
  if (needed > kept->capacity) {
    size_t capacity = kept->capacity * 2 > needed ? kept->capacity * 2 : needed + 256;
    char* grown = (char*)realloc(kept->bytes, capacity);
    if (grown == NULL) {
      kept->failed = 1;
      return;
    }
    kept->bytes = grown;
    kept->capacity = capacity;
  }
  kept->bytes[kept->length++] = kind;
  memcpy(kept->bytes + kept->length, text, textLength);
  kept->length += textLength;
  kept->bytes[kept->length++] = '\r';
  kept->bytes[kept->length++] = '\n';
}

// An old log's shortcut line is kept while that shortcut is on disk, when it names one of the
// places this run may put its own (never any other link a log could name): the uninstaller
// must still find it, and this run does not log it again.
static void KeepShortcutLine(struct RunState* run, const char* listed, struct KeptLines* kept) {
  int place = FindExpectedShortcut(run->log, listed);
  if (place < 0 || run->log->shortcutNamed[place]) return;
  DWORD attributes = GetFileAttributesA(listed);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  const char* path = run->log->shortcutPaths[place];
  AppendLine(kept, 'f', path, strlen(path));
  run->log->shortcutNamed[place] = 1;
}

// Walks the old log: keeps its folder lines in their order, then removes the files it lists
// inside the install folder. A file that stays on disk keeps its line after the folder lines,
// so the uninstaller still finds it, and so does a shortcut of this product still on disk.
// Returns 0; ERROR_SHARING_VIOLATION when the user stopped the installation in the in-use
// dialog (then no later file is touched); ERROR_NOT_ENOUGH_MEMORY when the kept lines could
// not be held.
static ResultCode ClearOldInstallation(struct RunState* run, const char* text, DWORD size,
                                       struct KeptLines* kept) {
  unsigned position = 0;
  const char* line;
  unsigned length;
  while (NextLogLine(text, size, &position, &line, &length))
    if (line[0] == 'd') AppendLine(kept, 'd', line + 1, length - 1);

  position = 0;
  while (NextLogLine(text, size, &position, &line, &length)) {
    if (kept->failed) return ERROR_NOT_ENOUGH_MEMORY;
    if (line[0] != 'f') continue;
    const char* path = line + 1;
    size_t pathLength = length - 1;
    if (pathLength > PATH_MAX_LENGTH) continue;
    char listed[PATH_CAPACITY];
    memcpy(listed, path, pathLength);
    listed[pathLength] = '\0';
    if (IsShortcutLine(path, pathLength)) {
      KeepShortcutLine(run, listed, kept);
      continue;
    }
    // The log may have been edited by anyone who can write the install folder: only files
    // that lie inside it are removed or kept; any other line is dropped. A file named in
    // another spelling of the folder (a short name, a trailing dot) is inside too.
    char resolved[PATH_CAPACITY];
    if (!PathInsideFolder(listed, run->installFolder, resolved) &&
        !ResolvedPathInsideFolder(listed, run->installFolder, resolved))
      continue;
    switch (DeleteOldFile(run, resolved)) {
      case OLD_FILE_GONE:
        break;
      case OLD_FILE_STAYS:
        AppendLine(kept, 'f', resolved, strlen(resolved));
        break;
      case OLD_FILE_ABANDONED:
        return ERROR_SHARING_VIOLATION;
    }
  }
  return kept->failed ? ERROR_NOT_ENOUGH_MEMORY : 0;
}

ResultCode PrepareInstallFolder(struct RunState* run) {
  SetWaitCursor();
  // Lines of this preparation must not go into a log an earlier attempt left open, nor count
  // an earlier attempt's shortcut lines as written.
  CloseInstallLog(run->log);
  for (int i = 0; i < run->log->shortcutCount; i++) run->log->shortcutNamed[i] = 0;
  // A folder that is not a full path (empty, relative, "C:x", "\x") would be taken from the
  // current folder, which a deployment tool sets to anything.
  if (!IsAbsolutePath(run->installFolder)) return ERROR_INVALID_NAME;
  char logPath[PATH_CAPACITY];
  char temporaryPath[PATH_CAPACITY];
  if (!JoinPath(logPath, run->installFolder, INSTALL_LOG_NAME) ||
      !JoinPath(temporaryPath, run->installFolder, INSTALL_LOG_TEMPORARY_NAME))
    return ERROR_INVALID_NAME;
  ResultCode result = CreateFolderTree(run, run->installFolder);
  if (result != 0) return result;
  // What a killed run left under the temporary name: with the old log still there, a first
  // part that may be incomplete, removed; without it, the complete new log that a kill kept
  // from taking the old one's place (the old log goes only once it is written in full).
  if (GetFileAttributesA(logPath) == INVALID_FILE_ATTRIBUTES &&
      GetFileAttributesA(temporaryPath) != INVALID_FILE_ATTRIBUTES)
    MoveFileA(temporaryPath, logPath);
  DeleteFileA(temporaryPath);

  DWORD oldSize = 0;
  char* oldLog = ReadWholeLog(logPath, OLD_LOG_LIMIT, &oldSize);
  // An old log that is there but cannot be read stays as it was, and nothing it lists is
  // touched: writing a new one would lose every line of it.
  if (oldLog == NULL && !IsMissingLogError(GetLastError())) return GetLastError();

  struct KeptLines kept = {NULL, 0, 0, 0};
  if (oldLog != NULL) {
    result = ClearOldInstallation(run, oldLog, oldSize, &kept);
    free(oldLog);
  } else {
    AppendLine(&kept, 'd', run->installFolder, strlen(run->installFolder));
    if (kept.failed) result = ERROR_NOT_ENOUGH_MEMORY;
  }
  // The user stopped: the old log stays as it was; it still lists every file left.
  if (result != 0) {
    free(kept.bytes);
    return result;
  }

  DWORD replaced = ReplaceInstallLog(run->log, logPath, temporaryPath, kept.bytes, (DWORD)kept.length);
  free(kept.bytes);
  if (replaced == 0) return 0;
  return replaced == ERROR_ACCESS_DENIED || replaced == ERROR_WRITE_FAULT ? ERROR_ACCESS_DENIED
                                                                           : ERROR_INVALID_NAME;
}
