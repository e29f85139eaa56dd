// The program's one message queue: posting and sending, GetMessageA and PeekMessageA,
// dispatching, the quit message and timers on the world's clock.
#include <deque>
#include <vector>

#include "platform/host/ui/ui.h"

namespace {

using world::ui::Find;
using world::ui::Window;
using world::ui::WindowKind;

// dueMs is an absolute time on world::Now(), and window is NULL for a timer that belongs to no
// window.
struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  DWORD dueMs;
  TIMERPROC proc;
};

// Holds the posted messages of every window plus thread messages, oldest first.
std::deque<MSG> queue;
std::vector<Timer> timers;
bool quitPending = false;
int quitCode = 0;
// Ids for timers with no window, one per SetTimer call and counting up. ResetMessages restores the
// start value.
UINT_PTR nextThreadTimerId = 0x7FF0;


// A filter value that selects only messages posted with a NULL window.
const HWND kThreadMessagesOnly = (HWND)(LONG_PTR)-1;

bool WindowMatches(HWND window, HWND filter) {
  if (filter == NULL) return true;
  if (filter == kThreadMessagesOnly) return window == NULL;
  // A window filter also takes the messages of that window's descendants.
  return window == filter || world::ui::IsDescendant(filter, window);
}

bool RangeMatches(UINT message, UINT filterMin, UINT filterMax) {
  // Both bounds zero means no filter. Otherwise the range is inclusive, and a minimum above the
  // maximum matches nothing.
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = world::Now();
  m.pt.x = m.pt.y = 0;
  return m;
}

// Calls a simulated program's window; the callback may close that window at once.
void ToForeign(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (!w || !w->onMessage) return;
  // A copy of the callback is called, so it stays valid even if the window and its record go away
  // during the call.
  std::function<void(HWND, UINT, WPARAM, LPARAM)> callback = w->onMessage;
  callback(window, message, wParam, lParam);
}

}  // namespace

namespace world {
namespace ui {

LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (!w) return 0;
  switch (w->kind) {
    case WindowKind::Dialog:
      return DialogMessage(window, message, wParam, lParam);
    case WindowKind::Control:
      return ControlMessage(window, message, wParam, lParam);
    case WindowKind::Foreign:
      ToForeign(window, message, wParam, lParam);
      return 0;
    // A message box ignores every message and answers 0.
    case WindowKind::MessageBox:
      return 0;
  }
  return 0;
}

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window) {
    Window* w = Find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (w->kind == WindowKind::Foreign) {
      ToForeign(window, message, wParam, lParam);  // its own queue: it reacts on the clock
      return true;
    }
  }
  // A NULL window queues a thread message.
  queue.push_back(MakeMessage(window, message, wParam, lParam));
  return true;
}

bool PeekQueued(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  // The first matching message in posting order is taken, wherever it sits. Earlier non-matching
  // messages stay queued in their order.
  for (size_t i = 0; i < queue.size(); ++i) {
    if (!WindowMatches(queue[i].hwnd, filter) || !RangeMatches(queue[i].message, filterMin, filterMax))
      continue;
    *msg = queue[i];
    if (remove) queue.erase(queue.begin() + i);
    return true;
  }
  if (!RangeMatches(WM_TIMER, filterMin, filterMax)) return false;
  // Timers that are due come once the queue is empty, one message however late they are.
  int due = -1;
  DWORD now = world::Now();
  for (size_t i = 0; i < timers.size(); ++i) {
    // On a tie, the timer earlier in the list is kept.
    if (timers[i].dueMs > now || !WindowMatches(timers[i].window, filter)) continue;
    if (due < 0 || timers[i].dueMs < timers[due].dueMs) due = (int)i;
  }
  if (due < 0) return false;
  Timer& t = timers[due];
  *msg = MakeMessage(t.window, WM_TIMER, t.id, (LPARAM)t.proc);
  // The timer is rescheduled from now, not from its old due time. With elapse 100 and due 1000,
  // fetching at 1350 gives one WM_TIMER and makes the next one due at 1450. A peek without removal
  // leaves it due.
  if (remove) t.dueMs = now + t.elapse;
  return true;
}

// Finds the earliest due time among the timers matching filter, whether due yet or not, and
// returns false when there are none.
bool NextTimerDue(HWND filter, DWORD* atMs) {
  bool found = false;
  for (const Timer& t : timers) {
    if (!WindowMatches(t.window, filter)) continue;
    if (!found || t.dueMs < *atMs) *atMs = t.dueMs;
    found = true;
  }
  return found;
}

