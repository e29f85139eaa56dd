// The install log "Uninstall.cfg": one line per folder created ("d") and file placed ("f").
#ifndef VELMORA_INSTALLLOG_INSTALL_LOG_H
#define VELMORA_INSTALLLOG_INSTALL_LOG_H

#include "common/common.h"
#include "installlog/log_reader.h"

#define INSTALL_LOG_NAME "Uninstall.cfg"
// The new log is written in full under this name, then moved over the old one.
#define INSTALL_LOG_TEMPORARY_NAME "Uninstall.tmp"

// The shortcut paths a run may place: a Programs and a desktop link, for all users and for
// the current user.
enum { INSTALL_LOG_SHORTCUT_PLACES = 4 };

// The log a run writes. Only these functions open, write and close its file.
struct InstallLog {
  HANDLE file;  // INVALID_HANDLE_VALUE while closed
  DWORD length; // bytes of whole lines in the file
  // The shortcut paths this run may place, and whether the log already names each one (an
  // old log's line, kept because that shortcut is still on disk).
  char shortcutPaths[INSTALL_LOG_SHORTCUT_PLACES][PATH_CAPACITY];
  int shortcutNamed[INSTALL_LOG_SHORTCUT_PLACES];
  int shortcutCount;
};

// A closed log that expects no shortcut.
void InitInstallLog(struct InstallLog* log);
// Adds path (at most PATH_MAX_LENGTH characters) to the shortcuts this run may place;
// nothing when all places are taken or it is there already.
void ExpectShortcut(struct InstallLog* log, const char* path);
// The index of path among the expected shortcuts (compared case-insensitively), or -1.
int FindExpectedShortcut(const struct InstallLog* log, const char* path);
// 1 while the log's file is open.
int InstallLogIsOpen(const struct InstallLog* log);
// Makes `count` bytes the whole log at logPath without ever truncating the old one in place:
// they are written in full under temporaryPath, flushed, and moved over logPath in one step;
// the log is then open for appending. 0, or the failing step's code (ERROR_WRITE_FAULT for a
// write or flush that failed) with the log closed, the old log as it was and no temporary
// file left when the move did not happen (where one-step moves are missing and the old log
// was deleted before the move failed, the complete new log stays under the temporary name).
DWORD ReplaceInstallLog(struct InstallLog* log, const char* logPath, const char* temporaryPath,
                        const void* firstPart, DWORD count);
// Asks the system to write what the log holds through to the disk. 1 when done, or when the
// log is closed.
int FlushInstallLog(struct InstallLog* log);
// Writes kind, path and CR LF in one write. 1 when written, or when the log is closed (a run
// writes no lines before its log exists); 0 for a short write, or a path longer than
// PATH_MAX_LENGTH, which never reaches the log in part.
int AppendLogLine(struct InstallLog* log, char kind, const char* path);
// Closes the file if open; the log can be created again.
void CloseInstallLog(struct InstallLog* log);

// The run's "d" and "f" lines, written to run->log (nothing when the run has none open). 1
// when written (or no log is open); 0 when the line did not reach the log in full, which also
// sets the run's result to ERROR_WRITE_FAULT.
int LogFolder(struct RunState* run, const char* path);
int LogFile(struct RunState* run, const char* path);
// A shortcut's "f" line, unless the log already names that shortcut.
int LogShortcut(struct RunState* run, const char* path);

#endif
