// The model's processes part: other programs on the simulated machine (their windows, the
// files they hold, how they end) and the module loader. It depends on the core and the ui
// (foreign windows, the clock, the transcript); the core reaches it only through the hooks
// below, which world.cpp installs.
#ifndef VELMORA_PLATFORM_HOST_PROCESSES_PROCESSES_H
#define VELMORA_PLATFORM_HOST_PROCESSES_PROCESSES_H

#include <string>
#include <vector>

#include "platform/host/core/core.h"
#include "platform/host/world.h"
#include "platform/host/ui/ui.h"

namespace world {
namespace internal {

// True when a running simulated process holds the file (by CanonicalKey) open.
bool HeldByProcess(const std::string& canonicalKey);
bool HeldSharingDelete(const std::string& canonicalKey);
// True while a running simulated process has the file (by CanonicalKey) as its image.
bool IsRunningImage(const std::string& canonicalKey);
// True when `handle` was a process's or a mutex's handle, now closed.
bool CloseProcessHandle(HANDLE handle);

// Named mutexes (mutexes.cpp). A simulated process with a handle to each name, owning those
// no one owns yet; another user's process makes them refuse the program (ERROR_ACCESS_DENIED).
void HoldMutexes(DWORD processId, const std::vector<std::string>& names, bool anotherUser);
// The process ended: the mutexes it owned are abandoned, its handles closed.
void AbandonMutexesOf(DWORD processId);
// True when `handle` was one of the program's mutex handles, now closed.
bool CloseMutexHandle(HANDLE handle);

// psapi's GetModuleFileNameExA: the image path of the process behind `process` (opened with
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) for `module` NULL. Returns the characters
// copied (truncated to size - 1 and terminated), 0 on failure with the last error set.
DWORD WINAPI ProcessImageName(HANDLE process, HMODULE module, LPSTR fileName, DWORD size);

}  // namespace internal

namespace processes {

// What the core asks of this part: files held by programs, running images, process handles.
core::ProcessHooks Hooks();

// Each file's state, emptied for a new world (world.cpp calls them in order).
void ResetProcesses();  // every process ends without a trace; earlier close events do nothing
void ResetModules();    // nothing loaded, psapi available, no DLL search restriction
void ResetMutexes();    // no mutexes, error mode 0

}  // namespace processes
}  // namespace world

#endif
