// The main window while the install sequence runs. The sequence disables the window, but a
// dialog or message box that ends can enable it again while files are still being written:
// the window itself must then refuse Install, Browse, Cancel and edits of the folder.
#include <gtest/gtest.h>

#include "common/common.h"
#include "resources/resource.h"
#include "setup/main_window.h"
#include "support/world_fixture.h"

namespace {

class InstallingWindow : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    world::SetStallHandler([](const std::string& what) { ADD_FAILURE() << "the window waited: " << what; });
    InitRunState(&run_, GetModuleHandleA(NULL));
    lstrcpynA(run_.installFolder, "C:\\Velmora", PATH_CAPACITY);
    window_ = CreateDialogParamA(run_.instance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainWindowProc,
                                 (LPARAM)&run_);
    ASSERT_NE(window_, (HWND)NULL);
    CheckDlgButton(window_, IDC_ACCEPT, BST_CHECKED);
    // A run whose sequence is under way, its window enabled again by a closed prompt.
    run_.installing = 1;
    EnableWindow(window_, TRUE);
    world::ClearTranscript();
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  // Handles what is queued, as the sequence's prompts do in their own loops.
  void Drain() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit_ = true;
        continue;
      }
      if (!IsDialogMessageA(window_, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
  }
  RunState run_;
  HWND window_ = NULL;
  bool quit_ = false;
};

TEST_F(InstallingWindow, InstallBrowseAndCancelDoNothing) {
  for (int control : {IDOK, IDC_BROWSE, IDCANCEL}) {
    SCOPED_TRACE(control);
    PostMessageA(GetDlgItem(window_, control), BM_CLICK, 0, 0);
    Drain();
    // No second sequence (its progress window), no folder picker (which would wait for the
    // user and stall the test), no end of the run.
    EXPECT_EQ(world::FindDialog(IDD_PROGRESS), (HWND)NULL);
    EXPECT_FALSE(quit_);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(run_.resultCode, 0u);
  }
  EXPECT_EQ(run_.installing, 1);
  EXPECT_STREQ(run_.installFolder, "C:\\Velmora");
}

TEST_F(InstallingWindow, AnEditOfTheFolderDoesNotRedirectTheRemainingFiles) {
  SetDlgItemTextA(window_, IDC_FOLDER, "D:\\Elsewhere");
  Drain();
  EXPECT_STREQ(run_.installFolder, "C:\\Velmora");
  // Once the sequence is over, the box is the run's folder again.
  run_.installing = 0;
  SetDlgItemTextA(window_, IDC_FOLDER, "D:\\Elsewhere");
  EXPECT_STREQ(run_.installFolder, "D:\\Elsewhere");
}

}  // namespace
