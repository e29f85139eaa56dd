// Reading the install log "Uninstall.cfg": the line rules every reader of the log shares,
// the setup's own reinstall and the product's uninstaller. Plain C, no Win32, so that any
// program that reads the log compiles it as it is.
#ifndef VELMORA_INSTALLLOG_LOG_READER_H
#define VELMORA_INSTALLLOG_LOG_READER_H

// Walks `text` (size bytes): a line ends at CR or LF, a zero byte ends the whole log, empty
// lines are skipped. Returns 1 with the next line's start and length (never 0), 0 at the
// end. *position starts at 0 and is advanced past the line.
int NextLogLine(const char* text, unsigned size, unsigned* position, const char** line,
                unsigned* length);

#endif
