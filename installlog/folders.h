// Creating folders and clearing out a previous installation.
#ifndef VELMORA_INSTALLLOG_FOLDERS_H
#define VELMORA_INSTALLLOG_FOLDERS_H

#include "common/common.h"

// Creates every missing folder along path, logging each one created in the run's log.
// 0, ERROR_ACCESS_DENIED or ERROR_INVALID_NAME.
ResultCode CreateFolderTree(struct RunState* run, const char* path);
// Creates run->installFolder, removes the files an old log there lists, keeps its folder
// lines (and the lines of files that could not be removed) and creates the new log in
// run->log (which must be lent). 0 with the log open; otherwise the log is closed and the
// result is ERROR_ACCESS_DENIED or ERROR_INVALID_NAME (the folder or its log cannot be made),
// or ERROR_SHARING_VIOLATION when the user stopped the installation in the in-use dialog.
ResultCode PrepareInstallFolder(struct RunState* run);

// Resolves "." and ".." parts of path lexically into resolved (PATH_CAPACITY bytes) and
// returns 1 when the result lies strictly inside folder (also resolved); 0 for anything
// else, including paths that are not absolute drive or network paths. Used to keep an
// untrusted old log from naming files outside the install folder.
int PathInsideFolder(const char* path, const char* folder, char* resolved);

#endif
