// What the program relies on from dialogs, controls, the message queue and timers, pinned
// with Win32 calls only. The same source runs on the host's window manager and on Windows
// (Wine): the tests drive the dialog themselves with posted messages, never with a script.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "support/win32_tests.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/host/world.h"
#endif

namespace {

#ifdef _WIN32
// Lets tests that pin behavior found only on the host skip themselves on Windows.
const bool kOnWindows = true;
#else
const bool kOnWindows = false;
#endif

// Resource ID of the dialog template all tests load. The remaining constants are the control IDs
// in that template, with kOne, kTwo and kThree forming one radio group and kLeft and kRight the
// next.
const int kDialog = 900;
const int kLine = 100, kMultiLine = 101;
const int kOne = 201, kTwo = 202, kThree = 203, kLeft = 211, kRight = 212;
const int kCheck = 301, kOther = 401;

// The WM_COMMAND messages the dialog got, as (control, notification).
std::vector<std::pair<int, int>> commands;
// Zero leaves the dialog open on commands. The fixture resets it before each test.
int endWith = 0;  // when set, the dialog ends with this on kOther, IDOK or IDCANCEL
// ID of the timer whose tick ends the dialog with 4242, or 0 for none.
UINT_PTR endOnTimer = 0;

// Shared dialog procedure. It records every WM_COMMAND, optionally ends the dialog on kOther, IDOK
// or IDCANCEL, and on the chosen timer records visibility and ends the dialog. It returns TRUE for
// the two messages it handles and FALSE otherwise, so the default dialog handling runs for
// everything else.
INT_PTR CALLBACK ContractProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      if (endWith && (LOWORD(wParam) == kOther || LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        EndDialog(dialog, endWith);
      return TRUE;
    case WM_TIMER:
      if (endOnTimer && wParam == endOnTimer) {
        // -2 is no notification a control sends, so CommandsWith(-2) picks out exactly these
        // records. The first member is 1 if the dialog was visible when its timer fired.
        commands.push_back({IsWindowVisible(dialog) ? 1 : 0, -2});
        // The timer is killed before EndDialog, so no later tick reaches a dialog that is ending.
        KillTimer(dialog, endOnTimer);
        EndDialog(dialog, 4242);
      }
      return TRUE;
  }
  return FALSE;
}

// The notifications of one kind the dialog got, by control.
std::vector<int> CommandsWith(int notification) {
  // Collects, in arrival order, the control IDs whose notification equals the one asked for. It
  // returns an empty vector if none arrived.
  std::vector<int> ids;
  for (const auto& c : commands)
    if (c.second == notification) ids.push_back(c.first);
  return ids;
}

// Fixture. Off Windows it creates a fresh world per test and loads the compiled resources into it.
// On every platform it clears the recorded commands and both ending switches, so no test sees
// another's state.
class DialogContract : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process ID keep the world's folder distinct for each test and each
    // concurrent run.
    world::Create(::testing::TempDir() + "velmora-contract-ui-" + info->name() + "-" + std::to_string(getpid()));
    ASSERT_TRUE(world::LoadResourceFile(VELMORA_CONTRACT_UI_RES));
#endif
    commands.clear();
    endWith = 0;
    endOnTimer = 0;
  }
  void TearDown() override {
    // Destroys a dialog the test left open, then drains the queue, so nothing posted by this test
    // is handled during the next one.
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    Drain(NULL);
  }
  // Creates the dialog modeless and without an owner, optionally shows it, and handles its
  // start-up messages. It then clears commands, so notifications sent during creation never count
  // toward an expectation.
  HWND Open(bool show = false) {
    dialog_ = CreateDialogParamA(NULL, MAKEINTRESOURCEA(kDialog), NULL, ContractProc, 0);
    EXPECT_NE(dialog_, (HWND)NULL) << GetLastError();
    if (dialog_ && show) ShowWindow(dialog_, SW_SHOW);
    Drain(dialog_);
    commands.clear();
    return dialog_;
  }
  // Handles everything queued, as the program's loop does, without waiting for more.
  static void Drain(HWND dialog) {
    MSG msg;
    // PeekMessageA with PM_REMOVE never waits. The loop ends as soon as the queue is empty.
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      // A WM_QUIT posted by a test is skipped here instead of ending anything.
      if (msg.message == WM_QUIT) continue;
      // With a dialog given, IsDialogMessageA gets each message first and turns keys such as Esc
      // and Enter into commands. Whatever it does not take is translated and dispatched as the
      // program's loop does.
      if (!dialog || !IsDialogMessageA(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }
  // The click is posted, not sent, then drained, so both the click and the WM_COMMAND it produces
  // are handled before Click returns.
  void Click(int id) {
    ASSERT_TRUE(PostMessageA(GetDlgItem(dialog_, id), BM_CLICK, 0, 0));
    Drain(dialog_);
  }
  UINT Checked(int id) { return IsDlgButtonChecked(dialog_, id); }
  HWND dialog_ = NULL;
};

TEST_F(DialogContract, ASingleLineEditReportsEveryTextTheProgramSetsWithEnChange) {
  HWND dialog = Open();
  HWND line = GetDlgItem(dialog, kLine);
  ASSERT_TRUE(SetDlgItemTextA(dialog, kLine, "C:\\Program Files\\Velmora"));
  // The notification arrives synchronously, so it is recorded before the call returns.
  EXPECT_EQ(CommandsWith(EN_CHANGE), (std::vector<int>{kLine})) << "sent before SetDlgItemTextA returns";
  ASSERT_TRUE(SetWindowTextA(line, "D:\\Apps"));
  SendMessageA(line, WM_SETTEXT, 0, (LPARAM) "");
  // Three sets give three EN_CHANGE notifications, even the one to empty text.
  EXPECT_EQ(CommandsWith(EN_CHANGE), (std::vector<int>{kLine, kLine, kLine}));
  char text[8] = "xxxxxxx";
  // For empty text the call returns 0 and writes a zero at the start of text, replacing the 'x'
  // characters.
  EXPECT_EQ(GetDlgItemTextA(dialog, kLine, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

TEST_F(DialogContract, AMultiLineEditSaysNothingWhenItsTextIsSet) {
  HWND dialog = Open();
  ASSERT_TRUE(SetDlgItemTextA(dialog, kMultiLine, "The agreement\r\nsecond line"));
  EXPECT_TRUE(CommandsWith(EN_CHANGE).empty());
  char text[64];
  // 13 characters of "The agreement", 2 for "\r\n" and 11 of "second line" make 26. The multi-line
  // edit keeps the line break as two bytes.
  EXPECT_EQ(GetDlgItemTextA(dialog, kMultiLine, text, sizeof text), 26u);
  EXPECT_STREQ(text, "The agreement\r\nsecond line");
}

TEST_F(DialogContract, TextsComeBackCutToTheBufferAndInCodePage1252) {
  HWND dialog = Open();
  char caption[64];
  // "Contract" (8) plus the one byte \xAE plus " Dialog" (7) give 16, so the byte stays a single
  // byte in the ANSI text.
  EXPECT_EQ(GetWindowTextA(dialog, caption, sizeof caption), 16);
  EXPECT_STREQ(caption, "Contract\xAE Dialog");
  EXPECT_EQ(GetWindowTextLengthA(dialog), 16);
  SetDlgItemTextA(dialog, kLine, "Velmora\xAE");
  char small[5];
  // A 5-byte buffer receives 4 characters and the terminating zero. The control's own text stays 8
  // long.
  EXPECT_EQ(GetDlgItemTextA(dialog, kLine, small, sizeof small), 4u);
  EXPECT_STREQ(small, "Velm");
  EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(dialog, kLine)), 8);
}

// kLeft is checked first, so the test can show that a click clears only the clicked button's own
// group, kOne to kThree, and leaves the next group alone.
TEST_F(DialogContract, AnAutoRadioButtonChecksItselfAndClearsTheRestOfItsGroupOnly) {
  HWND dialog = Open();
  CheckDlgButton(dialog, kLeft, BST_CHECKED);
  CheckDlgButton(dialog, kOne, BST_CHECKED);
  Click(kTwo);
  EXPECT_EQ(Checked(kOne), (UINT)BST_UNCHECKED);
  EXPECT_EQ(Checked(kTwo), (UINT)BST_CHECKED);
  EXPECT_EQ(Checked(kThree), (UINT)BST_UNCHECKED);
  EXPECT_EQ(Checked(kLeft), (UINT)BST_CHECKED) << "the next group is left alone";
  Click(kThree);
  EXPECT_EQ(SendDlgItemMessageA(dialog, kTwo, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendDlgItemMessageA(dialog, kThree, BM_GETCHECK, 0, 0), BST_CHECKED);
  // Each click produces one BN_CLICKED, in click order.
  EXPECT_EQ(CommandsWith(BN_CLICKED), (std::vector<int>{kTwo, kThree}));
}

TEST_F(DialogContract, SettingACheckByMessageTouchesOnlyThatButton) {
  HWND dialog = Open();
  CheckDlgButton(dialog, kOne, BST_CHECKED);
  // BM_SETCHECK changes only its own button, so two radios of one group can be checked at once.
  SendDlgItemMessageA(dialog, kTwo, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Checked(kOne), (UINT)BST_CHECKED);
  EXPECT_EQ(Checked(kTwo), (UINT)BST_CHECKED);
  // CheckRadioButton checks kThree and clears every other button in the range kOne to kThree.
  CheckRadioButton(dialog, kOne, kThree, kThree);
  EXPECT_EQ(Checked(kOne), (UINT)BST_UNCHECKED);
  EXPECT_EQ(Checked(kTwo), (UINT)BST_UNCHECKED);
  EXPECT_EQ(Checked(kThree), (UINT)BST_CHECKED);
  EXPECT_TRUE(CommandsWith(BN_CLICKED).empty()) << "no notification for a check set by the program";
}

TEST_F(DialogContract, AnAutoCheckBoxTogglesOnEachClick) {
  HWND dialog = Open();
  EXPECT_EQ(Checked(kCheck), (UINT)BST_UNCHECKED);
  Click(kCheck);
  EXPECT_EQ(Checked(kCheck), (UINT)BST_CHECKED);
  Click(kCheck);
  EXPECT_EQ(Checked(kCheck), (UINT)BST_UNCHECKED);
  EXPECT_EQ(CommandsWith(BN_CLICKED), (std::vector<int>{kCheck, kCheck}));
  // A push button reports 0 for BM_GETCHECK.
  EXPECT_EQ(SendDlgItemMessageA(dialog, kOther, BM_GETCHECK, 0, 0), 0) << "a push button has no check";
}

TEST_F(DialogContract, EnableWindowReportsThePreviousStateAndShowsInTheStyle) {
  HWND dialog = Open();
  HWND ok = GetDlgItem(dialog, IDOK);
  EXPECT_TRUE(IsWindowEnabled(ok));
  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // succeeded. The change is also visible as WS_DISABLED in the style.
  EXPECT_FALSE(EnableWindow(ok, FALSE)) << "zero: it was enabled";
  EXPECT_FALSE(IsWindowEnabled(ok));
  EXPECT_TRUE(GetWindowLongA(ok, GWL_STYLE) & WS_DISABLED);
  EXPECT_TRUE(EnableWindow(ok, FALSE)) << "non-zero: it was disabled";
  EXPECT_TRUE(EnableWindow(ok, TRUE));
  EXPECT_TRUE(IsWindowEnabled(ok));
  EXPECT_FALSE(GetWindowLongA(ok, GWL_STYLE) & WS_DISABLED);
  EXPECT_EQ(GetWindowLongA(ok, GWL_ID), IDOK);
  // kOne is both an auto radio button and the first control of its group.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, kOne), GWL_STYLE) & (BS_TYPEMASK | WS_GROUP),
            BS_AUTORADIOBUTTON | WS_GROUP);
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, kTwo)), kTwo);
  EXPECT_EQ(GetParent(ok), dialog);
  // 4711 is an ID the template does not hold, so GetDlgItem returns NULL.
  EXPECT_EQ(GetDlgItem(dialog, 4711), (HWND)NULL);
}

