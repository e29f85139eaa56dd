// The install log "Uninstall.cfg": one line per folder created ("d") and file placed ("f").
#ifndef VELMORA_INSTALLLOG_INSTALL_LOG_H
#define VELMORA_INSTALLLOG_INSTALL_LOG_H

#include "installlog/log_reader.h"

#define INSTALL_LOG_NAME "Uninstall.cfg"

// Appends kind, path and CR LF to the open log in one write; nothing without an open log.
// A short write sets runState.resultCode to ERROR_WRITE_FAULT.
void WriteLogLine(char kind, const char* path);
void LogFolder(const char* path);
void LogFile(const char* path);

#endif
