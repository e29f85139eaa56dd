// Dialogs built from the templates in the resources: creation, the dialog's default
// handling, modal loops, EndDialog, destruction and the dialog-item helpers.
#include <string>

#include "platform/host/ui/ui.h"

namespace {

using world::ui::ControlClass;
using world::ui::Find;
using world::ui::FindOwn;
using world::ui::Window;
using world::ui::WindowKind;

// Resolves a handle that must be a dialog. Anything else, a control included, sets
// ERROR_INVALID_WINDOW_HANDLE and yields NULL.
Window* FindDialog(HWND dialog) {
  Window* w = Find(dialog);
  if (!w || w->kind != WindowKind::Dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return NULL;
  }
  return w;
}

// A non-negative ordinal picks the predefined name; otherwise the name's text is used. The match
// is case-insensitive, and an unknown ordinal gives an empty className and Other.
ControlClass ClassOf(const world::ui::TemplateName& name, std::string* className) {
  std::string text = name.ordinal >= 0 ? world::ui::PredefinedClassName(name.ordinal) : name.name;
  *className = text;
  if (lstrcmpiA(text.c_str(), "Button") == 0) return ControlClass::Button;
  if (lstrcmpiA(text.c_str(), "Edit") == 0) return ControlClass::Edit;
  if (lstrcmpiA(text.c_str(), "Static") == 0) return ControlClass::Static;
  if (lstrcmpiA(text.c_str(), "ListBox") == 0) return ControlClass::ListBox;
  if (lstrcmpiA(text.c_str(), "ScrollBar") == 0) return ControlClass::ScrollBar;
  if (lstrcmpiA(text.c_str(), "ComboBox") == 0) return ControlClass::ComboBox;
  return ControlClass::Other;
}

// The control that gets the focus when a dialog starts: its first enabled, visible tab stop.
HWND FirstTabStop(HWND dialog) {
  Window* d = Find(dialog);
  if (!d) return NULL;
  // Children are kept in template order, so the first qualifying item of the template wins.
  for (HWND child : d->children) {
    Window* c = Find(child);
    if (c && (c->style & WS_TABSTOP) && c->enabled && c->visible) return child;
  }
  return NULL;
}

// Moves the focus to the next (or previous) tab stop of the dialog, wrapping around.
void MoveFocus(HWND dialog, bool backwards) {
  Window* d = Find(dialog);
  if (!d || d->children.empty()) return;
  std::vector<HWND> stops;
  for (HWND child : d->children) {
    Window* c = Find(child);
    if (c && (c->style & WS_TABSTOP) && c->enabled && c->visible) stops.push_back(child);
  }
  if (stops.empty()) return;
  HWND focus = world::ui::FocusWindow();
  // If at stays equal to stops.size(), the focus is not on a tab stop of this dialog.
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == focus) at = i;
  size_t next;
  // Example with three stops: focus on index 0 going backwards gives (0+3-1)%3 = 2, the last, and
  // going forwards from 2 gives 0. With no focused stop, forwards starts at 0 and backwards at the
  // last.
  if (at == stops.size())
    next = backwards ? stops.size() - 1 : 0;
  else
    next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  world::ui::SetFocusWindow(stops[next]);
}

