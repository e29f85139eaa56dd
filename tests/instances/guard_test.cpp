// The running-instance guard: which programs it recognises, how it asks them to close,
// the in-use dialog, psapi, and the bound on retries while nothing matching is found.
#include <algorithm>
#include <string>
#include <vector>

#include "common/common.h"
#include "instances/guard.h"
#include "resources/resource.h"
#include "support/world_fixture.h"

namespace {

// Matching is by the full image path with letter case ignored, so a program with the same file
// name in another folder does not count.
const char kTarget[] = "C:\\Program Files\\Velmora\\Velmora.exe";
// The world matches a scripted reply to a message box by this exact text, so `world::Answer` only
// takes effect if the guard asks in these words.
const char kTerminateQuestion[] =
    "This action will terminate Velmora without saving your work!  We recommend to switch to "
    "Velmora, save your work, and quit Velmora normally.\n\nAre you sure you want to terminate "
    "Velmora.exe?";

// Builds a window whose process ends the given number of ms after it receives WM_CLOSE or
// IDCANCEL, with -1 meaning it never ends on that message; for example, Window(200) ends inside
// the 250 ms pause, while Window(-1) keeps running until it is terminated.
world::ProcessWindow Window(int closesOnCloseAfterMs, int closesOnCancelAfterMs = -1) {
  world::ProcessWindow window;
  window.title = "Velmora - family.vlm";
  window.closesOnCloseAfterMs = closesOnCloseAfterMs;
  window.closesOnCancelAfterMs = closesOnCancelAfterMs;
  return window;
}

// Returns the process id that the tests later pass to ProcessRunning and compare with
// FindRunningInstance.
DWORD Start(const std::string& image, std::vector<world::ProcessWindow> windows) {
  world::ProcessSpec programSpec;
  programSpec.image = image;
  programSpec.windows = windows;
  return world::StartProcess(programSpec);
}

// Transcript lines that mention `text`.
int Mentions(const std::string& text) {
  // Matches by substring and counts the lines, so a test can tell one closing of the dialog from
  // two.
  const std::vector<std::string>& lines = world::Transcript();
  return (int)std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Any transcript line showing window 116 counts, and the transcript covers the whole test unless
// it is cleared.
bool InUseDialogShown() { return Mentions("window 116 shown") > 0; }

}  // namespace

class GuardTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The guard is initialised after the world is set up; it holds the target and the run of
    // pauses between calls, so the case loop below initialises it again for each case.
    InitInstanceGuard(&guard, GetModuleHandleA(NULL));
  }
  InUseGuard guard;
};

// A process at D:\Old\Velmora.exe only shares the file name, so the call takes one plain pause,
// shows no dialog, and leaves that process alone.
TEST_F(GuardTest, SameNameFromAnotherFolderIsNotTouched) {
  DWORD other = Start("D:\\Old\\Velmora.exe", {Window(0, 0)});
  DWORD before = world::Now();
  // A result of 1 asks the caller to try the file again, and a result of 0 gives up.
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  // Exactly 250 ms of world time means one pause with no dialog ticks after it.
  EXPECT_EQ(world::Now() - before, 250u);
  EXPECT_TRUE(world::ProcessRunning(other));
  EXPECT_FALSE(InUseDialogShown());
}

