// Creating folders and clearing out a previous installation.
#ifndef VELMORA_INSTALLLOG_FOLDERS_H
#define VELMORA_INSTALLLOG_FOLDERS_H

#include "common/common.h"

// Creates every missing folder along path, logging each one created in the run's log.
// 0, ERROR_ACCESS_DENIED or ERROR_INVALID_NAME.
ResultCode CreateFolderTree(struct RunState* run, const char* path);
// Creates run->installFolder, removes the files an old log there lists and makes the new log
// in run->log (which must be lent): the old log's folder lines, the lines of files that could
// not be removed and of this product's shortcuts still on disk (or, without an old log, the
// folder's own line), written in full under a temporary name and moved over the old log in
// one step; the log is then open for the run's lines. 0 with the log open. Otherwise the log
// is closed and the result is ERROR_INVALID_NAME (not a full path, or the folder or its log
// cannot be made), ERROR_ACCESS_DENIED (no rights, or the new log written short),
// ERROR_SHARING_VIOLATION when the user stopped the installation in the in-use dialog, or the
// code that kept an old log from being read in full (it is left as it was, and nothing it
// lists is touched).
ResultCode PrepareInstallFolder(struct RunState* run);

// Resolves "." and ".." parts of path lexically into resolved (PATH_CAPACITY bytes) and
// returns 1 when the result lies strictly inside folder (also resolved); 0 for anything
// else, including paths that are not absolute drive or network paths. Used to keep an
// untrusted old log from naming files outside the install folder.
int PathInsideFolder(const char* path, const char* folder, char* resolved);
// The same question for paths that may spell the same place differently: both are made full
// with GetFullPathNameA and long with GetLongPathNameA (8.3 short names; where the system
// lacks it, short names stay) and compared as above; failing that, a parent folder of path
// that is the folder by identity (a mapped drive against its share) counts too. Only an
// absolute path that names something on disk can be inside; resolved gets its long form.
int ResolvedPathInsideFolder(const char* path, const char* folder, char* resolved);

#endif
