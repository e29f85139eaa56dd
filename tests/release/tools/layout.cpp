// Reports the layout of one of the setup's windows for the high-DPI test: the screen's DPI, the
// window's size and, for each control with text, its size and the size its text needs in the
// control's own font. Run as a DPI-aware program, so it sees the setup's real pixels.
//
//   layout main     the main setup window (waits up to 60 s for it)
//   layout inuse    the in-use dialog ("... Setup Error!")
// Output lines:
//   dpi N
//   window X Y W H
//   control ID CLASS W H NEEDW NEEDH fits|cut "TEXT"
#include <windows.h>
#include <stdio.h>
#include <string.h>

static const char kCaption[] = "Velmora\xAE Setup";
static const char kErrorCaption[] = "Velmora\xAE Setup Error!";
static const int kAgreementEdit = 1028;

struct Search {
  const char* caption;
  bool wantMain;
  HWND found;
};

static BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  Search* search = (Search*)parameter;
  char text[128];
  char className[32];
  if (!IsWindowVisible(window)) return TRUE;
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, text, sizeof text);
  if (strcmp(className, "#32770") != 0 || strcmp(text, search->caption) != 0) return TRUE;
  if (search->wantMain && GetDlgItem(window, kAgreementEdit) == NULL) return TRUE;
  search->found = window;
  return FALSE;
}

static int Scale(int value, int dpi) { return MulDiv(value, dpi, 96); }

// The size the control's text needs, drawn as the control draws it.
static SIZE Needed(HWND control, const char* text, LONG style, const char* className, int width,
                   int dpi) {
  HDC dc = GetDC(control);
  // The dialogs' font as their templates name it (a font handle of the setup's own process
  // cannot be selected here): 8 points of "MS Shell Dlg" at the screen's DPI.
  HFONT font = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH, "MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE needed = {0, 0};
  UINT format = DT_CALCRECT | DT_LEFT;
  bool button = lstrcmpiA(className, "Button") == 0;
  if (lstrcmpiA(className, "Edit") == 0) {
    // A one-line edit scrolls sideways; only its line's height must fit.
    RECT r = {0, 0, 0, 0};
    DrawTextA(dc, text[0] ? text : "Ag", -1, &r, format | DT_SINGLELINE | DT_NOPREFIX);
    needed.cy = r.bottom;
  } else if (button) {
    RECT r = {0, 0, 0, 0};
    DrawTextA(dc, text, -1, &r, format | DT_SINGLELINE);
    needed.cx = r.right;
    needed.cy = r.bottom;
    LONG kind = style & 0xF;
    if (kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_AUTORADIOBUTTON ||
        kind == BS_RADIOBUTTON)
      needed.cx += GetSystemMetrics(SM_CXMENUCHECK) + Scale(4, dpi);  // the box and its gap
    else if (kind == BS_GROUPBOX)
      needed.cx += Scale(16, dpi);  // the frame on both sides of the caption
    else
      needed.cx += Scale(8, dpi);  // the push button's edges
  } else {
    // A static text wraps at its width unless it is a single-line kind.
    LONG kind = style & SS_TYPEMASK;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    RECT r = {0, 0, width, 0};
    if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) {
      DrawTextA(dc, text, -1, &r, format | DT_SINGLELINE);
      needed.cx = r.right;
    } else {
      DrawTextA(dc, text, -1, &r, format | DT_WORDBREAK);
      // A word longer than the width still shows as cut.
      needed.cx = r.right > width ? r.right : width;
    }
    needed.cy = r.bottom;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(control, dc);
  return needed;
}

static int screenDpi = 96;

static BOOL CALLBACK ReportControl(HWND control, LPARAM parameter) {
  char className[32];
  char text[1024];
  GetClassNameA(control, className, sizeof className);
  // Asked of the control itself: an edit keeps its text where GetWindowText cannot see it.
  text[0] = 0;
  SendMessageA(control, WM_GETTEXT, sizeof text, (LPARAM)text);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  bool edit = lstrcmpiA(className, "Edit") == 0;
  // A multi-line edit scrolls its text in both directions.
  if (edit && (style & ES_MULTILINE)) return TRUE;
  if (text[0] == 0 && !edit) return TRUE;
  if (lstrcmpiA(className, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) return TRUE;
  RECT client;
  GetClientRect(control, &client);
  SIZE needed = Needed(control, text, style, className, client.right, screenDpi);
  bool fits = needed.cx <= client.right && needed.cy <= client.bottom;
  for (char* p = text; *p; ++p)
    if (*p == '\r' || *p == '\n') *p = '|';
  printf("control %d %s %ld %ld %ld %ld %s \"%s\"\n", GetDlgCtrlID(control), className,
         client.right, client.bottom, needed.cx, needed.cy, fits ? "fits" : "cut", text);
  return TRUE;
}

int main(int argc, char** argv) {
  typedef BOOL(WINAPI * SetAwareFunction)(void);
  SetAwareFunction setAware = (SetAwareFunction)(void*)GetProcAddress(
      GetModuleHandleA("user32.dll"), "SetProcessDPIAware");
  if (setAware) setAware();
  bool wantMain = argc > 1 && strcmp(argv[1], "main") == 0;
  Search search = {wantMain ? kCaption : kErrorCaption, wantMain, NULL};
  for (int i = 0; i < 600 && !search.found; ++i) {
    EnumWindows(MatchWindow, (LPARAM)&search);
    if (!search.found) Sleep(100);
  }
  if (!search.found) {
    printf("FAIL no such window\n");
    return 1;
  }
  Sleep(500);  // the window's texts are set right after it is shown
  HDC screen = GetDC(NULL);
  screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(NULL, screen);
  RECT frame;
  GetWindowRect(search.found, &frame);
  printf("dpi %d\n", screenDpi);
  printf("window %ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left,
         frame.bottom - frame.top);
  EnumChildWindows(search.found, ReportControl, 0);
  fflush(stdout);
  return 0;
}