TEST_F(GuardTest, ProgramThatClosesWithinThePauseNeedsNoDialog) {
  struct Case {
    const char* what;
    const char* image;
    std::vector<world::ProcessWindow> windows;
  } cases[] = {
      {"WM_CLOSE", kTarget, {Window(200)}},
      {"letter case differs", "c:\\PROGRAM FILES\\velmora\\VELMORA.EXE", {Window(200)}},
      {"IDCANCEL only", kTarget, {Window(-1, 100)}},
      {"every window of the process is asked", kTarget, {Window(50), Window(50), Window(50)}},
      {"invisible window", kTarget, {[] { auto w = Window(10); w.visible = false; return w; }()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The world is not recreated between cases, so the guard and the transcript are reset here;
    // earlier cases' processes have already ended.
    InitInstanceGuard(&guard, GetModuleHandleA(NULL));
    world::ClearTranscript();
    DWORD id = Start(c.image, c.windows);
    DWORD before = world::Now();
    EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
    // Each case's close delay is at most 200 ms, so everything ends within the single 250 ms
    // pause; in the three-window case, each window must receive WM_CLOSE for the process to end.
    EXPECT_EQ(world::Now() - before, 250u);
    EXPECT_FALSE(world::ProcessRunning(id));
    EXPECT_FALSE(InUseDialogShown());
  }
}

TEST_F(GuardTest, FindRunningInstanceReportsTheMatchingProcess) {
  DWORD unrelated = Start("C:\\Windows\\notepad.exe", {Window(-1)});
  DWORD product = Start(kTarget, {Window(-1), Window(-1)});
  // Actions are queued before the call because ResolveFileInUse blocks inside the dialog, which
  // consumes this abort click and returns 0.
  world::Click(IDC_ABORT_INSTALL);
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
  // The target stays known after the call, and detection changes nothing.
  EXPECT_EQ(FindRunningInstance(&guard, IN_USE_DETECT), product);
  EXPECT_TRUE(world::ProcessRunning(product));
  EXPECT_TRUE(world::ProcessRunning(unrelated));
}

TEST_F(GuardTest, DialogNamesTheFile) {
  Start(kTarget, {Window(-1)});
  world::Click(IDC_ABORT_INSTALL);
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
  EXPECT_TRUE(InUseDialogShown());
  // The file's path appears once, inside the error text.
  EXPECT_EQ(Mentions(std::string("Error installing file '") + kTarget + "'"), 1);
}

TEST_F(GuardTest, NoOrCancelToTerminationLeavesProgramRunningAndDialogOpen) {
  DWORD id = Start(kTarget, {Window(-1)});
  // Each End Program click raises the termination question, and the queued answer is consumed in
  // order.
  world::Click(IDC_END_PROGRAM);
  world::Answer(kTerminateQuestion, IDNO);
  world::Wait(1000);
  world::Click(IDC_END_PROGRAM);
  world::Answer(kTerminateQuestion, IDCANCEL);
  world::Wait(1000);
  world::Click(IDC_ABORT_INSTALL);
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
  EXPECT_TRUE(world::ProcessRunning(id));
  EXPECT_EQ(world::PendingActions(), 0u);  // the dialog was still there for the last click
  // The dialog closed only once, at the final abort, so neither No nor Cancel closed it.
  EXPECT_EQ(Mentions("window 116 closed"), 1);
  // Yes/No/Cancel with the question icon, No the default.
  EXPECT_EQ(Mentions(std::string("message box \"" VELMORA_CAPTION "\" 0x123: \"") + kTerminateQuestion + "\""), 2);
}

TEST_F(GuardTest, EndingTheProgramClosesTheDialogWithinOneTick) {
  DWORD id = Start(kTarget, {Window(-1)});
  world::Click(IDC_END_PROGRAM);
  world::Answer(kTerminateQuestion, IDYES);
  DWORD before = world::Now();
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  EXPECT_FALSE(world::ProcessRunning(id));
  // The 250 ms pause, then at most one 300 ms tick after the answer.
  EXPECT_LE(world::Now() - before, 250u + 300u);
  EXPECT_EQ(Mentions("window 116 closed"), 1);
}

TEST_F(GuardTest, ProgramThatEndsOnItsOwnWhileTheDialogIsOpen) {
  // Window(1000) outlives the 250 ms pause, so the dialog opens with no queued click; its tick
  // notices the process exit, and the call returns 1.
  DWORD id = Start(kTarget, {Window(1000)});
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  EXPECT_FALSE(world::ProcessRunning(id));
  EXPECT_TRUE(InUseDialogShown());
  // The clock starts at 0 in a fresh test, so this checks that the exit was noticed within one 300
  // ms tick after 1000 ms.
  EXPECT_LE(world::Now(), 1000u + 300u);
}

TEST_F(GuardTest, ShowWindowKeepsTheDialogOpen) {
  DWORD id = Start(kTarget, {Window(-1)});
  world::Click(IDC_SHOW_WINDOW);
  world::Wait(700);
  world::Click(IDC_ABORT_INSTALL);
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
  EXPECT_TRUE(world::ProcessRunning(id));
  // No action is left pending, which shows the dialog was still open after Show Window to take the
  // abort click.
  EXPECT_EQ(world::PendingActions(), 0u);
}

TEST_F(GuardTest, EscapeAbandonsTheDialog) {
  DWORD id = Start(kTarget, {Window(-1)});
  world::PressKey(VK_ESCAPE);
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
  // Leaving the dialog through Escape returns 0 without counting as reaching the retry limit.
  EXPECT_FALSE(InUseRetryLimitReached(&guard));
  EXPECT_TRUE(world::ProcessRunning(id));
}

TEST_F(GuardTest, WithoutPsapiNothingIsRecognised) {
  world::SetPsapiAvailable(false);
  DWORD id = Start(kTarget, {Window(-1)});
  DWORD before = world::Now();
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  EXPECT_EQ(world::Now() - before, 250u);
  // Without psapi, no process can be matched, so detection reports 0 and the call falls back to a
  // plain pause.
  EXPECT_EQ(FindRunningInstance(&guard, IN_USE_DETECT), 0u);
  EXPECT_TRUE(world::ProcessRunning(id));
  EXPECT_FALSE(InUseDialogShown());
}

TEST_F(GuardTest, PsapiIsLoadedFromTheSystemFolderOnly) {
  Start(kTarget, {Window(200)});
  ASSERT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  char systemFolder[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(systemFolder, sizeof systemFolder), 0u);
  std::string expected = std::string(systemFolder) + "\\psapi.dll";
  std::vector<std::string> loaded = world::LoadedLibraries();
  ASSERT_FALSE(loaded.empty());
  // Each library the world saw loaded must be psapi.dll at the full system-folder path, never a
  // bare name.
  for (const std::string& name : loaded) EXPECT_EQ(name, expected);
}

TEST_F(GuardTest, GivesUpAfterTheRetryLimitWithNothingMatching) {
  world::SetPsapiAvailable(false);
  // Each of the first IN_USE_RETRY_LIMIT - 1 calls pauses 250 ms and returns 1; the call that
  // reaches the limit returns 0 and sets the flag.
  for (int pause = 1; pause < IN_USE_RETRY_LIMIT; pause++) {
    ASSERT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1) << pause;
    ASSERT_FALSE(InUseRetryLimitReached(&guard));
  }
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
  EXPECT_TRUE(InUseRetryLimitReached(&guard));
  EXPECT_EQ(world::Now(), (DWORD)IN_USE_RETRY_LIMIT * 250);
  // After giving up the count starts again.
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  EXPECT_FALSE(InUseRetryLimitReached(&guard));
}

TEST_F(GuardTest, RetryCountIsPerFileAndInARow) {
  world::SetPsapiAvailable(false);
  // This builds up one short of the limit for kTarget.
  for (int pause = 1; pause < IN_USE_RETRY_LIMIT; pause++) ASSERT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  // Another file in between starts a new run of pauses.
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, "C:\\Program Files\\Velmora\\other.dll"), 1);
  for (int pause = 1; pause < IN_USE_RETRY_LIMIT; pause++) ASSERT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1) << pause;
  // Only an unbroken run of IN_USE_RETRY_LIMIT calls for the same file gives up.
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
}

TEST_F(GuardTest, FoundProgramResetsTheRetryCount) {
  for (int pause = 1; pause < IN_USE_RETRY_LIMIT; pause++) ASSERT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  Start(kTarget, {Window(-1)});
  world::Click(IDC_END_PROGRAM);
  world::Answer(kTerminateQuestion, IDYES);
  // Finding and ending the program returns 1 and restarts the count, so a full run of pauses is
  // allowed again afterwards.
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1);
  for (int pause = 1; pause < IN_USE_RETRY_LIMIT; pause++) ASSERT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 1) << pause;
  EXPECT_EQ(ResolveFileInUse(&guard, NULL, kTarget), 0);
}