// Keys posted to a control and what IsDialogMessageA makes of them.
TEST_F(DialogContract, IsDialogMessageTurnsEscIntoCancelAndEnterIntoTheDefaultButton) {
  struct KeyCase {
    const char* name;
    WPARAM key;
    int disabled;  // a button disabled first, or 0
    std::vector<int> clicked;
  };
  // Esc becomes IDCANCEL even with Cancel disabled. Enter with a disabled default button produces
  // no click at all.
  const KeyCase cases[] = {
      {"Esc", VK_ESCAPE, 0, {IDCANCEL}},
      {"Enter", VK_RETURN, 0, {IDOK}},
      {"Esc with Cancel disabled is still Cancel", VK_ESCAPE, IDCANCEL, {IDCANCEL}},
      {"Enter with the default button disabled", VK_RETURN, IDOK, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh dialog, destroyed at the end of the loop body, so disabled buttons
    // and focus do not carry over to the next key.
    HWND dialog = Open();
    if (c.disabled) EnableWindow(GetDlgItem(dialog, c.disabled), FALSE);
    // The key is posted to the focused edit. Drain then gives it to IsDialogMessageA, which turns
    // it into a command.
    SetFocus(GetDlgItem(dialog, kLine));
    commands.clear();
    // An lParam of 1 is a repeat count of one with no other key flags.
    ASSERT_TRUE(PostMessageA(GetDlgItem(dialog, kLine), WM_KEYDOWN, c.key, 1));
    Drain(dialog);
    EXPECT_EQ(CommandsWith(BN_CLICKED), c.clicked);
    DestroyWindow(dialog);
  }
}

TEST_F(DialogContract, TheCloseMessageReachesTheDialogAsCancel) {
  HWND dialog = Open();
  // The default WM_CLOSE handling produces an IDCANCEL click. ContractProc does not end the dialog
  // for it (endWith is 0), so the window remains.
  SendMessageA(dialog, WM_CLOSE, 0, 0);
  Drain(dialog);
  EXPECT_EQ(CommandsWith(BN_CLICKED), (std::vector<int>{IDCANCEL}));
  EXPECT_TRUE(IsWindow(dialog)) << "closing is the dialog procedure's decision";
}

TEST_F(DialogContract, TheCloseMessageDoesNothingWhileTheCancelButtonIsDisabled) {
  // Skipped on Windows unless VELMORA_CONTRACT_ALL is set in the environment.
  if (kOnWindows && !getenv("VELMORA_CONTRACT_ALL"))
    GTEST_SKIP() << "host only: Wine posts IDCANCEL although the documented default handling does not";
  HWND dialog = Open();
  EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
  SendMessageA(dialog, WM_CLOSE, 0, 0);
  Drain(dialog);
  EXPECT_TRUE(CommandsWith(BN_CLICKED).empty());
}

TEST_F(DialogContract, BmClickIsTheProgramsOwnClickAndReachesEvenADisabledButton) {
  // The dialog is shown, so the click's effect cannot be put down to a hidden window.
  HWND dialog = Open(true);
  EnableWindow(GetDlgItem(dialog, kCheck), FALSE);
  // BM_CLICK is the program's own click. It reaches the check box although the box is disabled,
  // and it toggles and notifies as usual.
  Click(kCheck);
  EXPECT_EQ(Checked(kCheck), (UINT)BST_CHECKED);
  EXPECT_EQ(CommandsWith(BN_CLICKED), (std::vector<int>{kCheck}));
}

TEST_F(DialogContract, ATimerMessageArrivesForItsWindowAndStopsWhenKilled) {
  HWND dialog = Open();
  ASSERT_NE(SetTimer(dialog, 7, 100, NULL), (UINT_PTR)0);
  DWORD start = GetTickCount();
  MSG msg;
  bool ticked = false;
  // Waits in GetMessageA until tick 7 arrives for the dialog, stopping after at most 10000
  // messages. Other messages are handled as usual, so the queue keeps moving.
  for (int i = 0; i < 10000 && !ticked; ++i) {
    ASSERT_GT(GetMessageA(&msg, NULL, 0, 0), 0);
    ticked = msg.message == WM_TIMER && msg.hwnd == dialog && msg.wParam == 7;
    if (!ticked && !IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
  }
  ASSERT_TRUE(ticked);
  // 90 rather than 100 ms leaves a margin for the coarse tick count.
  EXPECT_GE(GetTickCount() - start, 90u) << "not before its time";
  EXPECT_TRUE(KillTimer(dialog, 7));
  // A second KillTimer for the same ID fails, because the timer is gone.
  EXPECT_FALSE(KillTimer(dialog, 7));
}

// Number of WM_TIMER calls CountTick has received. It is reset at the start of the test that uses
// it.
int procTicks = 0;
void CALLBACK CountTick(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++procTicks;
}

TEST_F(DialogContract, ATimerProcedureIsCalledWhenItsMessageIsDispatched) {
  procTicks = 0;
  // With no window, SetTimer chooses the ID itself. The timer's messages call CountTick when they
  // are dispatched.
  UINT_PTR id = SetTimer(NULL, 0, 30, CountTick);
  ASSERT_NE(id, (UINT_PTR)0);
  MSG msg;
  for (int i = 0; i < 10000 && procTicks < 2; ++i) {
    ASSERT_GT(GetMessageA(&msg, NULL, 0, 0), 0);
    DispatchMessageA(&msg);
  }
  // The loop stops as soon as the count reaches 2, so exactly 2 means the timer fired twice and
  // the loop did not run out first.
  EXPECT_EQ(procTicks, 2) << "it keeps its period";
  EXPECT_TRUE(KillTimer(NULL, id));
}

TEST_F(DialogContract, TheQuitMessageComesAfterWhatWasPostedBeforeIt) {
  HWND dialog = Open();
  PostMessageA(dialog, WM_USER + 5, 0, 0);
  PostQuitMessage(1223);
  MSG msg;
  bool sawPosted = false;
  BOOL got;
  // GetMessageA returns 0 only for WM_QUIT. The loop therefore ends on the quit message, after
  // handling the earlier posted message.
  while ((got = GetMessageA(&msg, NULL, 0, 0)) > 0)
    if (msg.message == WM_USER + 5) sawPosted = true;
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(sawPosted);
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);
  // The quit message carries PostQuitMessage's exit code in wParam.
  EXPECT_EQ(msg.wParam, (WPARAM)1223);
}

TEST_F(DialogContract, AModalDialogReturnsWhatEndDialogWasGiven) {
  endOnTimer = 3;
  struct Starter {
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
      // endOnTimer (3) is both the timer's ID and the tick ContractProc waits for to end the
      // dialog with 4242.
      if (message == WM_INITDIALOG) SetTimer(dialog, endOnTimer, 50, NULL);
      return ContractProc(dialog, message, wParam, lParam);
    }
  };
  EXPECT_EQ(DialogBoxParamA(NULL, MAKEINTRESOURCEA(kDialog), NULL, Starter::Proc, 0), 4242);
  // The single -2 record with a 1 shows the modal dialog was visible while its loop ran.
  EXPECT_EQ(CommandsWith(-2), (std::vector<int>{1})) << "shown while it runs, though its template is not visible";
  // A template ID that does not exist makes DialogBoxParamA return -1 without calling the
  // procedure.
  EXPECT_EQ(DialogBoxParamA(NULL, MAKEINTRESOURCEA(4711), NULL, Starter::Proc, 0), -1) << "no such template";
}

