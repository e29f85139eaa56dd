// One run at a time: a named mutex that every run of the setup, in any session and by any
// user, takes before it changes anything.
#ifndef VELMORA_SETUP_SINGLE_RUN_H
#define VELMORA_SETUP_SINGLE_RUN_H

#include "platform/win32.h"

// The mutex's name. Windows without the Global\ namespace (the 95 family, NT 4) get it
// without the prefix.
#define SINGLE_RUN_MUTEX_NAME "Global\\VelmoraSetup.Install"

enum SingleRunOutcome {
  SINGLE_RUN_TAKEN = 0,      // this run owns the mutex (also one a killed run abandoned)
  SINGLE_RUN_UNDER_WAY = 1,  // another run owns it, or another user's run holds it (access denied)
  SINGLE_RUN_UNGUARDED = 2   // the mutex could not be had for another reason: the run goes on
};

struct SingleRun {
  HANDLE mutex;  // NULL when nothing is held
  int owned;     // whether this run owns it (to be released at the end)
};

// Takes the one-run mutex without waiting. Returns a SingleRunOutcome; `run` is always set,
// and must be given to EndSingleRun whatever the outcome.
int BeginSingleRun(struct SingleRun* run);
// Releases and closes what BeginSingleRun took; safe to call once on any outcome.
void EndSingleRun(struct SingleRun* run);

#endif
