// The window list: the program's dialogs, their controls, its message boxes and the top-level
// windows of simulated programs; z-order, activation, focus, visibility and placement.
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <memory>

#include "platform/host/ui/ui.h"

namespace {

// Owns every window, keyed by handle value; a Window* from Find stays valid only until
// RemoveWindow or ResetWindows erases that entry.
std::map<uintptr_t, std::unique_ptr<world::ui::Window>> windows;
// Holds only top-level kinds; controls never appear here.
std::vector<HWND> zOrder;  // top-level windows, topmost first
// Handles are handed out in steps of 4 from this value and are not reused until ResetWindows
// starts over.
uintptr_t nextHandle = 0x10010;
// The one focused window of the desktop; each dialog also keeps its own last focused child.
HWND focusWindow = NULL;
HCURSOR currentCursor = NULL;

// Icon and cursor handles are not windows but these bases plus a 16-bit id, so the id can be read
// back from the handle.
const uintptr_t kIconBase = 0x7C000000;
const uintptr_t kCursorBase = 0x7D000000;


// Everything but a control is top-level: dialogs, message boxes and foreign windows join the
// z-order.
bool IsTopLevelKind(world::ui::WindowKind kind) { return kind != world::ui::WindowKind::Control; }

// The window, or NULL with ERROR_INVALID_WINDOW_HANDLE, as the window functions report it.
world::ui::Window* FindOrFail(HWND window) {
  world::ui::Window* w = world::ui::Find(window);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

}  // namespace

namespace world {
namespace ui {

Window* Find(HWND window) {
  auto it = windows.find((uintptr_t)window);
  return it == windows.end() ? NULL : it->second.get();
}

Window* FindOwn(HWND window) {
  Window* w = Find(window);
  return (w && w->kind != WindowKind::Foreign) ? w : NULL;
}

Window* NewWindow(WindowKind kind) {
  std::unique_ptr<Window> w(new Window());
  w->handle = (HWND)nextHandle;
  nextHandle += 4;
  w->kind = kind;
  Window* raw = w.get();
  windows[(uintptr_t)raw->handle] = std::move(w);
  // A new top-level window goes above all others, visible or not.
  if (IsTopLevelKind(kind)) zOrder.insert(zOrder.begin(), raw->handle);
  NoteActivity();
  return raw;
}

void RemoveWindow(HWND window) {
  // Drops the z-order entry, every focus pointing at the window, its timers and queued messages,
  // and last the Window itself.
  for (size_t i = 0; i < zOrder.size(); ++i)
    if (zOrder[i] == window) {
      zOrder.erase(zOrder.begin() + i);
      break;
    }
  if (focusWindow == window) focusWindow = NULL;
  for (auto& entry : windows)
    if (entry.second->focus == window) entry.second->focus = NULL;
  KillTimersOf(window);
  DropMessagesOf(window);
  windows.erase((uintptr_t)window);
  NoteActivity();
}

// Returned by value: callers can go on iterating while windows are created or removed.
std::vector<HWND> TopLevelWindows() { return zOrder; }

void BringToTop(HWND window) {
  // A handle not in the z-order, such as a control, is left as it is.
  for (size_t i = 0; i < zOrder.size(); ++i)
    if (zOrder[i] == window) {
      zOrder.erase(zOrder.begin() + i);
      zOrder.insert(zOrder.begin(), window);
      return;
    }
}

HWND TopLevelOf(HWND window) {
  Window* w = Find(window);
  while (w && w->kind == WindowKind::Control) w = Find(w->parent);
  return w ? w->handle : NULL;
}

// Only controls are walked: true when ancestor is on window's parent chain, false for any
// top-level window.
bool IsDescendant(HWND ancestor, HWND window) {
  Window* w = Find(window);
  while (w && w->kind == WindowKind::Control) {
    if (w->parent == ancestor) return true;
    w = Find(w->parent);
  }
  return false;
}

HWND ActiveWindow() {
  for (HWND h : zOrder) {
    // Foreign windows are skipped, so another program's window on top does not become the active
    // one; GetForegroundWindow counts them.
    Window* w = FindOwn(h);
    if (w && w->visible) return h;
  }
  return NULL;
}

HWND InputWindow() {
  for (HWND h : zOrder) {
    Window* w = FindOwn(h);
    // Also needs enabled: a visible but disabled window is passed over for the next one down.
    if (w && w->visible && w->enabled) return h;
  }
  return NULL;
}

void SetVisible(HWND window, bool visible) {
  Window* w = Find(window);
  // Setting the current state again does nothing and records nothing.
  if (!w || w->visible == visible) return;
  w->visible = visible;
  NoteActivity();
  // Showing raises a top-level window to the top; hiding leaves it where it is.
  if (visible && IsTopLevelKind(w->kind)) BringToTop(window);
  // Only dialogs are recorded; message boxes, foreign windows and controls change silently here.
  if (w->kind != WindowKind::Dialog) return;
  if (!visible) {
    Record("window " + std::to_string(w->dialogId) + " closed");
    return;
  }
  Record("window " + std::to_string(w->dialogId) + " shown \"" + w->text + "\"");
  // Showing a dialog also records its visible children that have text, in template order: control
  // 1 with "OK" in dialog 115 gives the line   115/1 "OK".
  for (HWND child : w->children) {
    Window* c = Find(child);
    if (c && c->visible && !c->text.empty())
      Record("  " + std::to_string(w->dialogId) + "/" + std::to_string(c->controlId) + " \"" +
             c->text + "\"");
  }
}

std::string Describe(HWND window) {
  Window* w = Find(window);
  if (!w) return "no window";
  switch (w->kind) {
    case WindowKind::Dialog:
      return "window " + std::to_string(w->dialogId) + " \"" + w->text + "\"";
    case WindowKind::MessageBox:
      return "message box \"" + w->text + "\"";
    case WindowKind::Foreign:
      return "window \"" + w->text + "\" of process " + std::to_string(w->processId);
    case WindowKind::Control:
      // Recurses through the parent, giving "control 3 of window 115 ..." for a control.
      return "control " + std::to_string(w->controlId) + " of " + Describe(w->parent);
  }
  return "a window";
}

HWND FocusWindow() { return focusWindow; }

void SetFocusWindow(HWND window) {
  // Stored as given, unchecked; a control is also saved as its dialog's last focused child.
  focusWindow = window;
  Window* w = Find(window);
  if (w && w->kind == WindowKind::Control) {
    Window* dialog = Find(w->parent);
    if (dialog) dialog->focus = window;
  }
}

// Only the low 16 bits of id count: id 101 gives kIconBase + 101.
HICON IconHandle(int id) { return (HICON)(kIconBase + (uintptr_t)(WORD)id); }

int IconIdOf(HICON icon) {
  uintptr_t value = (uintptr_t)icon;
  // Accepts the base plus 1 to 0xFFFF; any other handle, the bare base included, gives 0.
  return (value > kIconBase && value <= kIconBase + 0xFFFF) ? (int)(value - kIconBase) : 0;
}

int CopyText(const std::string& text, char* buffer, int capacity) {
  // Returns the count copied, without the terminator: "Setup!" into capacity 5 copies "Setu" and
  // returns 4; a NULL or empty buffer gets nothing.
  if (!buffer || capacity <= 0) return 0;
  int count = (int)text.size();
  if (count > capacity - 1) count = capacity - 1;
  memcpy(buffer, text.data(), (size_t)count);
  buffer[count] = 0;
  return count;
}

}  // namespace ui

HWND FindDialog(int dialogId) {
  // Topmost first, so of two dialogs with the same number the upper one is found.
  for (HWND h : zOrder) {
    ui::Window* w = ui::Find(h);
    if (w && w->kind == ui::WindowKind::Dialog && w->dialogId == dialogId) return h;
  }
  return NULL;
}

// 0 for an unknown window or an icon not made by IconHandle.
int WindowIconId(HWND window, bool big) {
  ui::Window* w = ui::Find(window);
  if (!w) return 0;
  return ui::IconIdOf(big ? w->bigIcon : w->smallIcon);
}

// Reads the id back from the handle last given to SetCursor; 0 when none is set or it is not a
// LoadCursorA handle.
int CursorId() {
  uintptr_t value = (uintptr_t)currentCursor;
  return (value > kCursorBase && value <= kCursorBase + 0xFFFF) ? (int)(value - kCursorBase) : 0;
}

namespace internal {

HWND CreateForeignWindow(DWORD processId, const std::string& title, bool visible,
                         std::function<void(HWND, UINT, WPARAM, LPARAM)> onMessage) {
  // Fields are filled after NewWindow, which has already put the window on top of the z-order.
  ui::Window* w = ui::NewWindow(ui::WindowKind::Foreign);
  w->processId = processId;
  w->text = title;
  w->visible = visible;
  w->className = "VelmoraForeign";
  w->onMessage = std::move(onMessage);
  return w->handle;  // on top: a newly started program's window comes up above the setup's own
}

void DestroyForeignWindow(HWND window) {
  // Only foreign windows are removed; other handles are ignored.
  ui::Window* w = ui::Find(window);
  if (w && w->kind == ui::WindowKind::Foreign) ui::RemoveWindow(window);
}

bool IsForeignWindowTopmostSeen(HWND window) {
  ui::Window* w = ui::Find(window);
  // Set by SetWindowPos with HWND_TOPMOST; nothing shown here clears it.
  return w && w->topmostSeen;
}

}  // namespace internal
}  // namespace world

using world::ui::Find;
using world::ui::FindOwn;
using world::ui::Window;
using world::ui::WindowKind;

BOOL WINAPI IsWindow(HWND window) { return Find(window) != NULL; }

HWND WINAPI GetParent(HWND window) {
  Window* w = FindOrFail(window);
  if (!w) return NULL;
  // A control's parent is its dialog; a top-level window gives its owner only while that still
  // exists.
  if (w->kind == WindowKind::Control) return w->parent;
  // A pop-up's parent is its owner.
  return Find(w->owner) ? w->owner : NULL;
}

int WINAPI GetDlgCtrlID(HWND window) {
  Window* w = FindOrFail(window);
  return (w && w->kind == WindowKind::Control) ? w->controlId : 0;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  // Returns whether it was disabled before; asking for the current state changes nothing and sends
  // nothing.
  bool wasDisabled = !w->enabled;
  bool nowEnabled = enable != FALSE;
  if (w->enabled != nowEnabled) {
    w->enabled = nowEnabled;
    if (!nowEnabled) {
      HWND focus = world::ui::FocusWindow();
      // Disabling takes the focus away when the window or one of its controls has it.
      if (focus == window || world::ui::IsDescendant(window, focus)) world::ui::SetFocusWindow(NULL);
    }
    // Only the program's own dialogs and controls get WM_ENABLE; foreign windows and message boxes
    // only change the flag.
    if (w->kind != WindowKind::Foreign && w->kind != WindowKind::MessageBox)
      world::ui::Deliver(window, WM_ENABLE, nowEnabled, 0);
  }
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  Window* w = FindOrFail(window);
  return w && w->enabled;
}

BOOL WINAPI ShowWindow(HWND window, int cmdShow) {
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  bool wasVisible = w->visible;
  // Every command but SW_HIDE shows the window; the result is the previous visibility.
  world::ui::SetVisible(window, cmdShow != SW_HIDE);
  return wasVisible;
}

BOOL WINAPI ShowWindowAsync(HWND window, int cmdShow) {
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  if (w->kind == WindowKind::Foreign) {
    // The other program shows its window when it gets to it; for the world that is now.
    w->visible = cmdShow != SW_HIDE;
    // Raised directly, without SetVisible, so nothing is recorded and the idle bound does not
    // restart.
    if (w->visible) world::ui::BringToTop(window);
    return TRUE;
  }
  ShowWindow(window, cmdShow);
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND window) { return FindOrFail(window) != NULL; }

BOOL WINAPI IsWindowVisible(HWND window) {
  Window* w = Find(window);
  // A control counts as visible only when it and every window up its parent chain are visible; an
  // unknown handle is not visible.
  while (w) {
    if (!w->visible) return FALSE;
    if (w->kind != WindowKind::Control) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  if (!(flags & SWP_NOMOVE)) {
    // Coordinates are kept as shorts, so values outside that range are cut.
    w->x = (short)x;
    w->y = (short)y;
  }
  if (!(flags & SWP_NOSIZE)) {
    w->cx = (short)cx;
    w->cy = (short)cy;
  }
  if (!(flags & SWP_NOZORDER) && w->kind != WindowKind::Control) {
    if (insertAfter == HWND_TOPMOST) {
      w->topmost = true;
      // topmostSeen stays set even if HWND_NOTOPMOST later clears topmost.
      w->topmostSeen = true;
      world::ui::BringToTop(window);
    } else if (insertAfter == HWND_NOTOPMOST) {
      // Clears the flag without moving the window; HWND_BOTTOM or a window handle here changes
      // nothing in the z-order.
      w->topmost = false;
    } else if (insertAfter == HWND_TOP) {
      world::ui::BringToTop(window);
    }
  }
  if (flags & SWP_SHOWWINDOW) {
    // Foreign windows only take the flag: no raise and no record.
    if (w->kind == WindowKind::Foreign)
      w->visible = true;
    else
      world::ui::SetVisible(window, true);
  }
  if (flags & SWP_HIDEWINDOW) {
    if (w->kind == WindowKind::Foreign)
      w->visible = false;
    else
      world::ui::SetVisible(window, false);
  }
  return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
  HWND previous = world::ui::FocusWindow();
  // Clearing the focus always succeeds and returns the previous one.
  if (window == NULL) {
    world::ui::SetFocusWindow(NULL);
    return previous;
  }
  Window* w = FindOrFail(window);
  if (!w) return NULL;
  if (w->kind == WindowKind::Foreign) {
    SetLastError(ERROR_ACCESS_DENIED);
    return NULL;
  }
  // A disabled window refuses the focus without setting an error; the focus stays where it was.
  if (!w->enabled) return NULL;
  world::ui::SetFocusWindow(window);
  return previous;
}

HWND WINAPI GetFocus(void) { return world::ui::FocusWindow(); }

HWND WINAPI GetActiveWindow(void) { return world::ui::ActiveWindow(); }

HWND WINAPI GetForegroundWindow(void) {
  // Unlike GetActiveWindow, foreign windows count: a visible window of another program on top is
  // the foreground one.
  for (HWND h : world::ui::TopLevelWindows()) {
    Window* w = Find(h);
    if (w && w->visible) return h;
  }
  return NULL;
}

HWND WINAPI GetLastActivePopup(HWND window) {
  Window* w = FindOrFail(window);
  if (!w) return NULL;
  // The topmost visible window owned, directly or not, by `window`; else the window itself.
  for (HWND h : world::ui::TopLevelWindows()) {
    Window* candidate = FindOwn(h);
    if (!candidate || !candidate->visible || h == window) continue;
    // Follows the owner chain upward; a window that owns itself ends the walk.
    for (Window* o = Find(candidate->owner); o; o = Find(o->owner)) {
      if (o->handle == window) return h;
      if (o->owner == o->handle) break;
    }
  }
  return window;
}

LONG WINAPI GetWindowLongA(HWND window, int index) {
  Window* w = FindOrFail(window);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      // style keeps neither flag, so WS_VISIBLE and WS_DISABLED are put back from the visible and
      // enabled fields.
      return (LONG)(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE:
      return (LONG)w->exStyle;
    case GWL_ID:
      return w->kind == WindowKind::Control ? w->controlId : 0;
  }
  // Any other index fails with ERROR_INVALID_INDEX.
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Only dialogs have the DWLP_USER slot; a dialog's procedure keeps its own record there.
static Window* DialogWithUserSlot(HWND window, int index) {
  Window* w = FindOrFail(window);
  if (!w) return NULL;
  // Any other index, or a window that is not a dialog, fails with ERROR_INVALID_INDEX.
  if (index != DWLP_USER || w->kind != WindowKind::Dialog) {
    SetLastError(ERROR_INVALID_INDEX);
    return NULL;
  }
  return w;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  Window* w = DialogWithUserSlot(window, index);
  if (!w) return 0;
  // Returns the previous value, 0 the first time.
  LONG_PTR previous = w->dialogUser;
  w->dialogUser = value;
  return previous;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
  Window* w = DialogWithUserSlot(window, index);
  return w ? w->dialogUser : 0;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  // Foreign windows and message boxes only store the text; the program's own dialogs and controls
  // get WM_SETTEXT and handle it in their message code.
  if (w->kind == WindowKind::Foreign || w->kind == WindowKind::MessageBox) {
    w->text = text ? text : "";
    return TRUE;
  }
  return world::ui::Deliver(window, WM_SETTEXT, 0, (LPARAM)(text ? text : "")) != 0;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount) {
  // The buffer is emptied first, so a failing call still leaves a terminated empty string.
  if (text && maxCount > 0) text[0] = 0;
  Window* w = FindOrFail(window);
  if (!w || !text || maxCount <= 0) return 0;
  if (w->kind == WindowKind::Foreign || w->kind == WindowKind::MessageBox)
    return world::ui::CopyText(w->text, text, maxCount);
  return (int)world::ui::Deliver(window, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)text);
}

int WINAPI GetWindowTextLengthA(HWND window) {
  Window* w = FindOrFail(window);
  if (!w) return 0;
  if (w->kind == WindowKind::Foreign || w->kind == WindowKind::MessageBox) return (int)w->text.size();
  return (int)world::ui::Deliver(window, WM_GETTEXTLENGTH, 0, 0);
}

BOOL WINAPI EnumWindows(WNDENUMPROC enumFunc, LPARAM lParam) {
  if (!enumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A snapshot: the callback may close windows (a program that quits at once).
  for (HWND h : world::ui::TopLevelWindows()) {
    // Skips a window an earlier callback destroyed; a FALSE from the callback ends the enumeration
    // with FALSE.
    if (!Find(h)) continue;
    if (!enumFunc(h, lParam)) return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  Window* w = FindOrFail(window);
  if (!w) {
    if (processId) *processId = 0;
    return 0;
  }
  // Foreign windows report their simulated process; all others the program's own.
  DWORD pid = w->kind == WindowKind::Foreign ? w->processId : world::internal::OwnProcessId();
  if (processId) *processId = pid;
  return pid + 1;  // each simulated process has one thread; its id only needs to be non-zero
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
  for (HWND h : world::ui::TopLevelWindows()) {
    Window* w = Find(h);
    if (!w) continue;
    if (className) {
      // The class atom 32770 or the name "#32770" stands for the dialog class, which matches
      // dialogs and message boxes only; any other atom matches nothing, and any other name is
      // compared with className ignoring case.
      bool dialogClass = IS_INTRESOURCE(className) ? LOWORD(className) == 32770
                                                    : lstrcmpiA(className, "#32770") == 0;
      bool matches = IS_INTRESOURCE(className) ? dialogClass
                                               : (dialogClass || lstrcmpiA(className, w->className.c_str()) == 0);
      if (!matches) continue;
      if (dialogClass && w->kind != WindowKind::Dialog && w->kind != WindowKind::MessageBox) continue;
    }
    // The title must match in full, ignoring case; with both arguments NULL the topmost top-level
    // window is returned, visible or not.
    if (windowName && lstrcmpiA(windowName, w->text.c_str()) != 0) continue;
    return h;
  }
  return NULL;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
  if (!iconName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  if (!instance) {
    // The system's icons.
    if (IS_INTRESOURCE(iconName) && LOWORD(iconName) >= 32512 && LOWORD(iconName) <= 32518)
      return world::ui::IconHandle(LOWORD(iconName));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return NULL;
  }
  if (!IS_INTRESOURCE(iconName)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return NULL;
  }
  // A module's icon is only handed out when a group icon resource with that number exists.
  if (!FindResourceA(instance, iconName, RT_GROUP_ICON)) return NULL;
  return world::ui::IconHandle(LOWORD(iconName));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
  // Only cursors with a NULL instance and an id in 32512-32516 or 32640-32651 are known; the
  // handle is kCursorBase plus the id, which CursorId reads back.
  if (!instance && IS_INTRESOURCE(cursorName) && cursorName &&
      ((LOWORD(cursorName) >= 32512 && LOWORD(cursorName) <= 32516) ||
       (LOWORD(cursorName) >= 32640 && LOWORD(cursorName) <= 32651)))
    return (HCURSOR)(kCursorBase + LOWORD(cursorName));
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return NULL;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = currentCursor;
  // Any value is stored unchecked, NULL included.
  currentCursor = cursor;
  return previous;
}

namespace world {
namespace ui {

void ResetWindows() {
  // Handles restart at 0x10010, so a new world hands out the same values again; no activity is
  // noted.
  windows.clear();
  zOrder.clear();
  nextHandle = 0x10010;
  focusWindow = NULL;
  currentCursor = NULL;
}

}  // namespace ui
}  // namespace world
