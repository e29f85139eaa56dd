// One run at a time: a run started while another holds the one-run mutex changes nothing and
// ends with 1618, telling a person (not a silent run) why; a mutex a killed run abandoned
// does not stop the next run; the mutex is given back when a run ends.
#include <gtest/gtest.h>

#include "whole_program/setup_run.h"

namespace {

const char kMutexName[] = "Global\\VelmoraSetup.Install";
const char kRunUnderWay[] =
    "Another installation of Velmora is already in progress. Please wait until it has finished, then run "
    "the setup again.";

DWORD StartRunUnderWay(const std::string& mutexName, bool anotherUser) {
  world::ProcessSpec holder;
  holder.image = "C:\\Users\\user\\Downloads\\VelmoraSetup.exe";
  holder.heldMutexes.push_back(mutexName);
  holder.anotherUser = anotherUser;
  return world::StartProcess(holder);
}

void Kill(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  ASSERT_NE(nullptr, process);
  EXPECT_TRUE(TerminateProcess(process, 1));
  CloseHandle(process);
}

struct UnderWayCase {
  const char* name;
  std::vector<std::string> options;
  bool anotherUser;  // the run under way is another user's: the mutex cannot even be opened
  bool told;         // a person is told why
};

class RunUnderWay : public SetupRun, public ::testing::WithParamInterface<UnderWayCase> {};

TEST_P(RunUnderWay, ChangesNothingAndEndsWith1618) {
  const UnderWayCase& c = GetParam();
  DWORD other = StartRunUnderWay(kMutexName, c.anotherUser);
  if (c.told) world::Answer(kRunUnderWay, IDOK);

  EXPECT_EQ(1618, Run(c.options)) << TranscriptText();
  EXPECT_EQ(c.told ? 1 : 0, Saw(std::string("message box \"") + VELMORA_CAPTION + "\" 0x30: \"" + kRunUnderWay))
      << TranscriptText();
  EXPECT_EQ(c.told ? 1 : 0, MessageBoxes()) << TranscriptText();
  EXPECT_EQ(0, Saw("window ")) << TranscriptText();
  EXPECT_EQ(0u, world::PendingActions());
  EXPECT_EQ((UINT)(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), world::ErrorMode());

  EXPECT_FALSE(world::FolderExists(DefaultFolder()));
  EXPECT_FALSE(world::FolderExists(DocumentsFolder()));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
  EXPECT_EQ("<absent>", VendorString("InstallPath"));
  EXPECT_FALSE(world::ReadValue(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString").present);
  EXPECT_FALSE(world::ReadValue(HKEY_CURRENT_USER, SETTINGS_KEY, "LicenseAgreement").present);
  EXPECT_TRUE(world::StartedCommands().empty());

  // The run kept no handle: once the run under way ends, the name is gone.
  EXPECT_TRUE(world::ProcessRunning(other));
  Kill(other);
  EXPECT_FALSE(world::MutexExists(kMutexName));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunUnderWay,
    ::testing::Values(UnderWayCase{"Silent", {"/USilent"}, false, false},
                      UnderWayCase{"Hidden", {"/Hidden"}, false, false},
                      UnderWayCase{"Interactive", {}, false, true},
                      UnderWayCase{"Unattended", {"/U"}, false, true},
                      UnderWayCase{"SilentAnotherUser", {"/USilent"}, true, false},
                      UnderWayCase{"InteractiveAnotherUser", {}, true, true}),
    [](const ::testing::TestParamInfo<UnderWayCase>& info) { return std::string(info.param.name); });

// A run that was killed leaves its mutex abandoned while another handle keeps it (here the
// test's, as a waiting run's would): the next run takes it and installs, and gives it back.
TEST_F(SetupRun, AMutexAKilledRunAbandonedCountsAsFree) {
  DWORD killed = StartRunUnderWay(kMutexName, false);
  HANDLE waiting = CreateMutexA(NULL, FALSE, kMutexName);
  ASSERT_NE(nullptr, waiting);
  Kill(killed);

  EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes(DefaultFolder() + "\\Velmora.exe"));
  EXPECT_EQ(DefaultFolder(), VendorString("InstallPath"));

  // Released: a wait takes it without finding it abandoned again; then, with the last handle
  // closed, the name is gone, so the run closed its own.
  EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(waiting, 0));
  EXPECT_TRUE(ReleaseMutex(waiting));
  EXPECT_TRUE(CloseHandle(waiting));
  EXPECT_FALSE(world::MutexExists(kMutexName));
}

// Each run gives the mutex back at its end, so that runs one after another all install.
TEST_F(SetupRun, RunsOneAfterAnotherEachTakeTheMutex) {
  EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
  EXPECT_FALSE(world::MutexExists(kMutexName));
  EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
  EXPECT_FALSE(world::MutexExists(kMutexName));
}

// Windows without the Global\ namespace take the name without it: a run under way there is
// seen by that name.
struct OlderWindowsCase {
  const char* name;
  bool windows95;
  DWORD version;
};

class OlderWindows : public SetupRun, public ::testing::WithParamInterface<OlderWindowsCase> {};

TEST_P(OlderWindows, SeeARunUnderWayByTheNameWithoutThePrefix) {
  const OlderWindowsCase& c = GetParam();
  if (c.windows95)
    world::SetWindows95Family(true);
  else
    world::SetVersion(c.version);
  StartRunUnderWay("VelmoraSetup.Install", false);
  EXPECT_EQ(1618, Run({"/USilent"})) << TranscriptText();
  EXPECT_FALSE(world::FolderExists(DefaultFolder()));
  EXPECT_EQ("<absent>", VendorString("InstallPath"));
}

INSTANTIATE_TEST_SUITE_P(Systems, OlderWindows,
                         ::testing::Values(OlderWindowsCase{"Windows98", true, 0},
                                           OlderWindowsCase{"WindowsNT4", false, 0x05650004}),
                         [](const ::testing::TestParamInfo<OlderWindowsCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
