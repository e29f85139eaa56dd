// Shell links, where PlaceShortcut puts them and what it logs, and the folder picker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "support/run_fixture.h"
#include "system/shortcuts.h"

namespace {

// The log is opened at this path in SetUp and read back by LogText.
const char kLogPath[] = "C:\\Install.cfg";
const char kTarget[] = "C:\\Apps\\Velmora\\Velmora.exe";

// Each test opens a log first, after COM is initialised for the link object.
class Shortcuts : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    CoInitialize(NULL);
    OpenLog(kLogPath);
  }
  void CloseLog() { CloseInstallLog(&log); }
  // The log is closed before its file is read, so a test calls this once, at its end.
  std::string LogText() {
    CloseLog();
    return world::FileBytes(kLogPath);
  }
  // Where a shortcut named Velmora.lnk would lie in the given special folder.
  static std::string Link(int csidl) { return world::SpecialFolder(csidl) + "\\Velmora.lnk"; }
};

// ---- the link file -----------------------------------------------------------------------

struct LinkCase {
  const char* name;
  const char* target;
  const char* workingFolder;
};

class ShellLinkFile : public Shortcuts, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ShellLinkFile, PointsAtTheProgramFromItsOwnFolder) {
  const LinkCase& c = GetParam();
  // CreateShellLink reports 1 on success and 0 on failure.
  ASSERT_EQ(1, CreateShellLink("D:\\Velmora.lnk", c.target));
  world::ShellLinkInfo link = world::ReadShellLink("D:\\Velmora.lnk");
  ASSERT_TRUE(link.valid);
  EXPECT_EQ(c.target, link.target);
  // The working folder is the target's folder. For a target in a drive root it keeps its
  // backslash, as "C:\".
  EXPECT_EQ(c.workingFolder, link.workingFolder);
  EXPECT_EQ("Powerful graphical editor capable to create the most complex family tree",
            link.description);
  EXPECT_EQ("", link.arguments);
  // The link object has been released once the call returns.
  EXPECT_EQ(0, world::ShellLinkObjectsAlive());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ShellLinkFile,
    ::testing::Values(LinkCase{"InSubFolder", kTarget, "C:\\Apps\\Velmora"},
                      LinkCase{"InDriveRoot", "C:\\Velmora.exe", "C:\\"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

struct LinkFailureCase {
  const char* name;
  // When NULL, nothing is faulted, and the failure comes from the link's folder being denied or
  // missing.
  const char* function;  // faulted call, or NULL
  const char* linkPath;
};

class ShellLinkFailure : public Shortcuts, public ::testing::WithParamInterface<LinkFailureCase> {};

TEST_P(ShellLinkFailure, ReportsZeroLeavesNoFileAndReleasesTheObject) {
  const LinkFailureCase& c = GetParam();
  // Denied in every case, but only the FolderDenied link path lies inside it.
  world::DenyFolder("D:\\Denied");
  if (c.function) {
    world::Fault fault;
    fault.function = c.function;
    fault.error = ERROR_ACCESS_DENIED;
    world::AddFault(fault);
  }
  EXPECT_EQ(0, CreateShellLink(c.linkPath, kTarget));
  EXPECT_FALSE(world::FileExists(c.linkPath));
  // Even a failed creation must release any link object it made.
  EXPECT_EQ(0, world::ShellLinkObjectsAlive());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ShellLinkFailure,
    ::testing::Values(LinkFailureCase{"NoLinkObject", "CoCreateInstance", "D:\\Velmora.lnk"},
                      LinkFailureCase{"FolderDenied", NULL, "D:\\Denied\\Velmora.lnk"},
                      LinkFailureCase{"FolderMissing", NULL, "D:\\Missing\\Velmora.lnk"}),
    [](const ::testing::TestParamInfo<LinkFailureCase>& info) { return std::string(info.param.name); });

// ---- where PlaceShortcut puts the link ------------------------------------------------------------

struct PlaceCase {
  const char* name;
  ShortcutPlace where;
  // The allUsers option before the call.
  int allUsers;
  std::vector<int> denied;   // special folders the user may not write
  int missing;               // special folder made missing, or -1
  int placed;
  int placedIn;              // special folder holding the link, or -1
  std::vector<int> logged;   // special folders whose link path was logged, in order
  // The allUsers option the call must leave.
  int allUsersAfter;
};

class Place : public Shortcuts, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Place, PutsTheLinkWhereItMayAndLogsEveryAttempt) {
  const PlaceCase& c = GetParam();
  for (int csidl : c.denied) world::DenyFolder(world::SpecialFolder(csidl));
  std::vector<std::string> expectedLog;
  for (int csidl : c.logged) expectedLog.push_back("f" + Link(csidl) + "\r\n");
  const int all[] = {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY,
                     CSIDL_DESKTOPDIRECTORY};
  std::vector<std::string> links;
  for (int csidl : all) links.push_back(Link(csidl));
  // An empty path stands for a special folder that does not exist.
  if (c.missing >= 0) world::SetSpecialFolder(c.missing, "");
  run.options.allUsers = c.allUsers;

  EXPECT_EQ(c.placed, PlaceShortcut(&run, c.where, "Velmora.lnk", kTarget));
  EXPECT_EQ(c.allUsersAfter, run.options.allUsers);
  for (size_t i = 0; i < links.size(); ++i) {
    // At most one of the four links may exist, the one in placedIn.
    bool expected = c.placedIn >= 0 && links[i] == Link(c.placedIn);
    EXPECT_EQ(expected, world::FileExists(links[i])) << links[i];
  }
  std::string joined;
  for (const std::string& line : expectedLog) joined += line;
  // Each attempted link path is logged as "f", the path, then CRLF, in the order tried, and
  // nothing else.
  EXPECT_EQ(joined, LogText());
}

// For example, AllUsersDeniedFallsBack tries the common Programs folder, logs it, falls back to
// the user's own, logs that, places the link there and clears allUsers. UsersDeniedIsFinal tries
// only the user's folder. A missing common folder logs nothing and keeps allUsers at 1.
INSTANTIATE_TEST_SUITE_P(
    Folders, Place,
    ::testing::Values(
        PlaceCase{"AllUsersPrograms", SHORTCUT_PROGRAMS, 1, {}, -1, 1, CSIDL_COMMON_PROGRAMS,
                  {CSIDL_COMMON_PROGRAMS}, 1},
        PlaceCase{"AllUsersDesktop", SHORTCUT_DESKTOP, 1, {}, -1, 1, CSIDL_COMMON_DESKTOPDIRECTORY,
                  {CSIDL_COMMON_DESKTOPDIRECTORY}, 1},
        PlaceCase{"UsersPrograms", SHORTCUT_PROGRAMS, 0, {}, -1, 1, CSIDL_PROGRAMS,
                  {CSIDL_PROGRAMS}, 0},
        PlaceCase{"AllUsersDeniedFallsBack", SHORTCUT_PROGRAMS, 1, {CSIDL_COMMON_PROGRAMS}, -1, 1,
                  CSIDL_PROGRAMS, {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}, 0},
        PlaceCase{"DesktopDeniedFallsBack", SHORTCUT_DESKTOP, 1, {CSIDL_COMMON_DESKTOPDIRECTORY},
                  -1, 1, CSIDL_DESKTOPDIRECTORY,
                  {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}, 0},
        PlaceCase{"BothDenied", SHORTCUT_PROGRAMS, 1, {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}, -1,
                  0, -1, {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}, 0},
        PlaceCase{"UsersDeniedIsFinal", SHORTCUT_PROGRAMS, 0, {CSIDL_PROGRAMS}, -1, 0, -1,
                  {CSIDL_PROGRAMS}, 0},
        PlaceCase{"AllUsersFolderMissing", SHORTCUT_PROGRAMS, 1, {}, CSIDL_COMMON_PROGRAMS, 0, -1,
                  {}, 1}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// "D:\" plus 250 characters plus "\Velmora.lnk" makes 265 characters, beyond MAX_PATH's 260, so no
// attempt is made and nothing is logged.
TEST_F(Shortcuts, LinkPathTooLongIsAFailedAttemptWithoutALogLine) {
  std::string deep = "D:\\" + std::string(250, 'p');
  world::MakeFolder(deep);
  world::SetSpecialFolder(CSIDL_PROGRAMS, deep);
  run.options.allUsers = 0;
  EXPECT_EQ(0, PlaceShortcut(&run, SHORTCUT_PROGRAMS, "Velmora.lnk", kTarget));
  EXPECT_EQ("", LogText());
}

// ---- the folder picker ---------------------------------------------------------------------

struct PickerCase {
  const char* name;
  void (*act)();
  int chosen;
  const char* folderAfter;
};

class Picker : public Shortcuts, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(Picker, CopiesOnlyAFileSystemFolder) {
  const PickerCase& c = GetParam();
  world::MakeFolder("D:\\Trees");
  c.act();
  // The buffer starts with the current choice; BrowseForFolder must leave it unchanged unless a
  // file-system folder is chosen.
  char folder[PATH_CAPACITY] = "C:\\Program Files\\Velmora";
  EXPECT_EQ(c.chosen, BrowseForFolder("Please select the folder you want to install Velmora", folder));
  EXPECT_STREQ(c.folderAfter, folder);
  // The scripted answer was consumed by a shown picker.
  EXPECT_EQ(0u, world::PendingActions());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Picker,
    ::testing::Values(PickerCase{"Chosen", [] { world::PickFolder("D:\\Trees"); }, 1, "D:\\Trees"},
                      PickerCase{"Cancelled", [] { world::CancelPicker(); }, 0,
                                 "C:\\Program Files\\Velmora"},
                      PickerCase{"VirtualFolder", [] { world::PickVirtualFolder(); }, 0,
                                 "C:\\Program Files\\Velmora"}),
    [](const ::testing::TestParamInfo<PickerCase>& info) { return std::string(info.param.name); });

// The fault sets no error code; the desktop's location alone is made to fail.
TEST_F(Shortcuts, PickerWithoutTheDesktopIsNotShown) {
  world::Fault fault;
  fault.function = "SHGetSpecialFolderLocation";
  world::AddFault(fault);
  world::PickFolder("D:\\Trees");
  char folder[PATH_CAPACITY] = "C:\\Before";
  EXPECT_EQ(0, BrowseForFolder("Please select the folder you want to install Velmora", folder));
  EXPECT_STREQ("C:\\Before", folder);
  // The scripted pick is still pending, which shows that the picker was never shown.
  EXPECT_EQ(1u, world::PendingActions());
}

}  // namespace
