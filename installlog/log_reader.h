// Reading the install log "Uninstall.cfg", as every reader of the log does: the setup's own
// reinstall and the product's uninstaller. It needs nothing of the program but Win32, so any
// Windows program that reads the log compiles it as it is.
#ifndef VELMORA_INSTALLLOG_LOG_READER_H
#define VELMORA_INSTALLLOG_LOG_READER_H

#include "platform/win32.h"

// Reads the whole log at `path` into a new zero-terminated buffer (free it with free) and
// its length into *size; NULL when there is none, it is larger than `limit` bytes or it
// cannot be read in full.
char* ReadWholeLog(const char* path, DWORD limit, DWORD* size);

// Walks `text` (size bytes): a line ends at CR or LF, a zero byte ends the whole log, empty
// lines are skipped. Returns 1 with the next line's start and length (never 0), 0 at the
// end. *position starts at 0 and is advanced past the line.
int NextLogLine(const char* text, unsigned size, unsigned* position, const char** line,
                unsigned* length);

#endif
