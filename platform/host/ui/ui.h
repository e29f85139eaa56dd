// The model's ui part: the window list, dialogs and their templates, controls, the message
// queue and timers, the message box, the virtual clock, the scripted user and the transcript.
// What its files share, and what the processes and shell parts use of it. It depends on the
// core only.
#ifndef VELMORA_PLATFORM_HOST_UI_UI_H
#define VELMORA_PLATFORM_HOST_UI_UI_H

#include <stddef.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/core/core.h"
#include "platform/host/world.h"

namespace world {
namespace internal {

// ---- time (clock.cpp) ------------------------------------------------------------------------
// Runs `action` when the virtual clock reaches `atMs` (during Sleep, timers, or waits).
void ScheduleAt(DWORD atMs, std::function<void()> action);
// Moves the clock forward, running every event that falls due on the way.
void AdvanceClock(DWORD milliseconds);
// The time of the earliest scheduled event; false when none.
bool NextEventTime(DWORD* atMs);

// ---- windows of other programs (windows.cpp) ---------------------------------------------------
// A top-level window that belongs to a simulated process. Messages posted to it go to
// `onMessage` (WM_CLOSE, WM_COMMAND...), which reacts on the world's clock.
HWND CreateForeignWindow(DWORD processId, const std::string& title, bool visible,
                         std::function<void(HWND, UINT, WPARAM, LPARAM)> onMessage);
void DestroyForeignWindow(HWND window);
bool IsForeignWindowTopmostSeen(HWND window);  // for tests of SetWindowPos on foreign windows

// ---- the user (script.cpp) ---------------------------------------------------------------------
// Reports that the program waits on `what` with nothing left to play.
void Stall(const std::string& what);

}  // namespace internal

namespace ui {

// ---- reset (each file's state; world.cpp calls them in order) ---------------------------
void ResetWindows();
void ResetControls();
void ResetMessages();
void ResetClock();
void ResetScript();  // also puts the default stall handler back
void ResetTranscript();  // the echo stays: the host command sets it once for the whole run

// ---- dialog templates (dialog_template.cpp) ----------------------------------------------
// The DIALOGEX template layout as windres and rc write it into a .res: what dialogs are
// built from, and what the resource tests read back.
// A name or number field of a template: a number when `ordinal` is not -1, else `name`.
struct TemplateName {
  int ordinal = -1;
  std::string name;  // code page 1252
};

struct DialogItemTemplate {
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;               // -1 for the unnumbered controls
  TemplateName windowClass; // 0x80 button, 0x81 edit, 0x82 static... or a class name
  TemplateName title;       // a text, or a resource number (icons of SS_ICON statics)
  std::vector<BYTE> extra;
};

struct DialogTemplate {
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  TemplateName menu, windowClass;
  std::string title;  // code page 1252
  bool hasFont = false;
  WORD pointSize = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::string typeface;
  std::vector<DialogItemTemplate> items;
};

// Reads an extended dialog template of `size` bytes. False when it is not one, or when a
// field or an item runs past the end; nothing is read beyond `size`.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out);
// The same template read once for the process and shared after that: a program makes the
// same few dialogs again and again, and reading a template is most of what making one costs.
// NULL when the bytes are not a template.
std::shared_ptr<const DialogTemplate> SharedDialogTemplate(const void* data, size_t size);

// "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" for the predefined class
// numbers 0x80-0x85; "" for others.
const char* PredefinedClassName(int ordinal);


enum class WindowKind { Dialog, Control, MessageBox, Foreign };
enum class ControlClass { Button, Edit, Static, ListBox, ScrollBar, ComboBox, Other };

// One window of the simulated desktop. Looked up by handle every time: a window may be
// destroyed by any call that runs program code, so no pointer is kept across such calls.
struct Window {
  HWND handle = NULL;
  WindowKind kind = WindowKind::Dialog;
  HWND parent = NULL;  // a control's dialog
  HWND owner = NULL;   // a top-level window's owner
  int dialogId = -1;   // the template number of a dialog, and of a control's dialog
  int controlId = 0;
  ControlClass controlClass = ControlClass::Other;
  std::string className;
  DWORD style = 0;  // without WS_VISIBLE and WS_DISABLED, which live in the flags below
  DWORD exStyle = 0;
  std::string text;  // ANSI
  bool visible = false;
  bool enabled = true;
  int checked = BST_UNCHECKED;
  DWORD selectionStart = 0, selectionEnd = 0;
  DWORD textLimit = 0x7FFFFFFE;
  int iconId = 0;  // SS_ICON statics: the icon named by the template
  short x = 0, y = 0, cx = 0, cy = 0;
  // Dialogs.
  DLGPROC dialogProc = NULL;
  LONG_PTR dialogUser = 0;     // DWLP_USER
  std::vector<HWND> children;  // template order
  HWND focus = NULL;           // the child that had the focus last
  bool modal = false;
  bool ended = false;
  INT_PTR endResult = 0;
  HICON bigIcon = NULL, smallIcon = NULL;
  // Windows of simulated processes.
  DWORD processId = 0;
  std::function<void(HWND, UINT, WPARAM, LPARAM)> onMessage;
  bool topmost = false, topmostSeen = false;
};

// Private message that carries a scripted typing to an edit: lParam indexes the typed texts.
const UINT kTypedTextMessage = WM_USER + 0x7E01;

// ---- windows.cpp ----
Window* Find(HWND window);
Window* FindOwn(HWND window);  // NULL for windows of simulated processes
Window* NewWindow(WindowKind kind);  // top-level kinds go on top of the z-order
void RemoveWindow(HWND window);      // forgets it, its focus and its queued messages
std::vector<HWND> TopLevelWindows();  // z-order, topmost first
void BringToTop(HWND window);
HWND TopLevelOf(HWND window);
bool IsDescendant(HWND ancestor, HWND window);
HWND ActiveWindow();  // the topmost visible top-level window of the program
HWND InputWindow();   // the topmost visible and enabled one: where the user acts
// Shows or hides a window; a dialog's change is recorded in the transcript.
void SetVisible(HWND window, bool visible);
std::string Describe(HWND window);  // e.g. window 115 "Velmora® Setup", for stall messages
HWND FocusWindow();
void SetFocusWindow(HWND window);
HICON IconHandle(int id);      // the one handle of icon `id`
int IconIdOf(HICON icon);      // 0 when it is not one of IconHandle's
int CopyText(const std::string& text, char* buffer, int capacity);  // as WM_GETTEXT does

// ---- controls.cpp ----
LRESULT ControlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
void ClickControl(HWND control);  // a user's click on an enabled control
// Sets a control's text, recording the change when its dialog is visible.
void SetControlText(HWND control, const std::string& text);
bool IsEdit(const Window* window);
bool IsPushButton(const Window* window);
int AddTypedText(const std::string& text);

// ---- dialogs.cpp ----
LRESULT DialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HWND ChildById(HWND dialog, int id);
int DefaultButtonId(HWND dialog);

// ---- messages.cpp ----
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // SendMessageA
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
enum class Fetch { Message, Quit, Stalled };
// The program's wait for a message: queued messages, then due timers, then the user or time.
// `takeQuit`: whether a pending quit ends the wait (GetMessageA) or stays for the outer loop.
Fetch FetchMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool takeQuit);
// Takes a queued message or a due timer without waiting.
bool PeekQueued(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove);
bool NextTimerDue(HWND filter, DWORD* atMs);
void KillTimersOf(HWND window);
void DropMessagesOf(HWND window);

// ---- script.cpp ----
enum class ActionKind { Type, Click, PressKey, CloseWindow, Answer, PickFolder, PickVirtualFolder, CancelPicker, Wait };
struct Action {
  ActionKind kind = ActionKind::Wait;
  int controlId = 0;
  std::string text;
  int button = 0;
  DWORD milliseconds = 0;
};
const Action* NextAction();  // NULL when the script is played out
void TakeAction();
std::string DescribeAction(const Action& action);  // e.g. clicks 1, answers "X"
// The program waits in a message loop: play the next action or let time pass. False once
// the run has stalled.
bool WaitForInput(HWND filter);
bool Stalled();
// Runs the scheduled events that are due now; false when there were none.
bool RunDueEvents();
// A Wait action: the user does nothing for a while, and time runs timer by timer meanwhile.
void StartUserWait(DWORD milliseconds);
// True while such a wait is running: it has let some time pass.
bool ContinueUserWait(HWND filter);
// For the layer's own modal windows (message box, folder picker): runs the program's queued
// messages, due events and the user's waits until a scripted action other than a wait is
// next, and returns it untaken. NULL once the run has stalled; with the script played out it
// stalls with "<shown> shown but the script has nothing left".
const Action* NextModalAction(const std::string& shown);
void NoteActivity();  // something changed: restarts the ten-minute idle bound
std::string KeyName(int virtualKey);
const char* ButtonName(int button);

// ---- transcript.cpp ----
std::string Utf16ToAnsi(const WCHAR* text, size_t length);  // '?' for what 1252 lacks

}  // namespace ui
}  // namespace world

#endif
