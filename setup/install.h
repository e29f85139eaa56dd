// The install sequence behind the Install command.
#ifndef VELMORA_SETUP_INSTALL_H
#define VELMORA_SETUP_INSTALL_H

#include "common/common.h"

// Remembers the folder, prepares it, writes the files and finishes. The sequence owns the
// install log and the package: it lends them to run while it runs and closes both before
// returning. 1 when the product was installed and the shortcuts placed, else 0.
int RunInstall(struct RunState* run);
// Prepares the install folder, offering the documents folder when access is denied.
// 1 when the folder is ready and the log open; 0 after the user was told (or not, silently).
int PrepareWithFallback(struct RunState* run);
// Registers the product, starts it, places the shortcuts and tells the user. Destroys
// progressWindow. 1 when every shortcut was placed.
int FinishInstall(struct RunState* run, int desktop, HWND progressWindow);

#endif
