// The install log writer.
#include "installlog/install_log.h"

#include <string.h>

// Kind letter, a path of at most PATH_MAX_LENGTH characters, CR LF.
enum { LOG_LINE_CAPACITY = 268 };

void InitInstallLog(struct InstallLog* log) { log->file = INVALID_HANDLE_VALUE; }

int InstallLogIsOpen(const struct InstallLog* log) { return log->file != INVALID_HANDLE_VALUE; }

DWORD CreateInstallLog(struct InstallLog* log, const char* path) {
  CloseInstallLog(log);
  log->file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log->file != INVALID_HANDLE_VALUE) return 0;
  DWORD error = GetLastError();
  return error != 0 ? error : ERROR_INVALID_NAME;
}

int AppendToInstallLog(struct InstallLog* log, const void* bytes, DWORD count) {
  if (log->file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(log->file, bytes, count, &written, NULL);
  return written >= count;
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
static void LogLine(struct RunState* run, char kind, const char* path) {
  if (run->log != NULL && !AppendLogLine(run->log, kind, path)) SetResult(run, ERROR_WRITE_FAULT);
}

void LogFolder(struct RunState* run, const char* path) { LogLine(run, 'd', path); }

void LogFile(struct RunState* run, const char* path) { LogLine(run, 'f', path); }
