// A run at its start, and its result.
#include <gtest/gtest.h>

#include "common/common.h"
#include "support/world_fixture.h"

namespace {

class RunStateTest : public WorldTest {};

TEST_F(RunStateTest, StartsEmptyWithNothingLentAndAllUsersOnTheNtFamily) {
  RunState run;
  // Filling with 0x5A bytes first means each field checked below must be written by InitRunState,
  // not zero by chance.
  memset(&run, 0x5A, sizeof run);
  InitRunState(&run, GetModuleHandleA(NULL));
  EXPECT_EQ(GetModuleHandleA(NULL), run.instance);
  EXPECT_EQ(1, run.options.allUsers);
  EXPECT_EQ(0, run.options.unattended);
  EXPECT_EQ(0, run.options.silent);
  EXPECT_EQ(nullptr, run.options.folderOption);
  EXPECT_EQ(0u, run.resultCode);
  EXPECT_STREQ("", run.installFolder);
  EXPECT_EQ(nullptr, run.mainWindow);
  EXPECT_EQ(nullptr, run.log);
  EXPECT_EQ(nullptr, run.package);
  EXPECT_EQ(nullptr, run.guard);
  EXPECT_EQ(0, run.installing);
}

TEST_F(RunStateTest, NoAllUsersFoldersOnTheWindows95Family) {
  RunState run;
  world::SetWindows95Family(true);
  InitRunState(&run, NULL);
  EXPECT_EQ(0, run.options.allUsers);
  world::SetWindows95Family(false);
  // Reusing the same run shows that InitRunState sets allUsers afresh rather than keeping the 0
  // from the call before.
  InitRunState(&run, NULL);
  EXPECT_EQ(1, run.options.allUsers);
}

TEST_F(RunStateTest, TheFirstFailureStaysUnlessOneSupersedesIt) {
  RunState run;
  InitRunState(&run, NULL);
  // KeepFirstResult records only when nothing is recorded: ERROR_ACCESS_DENIED stays over
  // ERROR_INVALID_NAME, SetResult overwrites it, and once SetResult(0) clears it the next
  // KeepFirstResult takes hold again.
  KeepFirstResult(&run, ERROR_ACCESS_DENIED);
  KeepFirstResult(&run, ERROR_INVALID_NAME);
  EXPECT_EQ((ResultCode)ERROR_ACCESS_DENIED, run.resultCode);
  SetResult(&run, ERROR_CANCELLED);
  EXPECT_EQ((ResultCode)ERROR_CANCELLED, run.resultCode);
  SetResult(&run, 0);
  KeepFirstResult(&run, ERROR_INVALID_NAME);
  EXPECT_EQ((ResultCode)ERROR_INVALID_NAME, run.resultCode);
}

}  // namespace
