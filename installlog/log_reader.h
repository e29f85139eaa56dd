// Reading the install log "Uninstall.cfg", as every reader of the log does: the setup's own
// reinstall and the product's uninstaller. It needs nothing of the program but Win32, so any
// Windows program that reads the log compiles it as it is.
#ifndef VELMORA_INSTALLLOG_LOG_READER_H
#define VELMORA_INSTALLLOG_LOG_READER_H

#include "platform/win32.h"

// Reads the whole log at `path` into a new zero-terminated buffer (free it with free) and
// its length into *size. NULL when it cannot be had, with GetLastError telling why: the open's
// code (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when there is no log), ERROR_FILE_TOO_LARGE
// when it is larger than `limit` bytes, ERROR_NOT_ENOUGH_MEMORY, the read's code, or
// ERROR_READ_FAULT when it could not be read in full.
char* ReadWholeLog(const char* path, DWORD limit, DWORD* size);
// 1 when a ReadWholeLog error means there is no log at all, as opposed to one that is there
// but cannot be read.
int IsMissingLogError(DWORD error);

// Walks `text` (size bytes): a line ends at CR or LF, a zero byte ends the whole log, empty
// lines are skipped. Returns 1 with the next line's start and length (never 0), 0 at the
// end. *position starts at 0 and is advanced past the line.
int NextLogLine(const char* text, unsigned size, unsigned* position, const char** line,
                unsigned* length);

#endif