TEST_F(DialogContract, AModalDialogEndsFromAClickPostedDuringItsStart) {
  endWith = 17;
  struct Starter {
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
      // The click is posted during WM_INITDIALOG, so only the modal loop can handle it. Because
      // endWith is 17, that click on kOther ends the dialog with 17.
      if (message == WM_INITDIALOG) PostMessageA(GetDlgItem(dialog, kOther), BM_CLICK, 0, 0);
      return ContractProc(dialog, message, wParam, lParam);
    }
  };
  EXPECT_EQ(DialogBoxParamA(NULL, MAKEINTRESOURCEA(kDialog), NULL, Starter::Proc, 0), 17);
  EXPECT_EQ(CommandsWith(BN_CLICKED), (std::vector<int>{kOther}));
}

TEST_F(DialogContract, AModalDialogTakesTheInputFromItsOwner) {
  HWND owner = Open();
  struct Starter {
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_INITDIALOG) {
        // The -1 record holds 1 if the owner was still enabled during WM_INITDIALOG.
        commands.push_back({IsWindowEnabled(GetParent(dialog)) ? 1 : 0, -1});
        EndDialog(dialog, 5);
      }
      // Returning FALSE leaves every message to the default handling, and the dialog has already
      // ended itself during WM_INITDIALOG.
      return FALSE;
    }
  };
  EXPECT_EQ(DialogBoxParamA(NULL, MAKEINTRESOURCEA(kDialog), owner, Starter::Proc, 0), 5);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].first, 0) << "the owner is disabled while the dialog runs";
  EXPECT_TRUE(IsWindowEnabled(owner)) << "and enabled again after";
}