// Builds the dialog and its controls, runs WM_INITDIALOG and shows it when the template asks.
HWND BuildDialog(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                 LPARAM initParam, bool modal) {
  // A NULL parent is allowed, but a non-NULL one must be a known window.
  if (parent && !Find(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return NULL;
  }
  HRSRC resource = FindResourceA(instance, templateName, RT_DIALOG);
  if (!resource) return NULL;  // FindResourceA left 1813 or 1814
  HGLOBAL loaded = LoadResource(instance, resource);
  const void* bytes = loaded ? LockResource(loaded) : NULL;
  DWORD size = SizeofResource(instance, resource);
  // size comes from SizeofResource, so parsing is bounded by the resource. A null bytes pointer
  // also ends here, with ERROR_RESOURCE_DATA_NOT_FOUND.
  std::shared_ptr<const world::ui::DialogTemplate> shared = world::ui::SharedDialogTemplate(bytes, size);
  if (!shared) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return NULL;
  }
  const world::ui::DialogTemplate& t = *shared;

  Window* d = world::ui::NewWindow(WindowKind::Dialog);
  HWND dialog = d->handle;
  // Only numeric template names give a dialog id; named ones get -1, and controls copy the
  // dialog's value.
  d->dialogId = IS_INTRESOURCE(templateName) ? LOWORD(templateName) : -1;
  d->className = "#32770";
  // WS_VISIBLE and WS_DISABLED are held in the visible and enabled fields rather than the style
  // bits. The dialog's visibility is set only at the end, after WM_INITDIALOG.
  d->style = t.style & ~(DWORD)(WS_VISIBLE | WS_DISABLED);
  d->exStyle = t.exStyle;
  d->enabled = !(t.style & WS_DISABLED);
  d->text = t.title;
  d->x = t.x;
  d->y = t.y;
  d->cx = t.cx;
  d->cy = t.cy;
  d->owner = world::ui::TopLevelOf(parent);
  d->dialogProc = dialogProc;
  d->modal = modal;
  for (const world::ui::DialogItemTemplate& item : t.items) {
    Window* c = world::ui::NewWindow(WindowKind::Control);
    c->parent = dialog;
    c->dialogId = d->dialogId;
    // A 16-bit -1 reads back as 0xFFFF through the 32-bit id, so it is stored as -1.
    c->controlId = item.id == 0xFFFF ? -1 : item.id;
    c->controlClass = ClassOf(item.windowClass, &c->className);
    c->style = item.style & ~(DWORD)(WS_VISIBLE | WS_DISABLED);
    c->exStyle = item.exStyle;
    c->visible = (item.style & WS_VISIBLE) != 0;
    c->enabled = !(item.style & WS_DISABLED);
    c->x = item.x;
    c->y = item.y;
    c->cx = item.cx;
    c->cy = item.cy;
    // A numeric title is kept as an icon id, and a text title as the control's text.
    if (item.title.ordinal >= 0)
      c->iconId = item.title.ordinal;
    else
      c->text = item.title.name;
    // d is looked up again instead of being kept, so no Window pointer is held across the creation
    // of another window.
    d = Find(dialog);
    d->children.push_back(c->handle);
  }

  HWND firstStop = FirstTabStop(dialog);
  // wParam carries the control that would get the focus. A nonzero return, or having no procedure
  // at all, lets that control take it.
  INT_PTR setFocus = dialogProc ? dialogProc(dialog, WM_INITDIALOG, (WPARAM)firstStop, initParam) : TRUE;
  d = Find(dialog);
  // The procedure may call DestroyWindow during WM_INITDIALOG, in which case the handle is gone
  // and NULL is returned.
  if (!d) return NULL;  // the procedure destroyed its own window
  if (setFocus && firstStop && Find(firstStop)) world::ui::SetFocusWindow(firstStop);
  // A dialog ended with EndDialog during WM_INITDIALOG is not shown.
  if ((t.style & WS_VISIBLE) && !d->ended) world::ui::SetVisible(dialog, true);
  return dialog;
}

void DestroyDialogTree(HWND window);

// Destroys the windows owned by `owner` first, as Windows does.
void DestroyOwned(HWND owner) {
  // Recursion through DestroyDialogTree removes owned windows depth first. The h != owner test
  // keeps a window that owns itself from recursing forever.
  for (HWND h : world::ui::TopLevelWindows()) {
    Window* w = FindOwn(h);
    if (w && w->owner == owner && h != owner) DestroyDialogTree(h);
  }
}

void DestroyDialogTree(HWND window) {
  Window* w = FindOwn(window);
  if (!w) return;
  // Order: owned windows first, then hiding, then WM_DESTROY while the children still exist, then
  // removal.
  DestroyOwned(window);
  world::ui::SetVisible(window, false);
  world::ui::Deliver(window, WM_DESTROY, 0, 0);
  // Handling WM_DESTROY may already have removed the window.
  w = Find(window);
  if (!w) return;
  // Iterates a copy, so the removals do not disturb the loop.
  std::vector<HWND> children = w->children;
  for (HWND child : children) world::ui::RemoveWindow(child);
  world::ui::RemoveWindow(window);
}

}  // namespace

