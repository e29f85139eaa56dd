// The Win32 calls only tests and the model itself make, beyond the program's own surface
// (win32_api.h): reading back what the program did (texts, focus, file times), cleaning up,
// and the helpers contract tests compare with Windows. Same conventions as win32_api.h.
#ifndef VELMORA_PLATFORM_HOST_WIN32_TEST_API_H
#define VELMORA_PLATFORM_HOST_WIN32_TEST_API_H

#include "platform/host/win32_api.h"

// ---- files ---------------------------------------------------------------------------
BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                        LPFILETIME lastWriteTime);
BOOL WINAPI RemoveDirectoryA(LPCSTR pathName);
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName);
DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength);
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// ---- processes, modules, time ----------------------------------------------------------
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
DWORD WINAPI GetTickCount(void);
BOOL WINAPI FreeLibrary(HMODULE module);

// ---- strings ---------------------------------------------------------------------------
int WINAPI lstrcmpA(LPCSTR string1, LPCSTR string2);
LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);
// Like Windows: at most 1024 bytes are written, including the terminating zero.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments);

// ---- registry --------------------------------------------------------------------------
LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);

// ---- windows, dialogs, messages ------------------------------------------------------------
BOOL WINAPI IsWindow(HWND window);
int WINAPI GetDlgCtrlID(HWND window);
HWND WINAPI GetParent(HWND window);
int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount);
int WINAPI GetWindowTextLengthA(HWND window);
BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
BOOL WINAPI IsWindowEnabled(HWND window);
HWND WINAPI GetFocus(void);
HWND WINAPI GetForegroundWindow(void);
LONG WINAPI GetWindowLongA(HWND window, int index);
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg);
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);

// ---- COM and the shell -----------------------------------------------------------------------
void WINAPI CoUninitialize(void);
void WINAPI CoTaskMemFree(LPVOID block);

#endif