// The main window gives the agreement the focus itself and returns FALSE from WM_INITDIALOG.
INT_PTR CALLBACK FocusingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning FALSE after SetFocus tells the dialog manager not to move the focus to the first tab
  // stop.
  if (message == WM_INITDIALOG) {
    SetFocus(GetDlgItem(dialog, kMultiLine));
    SendDlgItemMessageA(dialog, kMultiLine, EM_SETSEL, 0, 0);
    return FALSE;
  }
  return FALSE;
}

TEST_F(DialogContract, TheFocusAProcedureSetsDuringItsStartIsKept) {
  dialog_ = CreateDialogParamA(NULL, MAKEINTRESOURCEA(kDialog), NULL, FocusingProc, 0);
  ASSERT_NE(dialog_, (HWND)NULL);
  ShowWindow(dialog_, SW_SHOW);
  Drain(dialog_);
  // After showing and draining, the multi-line edit still has the focus, and the dialog is the
  // active window.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kMultiLine));
  EXPECT_EQ(GetActiveWindow(), dialog_);
}

TEST_F(DialogContract, TheFirstTabStopHasTheFocusWhenTheProcedureReturnsTrue) {
  struct Starter {
    // Returns TRUE for WM_INITDIALOG only, which asks the dialog manager to set the focus itself.
    static INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }
  };
  dialog_ = CreateDialogParamA(NULL, MAKEINTRESOURCEA(kDialog), NULL, Starter::Proc, 0);
  ASSERT_NE(dialog_, (HWND)NULL);
  ShowWindow(dialog_, SW_SHOW);
  Drain(dialog_);
  // kLine is the template's first tab stop, so it receives the focus.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kLine));
}

