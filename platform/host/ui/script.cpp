// The user: a script of actions played whenever the program waits for input, and the stall
// that ends a run which waits with nothing left to play.
#include <stdio.h>
#include <unistd.h>

#include <deque>

#include "platform/host/ui/ui.h"

namespace {

using world::ui::Action;
using world::ui::ActionKind;
using world::ui::Find;
using world::ui::Window;

// The idle bound in milliseconds, compared in WaitForInput with the time from the last noted
// activity to the next wake-up.
const DWORD kIdleBoundMs = 10 * 60 * 1000;  // ten virtual minutes with nothing happening
// Counts consecutive waits that let no time pass; the wait that brings the count to 100001 stalls
// the run.
const int kZeroTimeWaitBound = 100000;      // waits that let no time pass: a busy loop

// The scripted actions in play order; the front is the next one, and TakeAction removes it.
std::deque<Action> script;
// Stays set until ResetScript: once set, Stall reports nothing more and WaitForInput and
// NextModalAction return at once.
bool stalled = false;
// Virtual time of the last NoteActivity call, where the idle bound starts.
DWORD lastActivityMs = 0;
// Reset to 0 whenever an action is played or the clock really moves forward.
int zeroTimeWaits = 0;
bool userWaiting = false;  // a Wait action is running until waitUntilMs
DWORD waitUntilMs = 0;

// Prints the reason and the whole transcript to stderr, then ends the process.
void DefaultStallHandler(const std::string& what) {
  fprintf(stderr, "velmora: the program stalled: %s\n", world::AnsiToUtf8(what).c_str());
  fprintf(stderr, "velmora: transcript so far:\n");
  for (const std::string& line : world::Transcript())
    fprintf(stderr, "  %s\n", world::AnsiToUtf8(line).c_str());
  // _exit does not flush stdio buffers, so stderr is flushed first or the report could be lost.
  fflush(stderr);
  // _exit skips atexit handlers and static destructors, so the run ends at once with status 86.
  _exit(86);
}

// Replaced by SetStallHandler and put back by ResetScript.
std::function<void(const std::string&)> stallHandler = DefaultStallHandler;

void Add(const Action& action) { script.push_back(action); }

Action Make(ActionKind kind) {
  Action a;
  a.kind = kind;
  return a;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What the program is waiting in, for the stall messages.
std::string WaitingIn() {
  HWND active = world::ui::ActiveWindow();
  if (!active) return "with no window shown";
  return "in " + world::ui::Describe(active);
}

// Plays a click, a typing, a key or a close on the window the user can act on. False when it
// cannot be done; the run has then stalled.
bool PlayOnWindow(const Action& action) {
  // The user acts only on the topmost visible and enabled window of the program; windows of
  // simulated processes are never targets.
  HWND target = world::ui::InputWindow();
  Window* w = Find(target);
  std::string what = "next action " + world::ui::DescribeAction(action);
  if (!w) {
    world::internal::Stall(what + " but no window takes input (the program waits " + WaitingIn() + ")");
    return false;
  }
  std::string where = world::ui::Describe(target);
  switch (action.kind) {
    case ActionKind::Click:
    case ActionKind::Type: {
      // Click and Type address a control by id within the input window; the checks below stall, in
      // order, for a missing, hidden or disabled control, and for Type also for one that is not an
      // edit or is read-only.
      HWND control = world::ui::ChildById(target, action.controlId);
      Window* c = Find(control);
      if (!c) {
        world::internal::Stall(what + " but " + where + " has no control " + std::to_string(action.controlId));
        return false;
      }
      // IsWindowVisible walks up the parents, so a visible control on a hidden dialog counts as
      // hidden.
      if (!IsWindowVisible(control)) {
        world::internal::Stall(what + " but control " + std::to_string(action.controlId) + " of " + where + " is hidden");
        return false;
      }
      if (!c->enabled) {
        world::internal::Stall(what + " but control " + std::to_string(action.controlId) + " of " + where + " is disabled");
        return false;
      }
      if (action.kind == ActionKind::Click) {
        world::Record("user clicks " + std::to_string(action.controlId));
        // TakeAction pops the front of the script and notes activity before the message is posted;
        // the action here is the caller's copy, so popping leaves it intact.
        world::ui::TakeAction();
        PostMessageA(control, BM_CLICK, 0, 0);
        return true;
      }
      if (!world::ui::IsEdit(c)) {
        world::internal::Stall(what + " but control " + std::to_string(action.controlId) + " of " + where + " is not an edit box");
        return false;
      }
      if (c->style & ES_READONLY) {
        world::internal::Stall(what + " but edit " + std::to_string(action.controlId) + " of " + where + " is read-only");
        return false;
      }
      world::Record("user types " + Quoted(action.text) + " into " + std::to_string(action.controlId));
      // The text is stored and only its index travels in lParam, since a posted message cannot
      // carry a std::string.
      int typed = world::ui::AddTypedText(action.text);
      world::ui::TakeAction();
      PostMessageA(control, world::ui::kTypedTextMessage, 0, typed);
      return true;
    }
    case ActionKind::PressKey: {
      HWND focus = world::ui::FocusWindow();
      // The key goes to the focused window when that is the input window or one of its controls;
      // otherwise to the input window itself, so a focus left in another window does not receive
      // it.
      HWND receiver = (focus && (focus == target || world::ui::IsDescendant(target, focus))) ? focus : target;
      world::Record("user presses " + world::ui::KeyName(action.controlId));
      world::ui::TakeAction();
      // lParam 1 is a repeat count of one.
      PostMessageA(receiver, WM_KEYDOWN, (WPARAM)action.controlId, 1);
      return true;
    }
    case ActionKind::CloseWindow:
      if (!(w->style & WS_SYSMENU)) {
        world::internal::Stall(what + " but " + where + " has no close box");
        return false;
      }
      world::Record("user closes window " + std::to_string(w->dialogId));
      world::ui::TakeAction();
      PostMessageA(target, WM_CLOSE, 0, 0);
      return true;
    // Answer, picker and Wait actions do not reach here from WaitForInput, which handles them
    // first.
    default:
      return false;
  }
}

}  // namespace

namespace world {

// Each of these builders appends one action to the end of the script; nothing is played until the
// program waits for input.
void Type(int controlId, const std::string& text) {
  ui::Action a = Make(ui::ActionKind::Type);
  a.controlId = controlId;
  a.text = text;
  Add(a);
}
void Click(int controlId) {
  ui::Action a = Make(ui::ActionKind::Click);
  a.controlId = controlId;
  Add(a);
}
void PressKey(int virtualKey) {
  ui::Action a = Make(ui::ActionKind::PressKey);
  // The virtual-key code is kept in controlId, which PlayOnWindow and DescribeAction read back as
  // a key.
  a.controlId = virtualKey;
  Add(a);
}
void CloseWindow() { Add(Make(ui::ActionKind::CloseWindow)); }
void Answer(const std::string& textContains, int button) {
  ui::Action a = Make(ui::ActionKind::Answer);
  a.text = textContains;
  a.button = button;
  Add(a);
}
void PickFolder(const std::string& path) {
  ui::Action a = Make(ui::ActionKind::PickFolder);
  a.text = path;
  Add(a);
}
void PickVirtualFolder() { Add(Make(ui::ActionKind::PickVirtualFolder)); }
void CancelPicker() { Add(Make(ui::ActionKind::CancelPicker)); }
void Wait(DWORD milliseconds) {
  ui::Action a = Make(ui::ActionKind::Wait);
  a.milliseconds = milliseconds;
  Add(a);
}
// Counts actions not yet taken, including one a modal loop has looked at but not taken.
size_t PendingActions() { return script.size(); }

void SetStallHandler(std::function<void(const std::string&)> handler) {
  // An empty function puts the default handler back instead, so stallHandler is never left empty.
  stallHandler = handler ? std::move(handler) : DefaultStallHandler;
}

namespace internal {

// Only the first stall is reported: every wait after it returns at once.
void Stall(const std::string& what) {
  // stalled is set before the handler runs, so a stall raised while the handler runs is ignored.
  if (stalled) return;
  stalled = true;
  stallHandler(what);
}

}  // namespace internal

namespace ui {

// The pointer stays valid only until the script changes; WaitForInput copies the action before
// playing it.
const Action* NextAction() { return script.empty() ? NULL : &script.front(); }

void TakeAction() {
  // On an empty script it only notes activity.
  if (!script.empty()) script.pop_front();
  NoteActivity();
}

std::string DescribeAction(const Action& action) {
  switch (action.kind) {
    case ActionKind::Type:
      return "types " + Quoted(action.text) + " into " + std::to_string(action.controlId);
    case ActionKind::Click:
      return "clicks " + std::to_string(action.controlId);
    case ActionKind::PressKey:
      return "presses " + KeyName(action.controlId);
    case ActionKind::CloseWindow:
      return "closes the window";
    case ActionKind::Answer:
      return "answers " + Quoted(action.text) + " with " + ButtonName(action.button);
    case ActionKind::PickFolder:
      return "picks " + Quoted(action.text);
    case ActionKind::PickVirtualFolder:
      return "picks a virtual folder";
    case ActionKind::CancelPicker:
      return "cancels the folder picker";
    case ActionKind::Wait:
      return "waits " + std::to_string(action.milliseconds) + " ms";
  }
  // Reached only for a kind value outside the enum's listed members.
  return "does something";
}

bool Stalled() { return stalled; }

// Record and the window list call this too, so any recorded or window change restarts the idle
// bound.
void NoteActivity() { lastActivityMs = world::Now(); }

// The earliest of the next timer and the next scheduled event; false when there is neither.
bool NextWakeUp(HWND filter, DWORD* atMs) {
  DWORD timerAt = 0, eventAt = 0;
  bool haveTimer = NextTimerDue(filter, &timerAt);
  bool haveEvent = internal::NextEventTime(&eventAt);
  if (!haveTimer && !haveEvent) return false;
  *atMs = haveTimer ? timerAt : eventAt;
  if (haveTimer && haveEvent && eventAt < timerAt) *atMs = eventAt;
  if (*atMs < world::Now()) *atMs = world::Now();
  return true;
}

// Taking the Wait action first means the script's next action is not looked at until the wait
// ends.
void StartUserWait(DWORD milliseconds) {
  Record("user waits " + std::to_string(milliseconds) + " ms");
  TakeAction();
  userWaiting = true;
  // A Wait of 500 ms started at 1000 ends at 1500.
  waitUntilMs = world::Now() + milliseconds;
}

bool ContinueUserWait(HWND filter) {
  // False only when no wait is running; otherwise it advances time or ends the wait, and returns
  // true so the caller loops again.
  if (!userWaiting) return false;
  // The user is doing nothing: time runs timer by timer until the wait is over.
  DWORD now = world::Now();
  if (now < waitUntilMs) {
    DWORD nextAt = waitUntilMs;
    DWORD wakeUp;
    // Steps to the earlier of the wait's end and the next timer or event, so those fire at their
    // own times: at 1000, with the wait ending at 1500 and a timer at 1200, the clock moves 200 ms
    // and true is returned; a later call moves the remaining 300.
    if (NextWakeUp(filter, &wakeUp) && wakeUp < nextAt) nextAt = wakeUp;
    internal::AdvanceClock(nextAt - now);
    if (world::Now() < waitUntilMs) return true;
  }
  // Reached once the clock is at or past waitUntilMs: the wait ends and the idle bound restarts
  // from here.
  userWaiting = false;
  NoteActivity();
  return true;
}

bool RunDueEvents() {
  DWORD due = 0;
  // False when there is no event or the earliest lies in the future; AdvanceClock(0) then runs
  // everything due now without moving the clock.
  if (!internal::NextEventTime(&due) || due > world::Now()) return false;
  internal::AdvanceClock(0);
  return true;
}

const Action* NextModalAction(const std::string& shown) {
  // Each pass does one thing, in this order: a queued message, a step of a running wait, due
  // events, then the next action; a Wait action is started here instead of being returned.
  while (!stalled) {
    // Like any modal loop, the window keeps the program's other windows and timers running.
    MSG msg;
    if (PeekQueued(&msg, NULL, 0, 0, true)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    if (ContinueUserWait(NULL) || RunDueEvents()) continue;
    const Action* next = NextAction();
    if (!next) {
      internal::Stall(shown + " shown but the script has nothing left");
      return NULL;
    }
    // Left on the script untaken for the caller to take once it plays it.
    if (next->kind != ActionKind::Wait) return next;
    StartUserWait(next->milliseconds);
  }
  return NULL;
}

bool WaitForInput(HWND filter) {
  // After a stall every wait returns false at once.
  if (stalled) return false;
  if (ContinueUserWait(filter)) return true;
  // What other programs do at once comes before the user's next action.
  if (RunDueEvents()) {
    // Due events that keep running with no time passing count toward the busy-loop bound, as
    // zero-length advances below do.
    if (++zeroTimeWaits > kZeroTimeWaitBound) {
      internal::Stall("the program waits " + WaitingIn() + " while events keep falling due without time passing");
      return false;
    }
    return true;
  }
  const Action* next = NextAction();
  if (next) {
    zeroTimeWaits = 0;
    // Copied because TakeAction, called while playing, pops the front and would leave next
    // dangling.
    Action action = *next;
    switch (action.kind) {
      case ActionKind::Wait:
        StartUserWait(action.milliseconds);
        return true;
      // Answer and picker actions belong to a message box or a folder picker; met in a plain wait,
      // none is shown, so the run stalls.
      case ActionKind::Answer:
        internal::Stall("next action " + DescribeAction(action) + " but no message box is shown (the program waits " +
                        WaitingIn() + ")");
        return false;
      case ActionKind::PickFolder:
      case ActionKind::PickVirtualFolder:
      case ActionKind::CancelPicker:
        internal::Stall("next action " + DescribeAction(action) + " but no folder picker is shown (the program waits " +
                        WaitingIn() + ")");
        return false;
      default:
        return PlayOnWindow(action);
    }
  }
  // Nothing to play: let the world's time run to the next timer or event.
  DWORD nextAt = 0;
  // With no timer and no event the clock could never move, so no input would ever come.
  if (!NextWakeUp(filter, &nextAt)) {
    internal::Stall("the program waits for input " + WaitingIn() + " but the script has nothing left");
    return false;
  }
  DWORD now = world::Now();
  // Unsigned difference from the last activity: with lastActivityMs at 0, a next wake-up at 600001
  // exceeds 10 * 60 * 1000 and stalls even though a timer is pending, while one at 600000 does
  // not.
  if (nextAt - lastActivityMs > kIdleBoundMs) {
    internal::Stall("the program waits for input " + WaitingIn() +
                    ", the script has nothing left and nothing has happened for 10 minutes");
    return false;
  }
  // A wake-up already due (NextWakeUp raises past times to now) advances nothing and counts as a
  // busy wait; any real advance resets the count.
  if (nextAt == now) {
    if (++zeroTimeWaits > kZeroTimeWaitBound) {
      internal::Stall("the program waits " + WaitingIn() + " while events keep falling due without time passing");
      return false;
    }
  } else {
    zeroTimeWaits = 0;
  }
  // Moves the clock to the wake-up, running events due on the way; returning true lets the caller
  // fetch whatever fell due.
  internal::AdvanceClock(nextAt - now);
  return true;
}

std::string KeyName(int virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE: return "Esc";
    case VK_RETURN: return "Enter";
    case VK_TAB: return "Tab";
  }
  char name[16];
  // Other keys show as hex of their low 16 bits: 0x41 gives "0x41", 0x1B0 gives "0x1B0".
  snprintf(name, sizeof name, "0x%02X", (unsigned)virtualKey & 0xFFFF);
  return name;
}

const char* ButtonName(int button) {
  switch (button) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    case IDABORT: return "IDABORT";
    case IDRETRY: return "IDRETRY";
    case IDIGNORE: return "IDIGNORE";
    case IDYES: return "IDYES";
    case IDNO: return "IDNO";
    case 10: return "IDTRYAGAIN";
    case 11: return "IDCONTINUE";
  }
  // Any other value, including 0.
  return "no button";
}

// A new world also gets the default stall handler back: a test's handler must not outlive it.
void ResetScript() {
  // Every piece of the scripted user's state goes back to its starting value, so a new world
  // starts with an empty script and no stall.
  stallHandler = DefaultStallHandler;
  script.clear();
  stalled = false;
  lastActivityMs = 0;
  zeroTimeWaits = 0;
  userWaiting = false;
  waitUntilMs = 0;
}

}  // namespace ui
}  // namespace world
