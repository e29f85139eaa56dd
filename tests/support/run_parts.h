// A run as the entry and the install sequence make one, with the in-use guard and a closed
// install log lent to it, for code outside GoogleTest (fuzz targets, benchmarks, sweeps)
// that calls one step of the program. The log is closed when the parts go.
#ifndef VELMORA_TESTS_SUPPORT_RUN_PARTS_H
#define VELMORA_TESTS_SUPPORT_RUN_PARTS_H

#include "common/common.h"
#include "installlog/install_log.h"
#include "instances/guard.h"

struct RunParts {
  explicit RunParts(const char* installFolder) {
    InitRunState(&run, GetModuleHandleA(NULL));
    InitInstanceGuard(&guard, run.instance);
    InitInstallLog(&log);
    run.guard = &guard;
    run.log = &log;
    lstrcpynA(run.installFolder, installFolder, PATH_CAPACITY);
  }
  ~RunParts() { CloseInstallLog(&log); }
  RunParts(const RunParts&) = delete;
  RunParts& operator=(const RunParts&) = delete;

  RunState run;
  InUseGuard guard;
  InstallLog log;
};

#endif
