// The install log "Uninstall.cfg": one line per folder created ("d") and file placed ("f").
#ifndef VELMORA_INSTALLLOG_INSTALL_LOG_H
#define VELMORA_INSTALLLOG_INSTALL_LOG_H

#include "common/common.h"
#include "installlog/log_reader.h"

#define INSTALL_LOG_NAME "Uninstall.cfg"
// The new log is written in full under this name, then moved over the old one.
#define INSTALL_LOG_TEMPORARY_NAME "Uninstall.cfg.new"

// The log a run writes. Only these functions open, write and close its file.
struct InstallLog {
  HANDLE file;  // INVALID_HANDLE_VALUE while closed
};

// A closed log.
void InitInstallLog(struct InstallLog* log);
// 1 while the log's file is open.
int InstallLogIsOpen(const struct InstallLog* log);
// Creates the log at path, empty, replacing any file there. 0, or the system's code with the
// log left closed.
DWORD CreateInstallLog(struct InstallLog* log, const char* path);
// Writes count bytes in one write. 1 when all were written.
int AppendToInstallLog(struct InstallLog* log, const void* bytes, DWORD count);
// Writes kind, path and CR LF in one write. 1 when written, or when the log is closed (a run
// writes no lines before its log exists); 0 for a short write, or a path longer than
// PATH_MAX_LENGTH, which never reaches the log in part.
int AppendLogLine(struct InstallLog* log, char kind, const char* path);
// Closes the file if open; the log can be created again.
void CloseInstallLog(struct InstallLog* log);

// The run's "d" and "f" lines, written to run->log (nothing when the run has none open). A
// line not written in full sets the run's result to ERROR_WRITE_FAULT.
void LogFolder(struct RunState* run, const char* path);
void LogFile(struct RunState* run, const char* path);

#endif
