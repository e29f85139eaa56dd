// A world and a setup run as the entry makes one, for tests that call one step of the
// program: no options, no folder, the in-use guard and a closed install log lent to it.
#ifndef VELMORA_TESTS_SUPPORT_RUN_FIXTURE_H
#define VELMORA_TESTS_SUPPORT_RUN_FIXTURE_H

#include "common/common.h"
#include "installlog/install_log.h"
#include "instances/guard.h"
#include "support/world_fixture.h"

class RunTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    InitRunState(&run, GetModuleHandleA(NULL));
    InitInstanceGuard(&guard, run.instance);
    // A test may set up again within itself: a log it left open is closed first.
    CloseInstallLog(&log);
    InitInstallLog(&log);
    run.guard = &guard;
    run.log = &log;
  }
  void TearDown() override { CloseInstallLog(&log); }

  void SetInstallFolder(const std::string& folder) {
    lstrcpynA(run.installFolder, folder.c_str(), PATH_CAPACITY);
  }
  // Opens `path` as the run's install log, empty, as folder preparation would.
  void OpenLog(const char* path) {
    const std::string temporary = std::string(path) + ".new";
    ASSERT_EQ(ReplaceInstallLog(&log, path, temporary.c_str(), "", 0), 0u) << path;
  }

  static InstallLog ClosedLog() {
    InstallLog closed;
    InitInstallLog(&closed);
    return closed;
  }

  RunState run;
  InUseGuard guard;
  InstallLog log = ClosedLog();
};

#endif
