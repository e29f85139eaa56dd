// The install log writer.
#include "installlog/install_log.h"

#include <string.h>

// Kind letter, a path of at most PATH_MAX_LENGTH characters, CR LF.
enum { LOG_LINE_CAPACITY = 268 };

void InitInstallLog(struct InstallLog* log) {
  memset(log, 0, sizeof *log);
  log->file = INVALID_HANDLE_VALUE;
}

void ExpectShortcut(struct InstallLog* log, const char* path) {
  size_t length = strlen(path);
  if (length == 0 || length > PATH_MAX_LENGTH || FindExpectedShortcut(log, path) >= 0 ||
      log->shortcutCount >= INSTALL_LOG_SHORTCUT_PLACES)
    return;
  memcpy(log->shortcutPaths[log->shortcutCount], path, length + 1);
  log->shortcutNamed[log->shortcutCount] = 0;
  log->shortcutCount++;
}

int FindExpectedShortcut(const struct InstallLog* log, const char* path) {
  for (int i = 0; i < log->shortcutCount; i++)
    if (lstrcmpiA(log->shortcutPaths[i], path) == 0) return i;
  return -1;
}

int InstallLogIsOpen(const struct InstallLog* log) { return log->file != INVALID_HANDLE_VALUE; }

// Writes the first part as a file of its own at path and flushes it. 0 or the failing step's
// code; the file is closed either way.
static DWORD WriteFirstPart(const char* path, const void* bytes, DWORD count) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_INVALID_NAME;
  }
  DWORD result = 0;
  DWORD written = 0;
  if (count > 0 && (!WriteFile(file, bytes, count, &written, NULL) || written < count))
    result = ERROR_WRITE_FAULT;
  else if (!FlushFileBuffers(file))
    result = ERROR_WRITE_FAULT;
  if (!CloseHandle(file) && result == 0) result = ERROR_WRITE_FAULT;
  return result;
}

// Moves the written first part over the log in one step. The Windows 95 family has no
// MoveFileExA (it fails with ERROR_CALL_NOT_IMPLEMENTED): there the old log is deleted and
// the new one moved into its place, which a kill between the two steps would leave with the
// complete new log under the temporary name only. 0 or the system's code.
static DWORD MoveOverLog(const char* temporaryPath, const char* logPath) {
  if (MoveFileExA(temporaryPath, logPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  DWORD error = GetLastError();
  if (error != ERROR_CALL_NOT_IMPLEMENTED) return error != 0 ? error : ERROR_ACCESS_DENIED;
  if (!DeleteFileA(logPath) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return GetLastError() != 0 ? GetLastError() : ERROR_ACCESS_DENIED;
  if (MoveFileA(temporaryPath, logPath)) return 0;
  return GetLastError() != 0 ? GetLastError() : ERROR_ACCESS_DENIED;
}

DWORD ReplaceInstallLog(struct InstallLog* log, const char* logPath, const char* temporaryPath,
                        const void* firstPart, DWORD count) {
  CloseInstallLog(log);
  DWORD result = WriteFirstPart(temporaryPath, firstPart, count);
  if (result == 0) result = MoveOverLog(temporaryPath, logPath);
  if (result != 0) {
    // Without the old log (a fallback move failed after deleting it) the complete new one
    // stays under the temporary name, where the next run takes it from.
    if (GetFileAttributesA(logPath) != INVALID_FILE_ATTRIBUTES) DeleteFileA(temporaryPath);
    return result;
  }
  log->file = CreateFileA(logPath, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log->file == INVALID_HANDLE_VALUE) return GetLastError() != 0 ? GetLastError() : ERROR_ACCESS_DENIED;
  log->length = SetFilePointer(log->file, 0, NULL, FILE_END);
  if (log->length == INVALID_SET_FILE_POINTER) {
    DWORD error = GetLastError();
    CloseInstallLog(log);
    return error != 0 ? error : ERROR_WRITE_FAULT;
  }
  return 0;
}

int FlushInstallLog(struct InstallLog* log) {
  return log->file == INVALID_HANDLE_VALUE || FlushFileBuffers(log->file);
}

// Writes count bytes in one write. 1 when all were written; else 0, with what did reach the
// file cut off again, so that the log never ends in part of a line (whose text could name
// another place).
static int AppendToInstallLog(struct InstallLog* log, const void* bytes, DWORD count) {
  if (log->file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(log->file, bytes, count, &written, NULL);
  if (written >= count) {
    log->length += count;
    return 1;
  }
  if (written > 0 && SetFilePointer(log->file, (LONG)log->length, NULL, FILE_BEGIN) == log->length)
    SetEndOfFile(log->file);
  return 0;
}

// One unbuffered write per line, so the log on disk is complete up to the last action.
int AppendLogLine(struct InstallLog* log, char kind, const char* path) {
  if (log->file == INVALID_HANDLE_VALUE) return 1;
  int length = lstrlenA(path);
  if (length > PATH_MAX_LENGTH) return 0;
  char line[LOG_LINE_CAPACITY];
  line[0] = kind;
  memcpy(line + 1, path, (size_t)length);
  line[1 + length] = '\r';
  line[2 + length] = '\n';
  return AppendToInstallLog(log, line, (DWORD)length + 3);
}

void CloseInstallLog(struct InstallLog* log) {
  if (log->file != INVALID_HANDLE_VALUE) CloseHandle(log->file);
  log->file = INVALID_HANDLE_VALUE;
}

// A path too long to be a path of this program is counted as a write fault, like a short write.
static int LogLine(struct RunState* run, char kind, const char* path) {
  if (run->log == NULL || AppendLogLine(run->log, kind, path)) return 1;
  SetResult(run, ERROR_WRITE_FAULT);
  return 0;
}

int LogFolder(struct RunState* run, const char* path) { return LogLine(run, 'd', path); }

int LogFile(struct RunState* run, const char* path) { return LogLine(run, 'f', path); }

int LogShortcut(struct RunState* run, const char* path) {
  if (run->log != NULL) {
    int place = FindExpectedShortcut(run->log, path);
    if (place >= 0 && run->log->shortcutNamed[place]) return 1;
  }
  return LogFile(run, path);
}