TEST_F(DialogContract, TheSelectionAndTheWindowIconAreKept) {
  HWND dialog = Open();
  SetDlgItemTextA(dialog, kMultiLine, "agreement");
  SendDlgItemMessageA(dialog, kMultiLine, EM_SETSEL, 2, 5);
  DWORD start = 0, end = 0;
  // EM_GETSEL writes the selection's start and end through the two pointers.
  SendDlgItemMessageA(dialog, kMultiLine, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 5u);
  SendDlgItemMessageA(dialog, kMultiLine, EM_SETSEL, 0, 0);
  SendDlgItemMessageA(dialog, kMultiLine, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);
  HICON icon = LoadIconA(NULL, IDI_ERROR);
  ASSERT_NE(icon, (HICON)NULL);
  // WM_SETICON returns the icon it replaces: 0 the first time, then the icon set before.
  EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon), 0) << "no icon before";
  EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon), (LRESULT)icon) << "the previous one";
}

// The procedure keeps its creation parameter at DWLP_USER while handling WM_INITDIALOG,
// and every later message finds it there: the program's windows find their run this way.
LPARAM keptAtInit = 0;
// Stores lParam at DWLP_USER during WM_INITDIALOG and reads it straight back. It then posts IDOK,
// so a later message checks the value again: the dialog ends with 7 if it is unchanged and 8 if
// not.
INT_PTR CALLBACK KeepingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    keptAtInit = GetWindowLongPtrA(dialog, DWLP_USER);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
    EndDialog(dialog, GetWindowLongPtrA(dialog, DWLP_USER) == keptAtInit ? 7 : 8);
  return FALSE;
}

