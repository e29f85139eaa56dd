// Shortcuts and the folder picker.
#ifndef VELMORA_SYSTEM_SHORTCUTS_H
#define VELMORA_SYSTEM_SHORTCUTS_H

#include "common/common.h"

enum ShortcutPlace { SHORTCUT_PROGRAMS, SHORTCUT_DESKTOP };

// The full path of linkName in the Programs folder or on the desktop, all users' or the
// current user's, in out (PATH_CAPACITY bytes). 0 with out empty when that folder is missing
// or the path does not fit.
int ShortcutPath(enum ShortcutPlace where, int allUsers, const char* linkName, char* out);
// Places linkName in the Programs folder or on the desktop, all-users first when
// run->options.allUsers is set (falling back to the user's folder for the rest of the run).
// Logs each path tried in the run's log before creating it, unless the log names that
// shortcut already. 1 when placed.
int PlaceShortcut(struct RunState* run, enum ShortcutPlace where, const char* linkName,
                  const char* target);
// Writes a shell link at linkPath pointing to target. 1 on success.
int CreateShellLink(const char* linkPath, const char* target);
// Lets the user pick a folder; 1 and folder (PATH_CAPACITY bytes) replaced when a
// file-system folder was chosen, else 0 with folder unchanged.
int BrowseForFolder(const char* title, char* folder);

#endif