Fetch FetchMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool takeQuit) {
  for (;;) {
    if (PeekQueued(msg, filter, filterMin, filterMax, true)) return Fetch::Message;
    // The quit is handed out only once nothing matching is queued or due.
    if (quitPending && takeQuit) {
      quitPending = false;
      *msg = MakeMessage(NULL, WM_QUIT, (WPARAM)quitCode, 0);
      return Fetch::Quit;
    }
    // When waiting cannot bring input, a WM_QUIT with code 0 is written and Stalled is returned.
    if (Stalled() || !WaitForInput(filter)) {
      *msg = MakeMessage(NULL, WM_QUIT, 0, 0);
      return Fetch::Stalled;
    }
  }
}

void KillTimersOf(HWND window) {
  // Walks backwards, so each erase leaves the indices still to visit unchanged.
  for (size_t i = timers.size(); i-- > 0;)
    if (timers[i].window == window) timers.erase(timers.begin() + i);
}

void DropMessagesOf(HWND window) {
  for (size_t i = queue.size(); i-- > 0;)
    if (queue[i].hwnd == window) queue.erase(queue.begin() + i);
}

}  // namespace ui
}  // namespace world

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Find(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Delivered at once, skipping the queue.
  return world::ui::Deliver(window, message, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return world::ui::Post(window, message, wParam, lParam) ? TRUE : FALSE;
}

// After a stall the loop is told to quit, so that a program never waits for ever.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (window && window != kThreadMessagesOnly && !Find(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  world::ui::Fetch got = world::ui::FetchMessage(msg, window, filterMin, filterMax, true);
  // Returns 1 for a message, 0 for a quit or a stall, so a GetMessageA loop ends after a stall.
  return got == world::ui::Fetch::Message && msg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) return FALSE;
  if (world::ui::PeekQueued(msg, window, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0)) return TRUE;
  // The quit ignores the window and range filters and comes only when nothing else matched.
  // PeekMessageA never waits.
  if (quitPending) {
    *msg = MakeMessage(NULL, WM_QUIT, (WPARAM)quitCode, 0);
    if (removeMsg & PM_REMOVE) quitPending = false;
    return TRUE;
  }
  return FALSE;
}

// Reports WM_KEYDOWN as translated but posts no character message.
BOOL WINAPI TranslateMessage(const MSG* msg) { return msg && msg->message == WM_KEYDOWN; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a procedure goes to that procedure even when it has a window, so the window's own
  // handling never sees it.
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = (TIMERPROC)msg->lParam;
    proc(msg->hwnd, WM_TIMER, (UINT_PTR)msg->wParam, GetTickCount());
    return 0;
  }
  // Thread messages and messages for windows that no longer exist are dropped.
  if (!msg->hwnd || !Find(msg->hwnd)) return 0;
  return world::ui::Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  quitPending = true;
  quitCode = exitCode;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerFunc) {
  if (world::internal::FaultFires("SetTimer", "")) return 0;
  if (window && !Find(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // For example, an elapse of 0 becomes 10.
  if (elapse < 10) elapse = 10;  // USER_TIMER_MINIMUM
  if (elapse > 0x7FFFFFFF) elapse = 0x7FFFFFFF;
  DWORD due = world::Now() + elapse;
  // Only a timer with a window is reset in place. The same window and id replace its period, due
  // time and procedure.
  for (Timer& t : timers)
    if (t.window == window && window && t.id == id) {
      t.elapse = elapse;
      t.dueMs = due;
      t.proc = timerFunc;
      return id ? id : 1;
    }
  // A thread timer gets a fresh id on every call, whatever id is passed in.
  if (!window) id = nextThreadTimerId++;
  timers.push_back(Timer{window, id, elapse, due, timerFunc});
  // A zero id is reported as 1, so a success never returns 0.
  return id ? id : 1;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  // Removes only the first match. With a NULL window, the id must be one that SetTimer returned.
  for (size_t i = 0; i < timers.size(); ++i)
    if (timers[i].window == window && timers[i].id == id) {
      timers.erase(timers.begin() + i);
      return TRUE;
    }
  return FALSE;
}

namespace world {
namespace ui {

// Clears the queue, the timers and any pending quit, returning to the state at program start.
void ResetMessages() {
  queue.clear();
  timers.clear();
  quitPending = false;
  quitCode = 0;
  nextThreadTimerId = 0x7FF0;
}

}  // namespace ui
}  // namespace world