namespace world {
namespace ui {

HWND ChildById(HWND dialog, int id) {
  Window* d = Find(dialog);
  if (!d) return NULL;
  for (HWND child : d->children) {
    Window* c = Find(child);
    if (c && c->controlId == id) return child;
  }
  return NULL;
}

// The first button child styled BS_DEFPUSHBUTTON gives its id. With no such child, or no dialog,
// the result is IDOK.
int DefaultButtonId(HWND dialog) {
  Window* d = Find(dialog);
  if (!d) return IDOK;
  for (HWND child : d->children) {
    Window* c = Find(child);
    if (c && c->controlClass == ControlClass::Button && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return c->controlId;
  }
  return IDOK;
}

// The dialog procedure first; what it leaves (FALSE) gets the dialog's default handling.
LRESULT DialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* d = Find(dialog);
  if (!d) return 0;
  DLGPROC proc = d->dialogProc;
  // A nonzero return from the procedure means the message was handled, so the default handling
  // below is skipped and the caller gets 0.
  if (proc && proc(dialog, message, wParam, lParam)) return 0;
  // The procedure may have destroyed the dialog.
  d = Find(dialog);
  if (!d) return 0;
  switch (message) {
    case WM_CLOSE: {
      // The close box is Cancel, unless the dialog's Cancel button is disabled.
      HWND cancel = ChildById(dialog, IDCANCEL);
      Window* c = Find(cancel);
      if (c && !c->enabled) return 0;
      // Posted rather than sent, so the Cancel command reaches the procedure through the message
      // loop. With no Cancel button, lParam is NULL and the command still goes out.
      Post(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
      return 0;
    }
    case WM_SETTEXT:
      // A NULL text clears the title, and the call always reports success.
      d->text = lParam ? (const char*)lParam : "";
      return TRUE;
    case WM_GETTEXT:
      return CopyText(d->text, (char*)lParam, (int)wParam);
    case WM_GETTEXTLENGTH:
      return (LRESULT)d->text.size();
    case WM_SETICON: {
      // Any wParam other than ICON_BIG replaces the small icon. The icon that was there before is
      // returned.
      HICON previous = wParam == ICON_BIG ? d->bigIcon : d->smallIcon;
      if (wParam == ICON_BIG)
        d->bigIcon = (HICON)lParam;
      else
        d->smallIcon = (HICON)lParam;
      return (LRESULT)previous;
    }
    case DM_GETDEFID:
      return MAKELONG(DefaultButtonId(dialog), 0x534B);  // DC_HASDEFID
    case WM_NEXTDLGCTL:
      // A nonzero lParam means wParam is the control to focus. Otherwise a nonzero wParam steps
      // backwards.
      if (lParam)
        SetFocusWindow((HWND)wParam);
      else
        MoveFocus(dialog, wParam != 0);
      return 0;
  }
  return 0;
}

}  // namespace ui
}  // namespace world

using world::ui::ChildById;

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                               DLGPROC dialogProc, LPARAM initParam) {
  // A fault planned for this call fails it before any work is done.
  if (world::internal::FaultFires("CreateDialogParamA", "")) return NULL;
  return BuildDialog(instance, templateName, parent, dialogProc, initParam, false);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                               DLGPROC dialogProc, LPARAM initParam) {
  if (world::internal::FaultFires("DialogBoxParamA", "")) return -1;
  // The owner is disabled only if it was enabled. The later re-enable therefore restores its
  // earlier state and never enables a window the program had disabled itself.
  HWND owner = world::ui::TopLevelOf(parent);
  // The owner takes no input while the dialog runs.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  HWND dialog = BuildDialog(instance, templateName, parent, dialogProc, initParam, true);
  if (!dialog) {
    if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    return -1;
  }
  Window* d = Find(dialog);
  // The dialog is shown here whatever the template's WS_VISIBLE says, unless WM_INITDIALOG already
  // ended it.
  if (d && !d->ended) world::ui::SetVisible(dialog, true);
  INT_PTR result = -1;
  for (;;) {
    d = Find(dialog);
    if (!d) break;  // destroyed from its own procedure
    if (d->ended) {
      result = d->endResult;
      break;
    }
    MSG msg;
    // takeQuit is false, so a pending quit is left for the program's own loop. A stall ends the
    // dialog with -1.
    world::ui::Fetch got = world::ui::FetchMessage(&msg, NULL, 0, 0, false);
    if (got == world::ui::Fetch::Stalled) {
      result = -1;
      break;
    }
    // Any result other than a message loops back to check the dialog again.
    if (got != world::ui::Fetch::Message) continue;
    if (!IsDialogMessageA(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  // The dialog is destroyed only here; EndDialog merely hides it and marks it ended.
  if (IsWindow(dialog)) DestroyDialogTree(dialog);
  return result;
}

// Returns FALSE for a handle that is not a dialog. Calling it twice keeps the last result.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  Window* d = FindDialog(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->endResult = result;
  // The window goes at once; a modal loop then destroys it, a modeless one stays hidden.
  world::ui::SetVisible(dialog, false);
  return TRUE;
}

BOOL WINAPI DestroyWindow(HWND window) {
  Window* w = Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->kind == WindowKind::Foreign) {  // another program's window
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A control is unlinked from its dialog's child list and removed without WM_DESTROY. Every other
  // kind goes through the full teardown.
  if (w->kind == WindowKind::Control) {
    Window* d = Find(w->parent);
    if (d)
      for (size_t i = 0; i < d->children.size(); ++i)
        if (d->children[i] == window) {
          d->children.erase(d->children.begin() + i);
          break;
        }
    world::ui::RemoveWindow(window);
    return TRUE;
  }
  DestroyDialogTree(window);
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  if (!FindDialog(dialog)) return NULL;
  HWND child = ChildById(dialog, id);
  if (!child) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return child;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND child = GetDlgItem(dialog, id);
  if (!child) return FALSE;
  return SetWindowTextA(child, text);
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  // The buffer is emptied first, so a missing dialog or control still leaves an empty string.
  if (text && maxCount > 0) text[0] = 0;
  HWND child = GetDlgItem(dialog, id);
  if (!child) return 0;
  return (UINT)GetWindowTextA(child, text, maxCount);
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND child = GetDlgItem(dialog, id);
  if (!child) return 0;
  return SendMessageA(child, message, wParam, lParam);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND child = GetDlgItem(dialog, id);
  if (!child) return FALSE;
  SendMessageA(child, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  HWND child = GetDlgItem(dialog, id);
  if (!child) return 0;
  return (UINT)SendMessageA(child, BM_GETCHECK, 0, 0);
}

BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  Window* d = FindDialog(dialog);
  if (!d) return FALSE;
  // A copy is used, since BM_SETCHECK handling may change the child list.
  std::vector<HWND> children = d->children;
  for (HWND child : children) {
    Window* c = Find(child);
    // Ids run from firstId to lastId inclusive. With 101..103 and checkId 102, 102 is checked and
    // 101 and 103 are unchecked; a checkId outside the range unchecks all of them.
    if (!c || c->controlId < firstId || c->controlId > lastId) continue;
    SendMessageA(child, BM_SETCHECK, c->controlId == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (!msg || !FindDialog(dialog)) return FALSE;
  // Messages for windows outside the dialog are left to the caller.
  if (msg->hwnd != dialog && !world::ui::IsDescendant(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_ESCAPE:
        // Cancel even when the Cancel button is disabled: only the close box checks it.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)ChildById(dialog, IDCANCEL));
        return TRUE;
      case VK_RETURN: {
        // A focused push button is pressed; otherwise the dialog's default button.
        Window* focus = Find(world::ui::FocusWindow());
        // A focused push button of this dialog wins over the default button. For example, Return
        // with the focus on an IDNO push button sends IDNO.
        int id = (focus && focus->parent == dialog && world::ui::IsPushButton(focus))
                     ? focus->controlId
                     : world::ui::DefaultButtonId(dialog);
        HWND button = ChildById(dialog, id);
        Window* b = Find(button);
        // A disabled target swallows the key: TRUE is returned and no command is sent.
        if (b && !b->enabled) return TRUE;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
        return TRUE;
      }
      case VK_TAB:
        // Shift is not examined, so Tab always moves forwards.
        MoveFocus(dialog, false);
        return TRUE;
    }
  }
  // Every other message aimed at the dialog is dispatched here and reported as handled, so the
  // caller must not dispatch it again.
  DispatchMessageA(msg);
  return TRUE;
}
