// One run at a time (see single_run.h).
#include "setup/single_run.h"

// The Global\ namespace came with Windows 2000; the 95 family and NT 4 take the name without
// it, where it is machine-wide anyway (one session).
static const char* MutexNameForThisSystem(void) {
  DWORD version = GetVersion();
  int windows95Family = (version & 0x80000000u) != 0;
  DWORD major = version & 0xFF;
  const char* name = SINGLE_RUN_MUTEX_NAME;
  if (windows95Family || major < 5) name += sizeof "Global\\" - 1;
  return name;
}

int BeginSingleRun(struct SingleRun* run) {
  run->mutex = NULL;
  run->owned = 0;
  // Opened without ownership, then taken with a wait that does not block: the outcome is
  // the wait's, whether this run made the mutex or another run's handle kept it.
  HANDLE mutex = CreateMutexA(NULL, FALSE, MutexNameForThisSystem());
  if (mutex == NULL) {
    // Another user's run made it and its security keeps this user out.
    return GetLastError() == ERROR_ACCESS_DENIED ? SINGLE_RUN_UNDER_WAY : SINGLE_RUN_UNGUARDED;
  }
  run->mutex = mutex;
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    // An abandoned mutex was left by a run that was killed: nothing runs any more.
    run->owned = 1;
    return SINGLE_RUN_TAKEN;
  }
  return waited == WAIT_TIMEOUT ? SINGLE_RUN_UNDER_WAY : SINGLE_RUN_UNGUARDED;
}

void EndSingleRun(struct SingleRun* run) {
  if (run->owned) ReleaseMutex(run->mutex);
  if (run->mutex != NULL) CloseHandle(run->mutex);
  run->mutex = NULL;
  run->owned = 0;
}
