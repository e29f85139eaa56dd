// A run's record at its start, and its result.
#include <string.h>

#include "common/common.h"

void InitRunState(struct RunState* run, HINSTANCE instance) {
  memset(run, 0, sizeof *run);
  run->instance = instance;
  // The top bit of GetVersion is set on the Windows 95 family, which has no all-users folders.
  run->options.allUsers = (GetVersion() & 0x80000000u) == 0 ? 1 : 0;
}

void KeepFirstResult(struct RunState* run, ResultCode code) {
  if (run->resultCode == 0) run->resultCode = code;
}

void SetResult(struct RunState* run, ResultCode code) { run->resultCode = code; }