TEST_F(DialogContract, ADialogKeepsItsCreationParameterAtDwlpUser) {
  int record = 0;
  keptAtInit = 0;
  // The creation parameter is the address of a local, so it can be compared exactly.
  HWND dialog = CreateDialogParamA(NULL, MAKEINTRESOURCEA(kDialog), NULL, KeepingProc, (LPARAM)&record);
  ASSERT_NE(dialog, (HWND)NULL);
  EXPECT_EQ(keptAtInit, (LPARAM)&record);
  EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_USER), (LONG_PTR)&record);
  // SetWindowLongPtrA returns the value it replaces.
  EXPECT_EQ(SetWindowLongPtrA(dialog, DWLP_USER, 0), (LONG_PTR)&record) << "the previous value";
  EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_USER), 0);
  DestroyWindow(dialog);
  // Handles the IDOK posted during the modeless dialog's start, now addressed to a destroyed
  // window, before the modal dialog runs its own loop.
  Drain(NULL);

  // A modal dialog keeps it the same way, for the messages its own loop handles.
  keptAtInit = 0;
  // 7 shows the value found at DWLP_USER when the posted IDOK was handled was the one stored
  // during WM_INITDIALOG.
  EXPECT_EQ(DialogBoxParamA(NULL, MAKEINTRESOURCEA(kDialog), NULL, KeepingProc, (LPARAM)&record), 7);
  EXPECT_EQ(keptAtInit, (LPARAM)&record);
}

TEST_F(DialogContract, DestroyWindowEndsTheDialogAndItsControls) {
  HWND dialog = Open(true);
  HWND line = GetDlgItem(dialog, kLine);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(IsWindowVisible(line));
  // Destroying the dialog also destroys its controls, so neither handle is a window afterwards.
  EXPECT_TRUE(DestroyWindow(dialog));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsWindow(line));
  // A second DestroyWindow on the same handle fails, because the window no longer exists.
  EXPECT_FALSE(DestroyWindow(dialog)) << "a window is destroyed once";
}

}  // namespace
