// The main setup window (dialog 115).
#ifndef VELMORA_SETUP_MAIN_WINDOW_H
#define VELMORA_SETUP_MAIN_WINDOW_H

#include "common/common.h"

// The window's procedure; its creation parameter is the run it shows, which must outlive it.
INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Enables Install exactly when the run's folder is not empty and the agreement is accepted.
void UpdateInstallButton(const struct RunState* run);

#endif
