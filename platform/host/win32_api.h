// The program's Win32 surface on the host: the types, constants and functions the program
// uses, with the names, argument order, return values and GetLastError codes documented for
// Win32. Written for this project; the model (platform/host/) defines every function here,
// which the surface check proves at build time. Calls only tests make are in
// win32_test_api.h, so the program cannot reach them.
#ifndef VELMORA_PLATFORM_HOST_WIN32_API_H
#define VELMORA_PLATFORM_HOST_WIN32_API_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <stdarg.h>
#include <string.h>

// ---- calling conventions and basic types ---------------------------------------------
#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define CONST const

// Any nonzero value counts as true, so results are tested against FALSE or for nonzero, never
// compared with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// The fixed-width types keep Windows sizes on hosts whose long is 64 bits: DWORD, LONG and ULONG
// stay 32 bits, as under Windows' LLP64 model.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
// WCHAR is a 16-bit code unit as on Windows, not the host's wchar_t, which may be 32 bits wide.
// LPCWSTR and LPCOLESTR strings are made of this unit.
typedef uint16_t WCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// The pointer-sized integers follow the host's pointer width, so WPARAM, LPARAM and LRESULT can
// carry a pointer or handle. WPARAM is unsigned; LPARAM and LRESULT are signed.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef DWORD REGSAM;
typedef WORD ATOM;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCOLESTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif
// The 260 includes the terminating NUL, so a MAX_PATH buffer holds a path of at most 259
// characters.
#define MAX_PATH 260

// Opaque handles. Each kind is its own pointer type, as with STRICT.
#define VELMORA_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
typedef void* HANDLE;
// Each use of the macro declares its own one-field struct and a pointer to it. Passing an HWND
// where an HKEY is wanted therefore fails to compile, while HANDLE stays an untyped void pointer.
VELMORA_DECLARE_HANDLE(HWND);
VELMORA_DECLARE_HANDLE(HINSTANCE);
VELMORA_DECLARE_HANDLE(HKEY);
VELMORA_DECLARE_HANDLE(HRSRC);
VELMORA_DECLARE_HANDLE(HICON);
VELMORA_DECLARE_HANDLE(HMENU);
VELMORA_DECLARE_HANDLE(HDC);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HGLOBAL;
typedef HKEY* PHKEY;
// FARPROC is a generic function pointer. A result of GetProcAddress must be cast to its real type,
// such as GetModuleFileNameExAFunction, before it is called.
typedef INT_PTR (*FARPROC)(void);

// All bits are set, converted through LONG_PTR so the value is -1 at any pointer width and differs
// from NULL. CreateFileA reports failure with this value, while CreateMutexA and OpenProcess
// report failure with NULL.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// GetFileSize returns this on failure, but a file whose low 32 size bits are all set returns it
// too. A caller must also check that GetLastError is not NO_ERROR.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// The id is cut to 16 bits and stored as the pointer value itself, so MAKEINTRESOURCEA(0x10005)
// yields the same pointer as MAKEINTRESOURCEA(5).
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// A name whose pointer value fits in the low 16 bits is an integer id, not a string. RT_DIALOG (5)
// tests true, while any real string address tests false.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
// The low word of a goes in bits 0–15 and the low word of b in bits 16–31. MAKELONG(0x1234,
// 0x5678) is 0x56781234, and LOWORD and HIWORD split it back apart.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// For WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED) packs control id 1 with notification code 0, giving
// a wParam of 1.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

// The two halves form one 64-bit count of 100-nanosecond units: dwHighDateTime shifted left 32
// bits, ORed with dwLowDateTime.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// The struct is declared without a body, so only a pointer can be formed and no OVERLAPPED object
// can be built from this header.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagRECT {
  LONG left, top, right, bottom;
} RECT, *LPRECT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

// ---- error codes ---------------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_NOT_READY 21L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_BAD_NETPATH 53L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_BAD_NET_NAME 67L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_NOT_OWNER 288L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_CANCELLED 1223L
#define ERROR_INSTALL_ALREADY_RUNNING 1618L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L

// ---- HRESULT -------------------------------------------------------------------------
#define S_OK ((HRESULT)0L)
// S_FALSE is a success code, so SUCCEEDED(S_FALSE) is true. A caller that needs exactly S_OK must
// compare with S_OK.
#define S_FALSE ((HRESULT)1L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
// Only the sign bit decides success or failure: every code with bit 31 set, such as E_FAIL
// 0x80004005, is negative as a 32-bit LONG.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Zero and negative inputs pass through unchanged, so ERROR_SUCCESS gives S_OK. A positive code
// keeps its low 16 bits and gains facility 7 and the failure bit: ERROR_ACCESS_DENIED (5) becomes
// 0x80070005, equal to E_ACCESSDENIED, and ERROR_INVALID_PARAMETER (87, 0x57) becomes
// E_INVALIDARG.
#define HRESULT_FROM_WIN32(x) ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (7 << 16) | 0x80000000)))

// ---- files ---------------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// Creation dispositions are plain values, not flags. CREATE_NEW fails with ERROR_FILE_EXISTS when
// the file exists, while CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and set
// ERROR_ALREADY_EXISTS.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
// CreateFileA needs this flag to open a directory, for example to set the directory's times.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// Like INVALID_FILE_SIZE, this value can be a valid low half of the new position when distanceHigh
// is given. Failure is only certain when GetLastError also reports an error.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define MOVEFILE_REPLACE_EXISTING 0x00000001
// Without this flag, MoveFileExA will not move a file to another volume and fails with
// ERROR_NOT_SAME_DEVICE.
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
// A synchronous read at end of file returns TRUE with *bytesRead set to 0. A read loop therefore
// ends on zero bytes, not on FALSE.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
// Makes the file end at its pointer: shorter or longer. Needs a handle open for writing.
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes);
// Failure returns INVALID_FILE_ATTRIBUTES, which has every bit set. The result must be checked
// against it before FILE_ATTRIBUTE_DIRECTORY is tested, or a missing path looks like a directory.
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                        const FILETIME* lastWriteTime);
// A read-only file is not deleted: the call fails with ERROR_ACCESS_DENIED until
// SetFileAttributesA clears FILE_ATTRIBUTE_READONLY.
BOOL WINAPI DeleteFileA(LPCSTR fileName);
BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI CloseHandle(HANDLE object);
BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);
BOOL WINAPI FlushFileBuffers(HANDLE file);
// On success the result is the length without the terminator. If the buffer is too small, the
// result is the size needed including the terminator, so a result at or above bufferLength means
// nothing usable was written; a 10-character path with a 10-byte buffer returns 11. A result of 0
// means failure.
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
DWORD WINAPI GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD bufferLength);
// The file size is nFileSizeHigh shifted left 32 bits, ORed with nFileSizeLow; a high half of 1
// and a low half of 0 give 4294967296 bytes. The volume serial number with both index halves
// identifies one file, so two paths can be tested for sameness.
typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);

// The code is kept per thread and means something only right after a call that reported failure,
// since later calls may overwrite it.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD errorCode);

// ---- processes, modules, time ----------------------------------------------------------
#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define SYNCHRONIZE 0x00100000L
#define STILL_ACTIVE 259

DWORD WINAPI GetVersion(void);
HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
UINT WINAPI WinExec(LPCSTR cmdLine, UINT cmdShow);
void WINAPI Sleep(DWORD milliseconds);

// ---- mutexes, the error mode -----------------------------------------------------------
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
// WaitForSingleObject returns WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED.
// WAIT_ABANDONED still grants ownership of a mutex whose previous owner ended without releasing
// it.
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define INFINITE 0xFFFFFFFF
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOOPENFILEERRORBOX 0x8000
// If a mutex with this name already exists, the call still returns a handle to it and GetLastError
// gives ERROR_ALREADY_EXISTS; initialOwner is then ignored. This is how a second running copy of a
// program can tell that another copy exists.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Only the owning thread can release the mutex; any other thread fails with ERROR_NOT_OWNER. Each
// successful wait needs one release.
BOOL WINAPI ReleaseMutex(HANDLE mutex);
UINT WINAPI SetErrorMode(UINT mode);

// ---- the process heap ------------------------------------------------------------------------
typedef size_t SIZE_T;
HANDLE WINAPI GetProcessHeap(void);
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
// LoadLibraryA returns NULL with ERROR_MOD_NOT_FOUND when the library cannot be loaded.
// GetProcAddress returns NULL with ERROR_PROC_NOT_FOUND when an export is absent.
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// psapi.dll, reached only through LoadLibraryA and GetProcAddress.
typedef DWORD(WINAPI* GetModuleFileNameExAFunction)(HANDLE process, HMODULE module,
                                                     LPSTR fileName, DWORD size);

// ---- strings ---------------------------------------------------------------------------
#define CP_ACP 0
#define CP_UTF8 65001
int WINAPI lstrcmpiA(LPCSTR string1, LPCSTR string2);
int WINAPI lstrlenA(LPCSTR string);
// The call copies at most maxLength - 1 characters and always writes a terminator: with maxLength
// 4, "abcdef" becomes "abc".
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength);
// A multiByteCount of -1 reads up to and including the NUL, so the returned count includes the
// terminator. A wideCharCount of 0 writes nothing and returns the number of WCHARs needed, which
// lets the caller size the buffer first. A result of 0 means failure.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wideChar, int wideCharCount);

// The C run-time's argument vector, as MinGW's and MSVC's run-times provide it.
extern int __argc;
extern char** __argv;
// The program's command line as one string, as its starter wrote it.
LPSTR WINAPI GetCommandLineA(void);

// ---- resources -------------------------------------------------------------------------
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_RCDATA MAKEINTRESOURCEA(10)
// An RT_GROUP_ICON resource is a directory whose entries name separate RT_ICON resources by id.
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_MANIFEST MAKEINTRESOURCEA(24)

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// The pointer covers exactly SizeofResource bytes of the same resource, and the memory is
// read-only. RT_RCDATA data carries no terminator, so it must not be read as a C string.
LPVOID WINAPI LockResource(HGLOBAL resourceData);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

// ---- registry --------------------------------------------------------------------------
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// KEY_READ is the standard read right 0x20000 plus KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS and
// KEY_NOTIFY: 0x20000 | 0x1 | 0x8 | 0x10 = 0x20019. KEY_WRITE is 0x20000 | KEY_SET_VALUE |
// KEY_CREATE_SUB_KEY, which is 0x20006.
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

// Registry calls return the error code itself, ERROR_SUCCESS on success, rather than leaving it
// for GetLastError.
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                            REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                            LPDWORD disposition);
// With data NULL, only the type and the size are written back. If data is too small, the call
// returns ERROR_MORE_DATA and sets *dataSize to the size needed. A REG_SZ size counts the
// terminator, but stored strings may lack one, so the caller terminates the buffer.
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize);
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                           const BYTE* data, DWORD dataSize);
LONG WINAPI RegCloseKey(HKEY key);

// ---- windows, dialogs, messages ------------------------------------------------------------
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETFOCUS 0x0007
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_SETICON 0x0080
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
// A control notification arrives with the control id in LOWORD(wParam), a code such as EN_CHANGE
// or BN_CLICKED in HIWORD(wParam), and the control's HWND in lParam.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// A window class's private messages start at WM_USER, a range that dialogs share with messages
// such as DM_GETDEFID. The WM_APP range, up to 0xBFFF, is used by no system class.
#define WM_USER 0x0400
#define WM_APP 0x8000

#define ICON_SMALL 0
#define ICON_BIG 1

#define EM_GETSEL 0x00B0
// wParam is the start and lParam the end of the selection; 0 and -1 select all text.
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#define EM_SETREADONLY 0x00CF
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BN_CLICKED 0

#define DM_GETDEFID (WM_USER + 0)

#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_TAB 0x09

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// A message box type ORs one value from each group: the button set in the low four bits, the icon
// in the next four, and the default button in the next. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2
// is 0x124, and 0x124 & MB_TYPEMASK gives back MB_YESNO (4).
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
// These are converted through LONG_PTR, so -1 and -2 are pointer-wide at any width. As
// SetWindowPos's insertAfter, they put a window above normal windows or back among them.
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_ASYNCWINDOWPOS 0x4000

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
// These are dialog-only indexes for SetWindowLongPtrA and GetWindowLongPtrA; they are kept apart
// from the GWL_ indexes, which are negative.
#define DWLP_MSGRESULT 0
#define DWLP_USER 8

// Window and control styles, as dialog templates carry them.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// These equal WS_GROUP and WS_TABSTOP. The same bits mean minimize and maximize boxes on a
// top-level window and group and tab stop on a control.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_CLIENTEDGE 0x00000200L

#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_CENTER 0x0800L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL

#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_MULTILINE 0x0004L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_NOPREFIX 0x00000080L
// The mask spans five bits, so SS_LEFTNOWORDWRAP (0xC) and SS_ICON (3) are types. SS_NOPREFIX
// (0x80) lies outside the mask and combines with any type.
#define SS_TYPEMASK 0x0000001FL

// IDC_ARROW and IDI_APPLICATION share the id 32512; LoadCursorA and LoadIconA tell them apart, and
// a NULL instance selects the system's predefined cursor or icon.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_ERROR IDI_HAND

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// The dialog is modeless and the call returns at once. It closes with DestroyWindow, not
// EndDialog, and its keyboard navigation needs IsDialogMessageA in the message loop.
HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                               DLGPROC dialogProc, LPARAM initParam);
// The call runs a modal loop until EndDialog and returns the value passed there; -1 means the
// dialog could not be created. initParam reaches the DLGPROC as the lParam of WM_INITDIALOG.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                               DLGPROC dialogProc, LPARAM initParam);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
BOOL WINAPI DestroyWindow(HWND window);
HWND WINAPI GetDlgItem(HWND dialog, int id);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
// A dialog's own value at DWLP_USER (the only index the model keeps): the previous value;
// 0 with ERROR_INVALID_INDEX for any other index, ERROR_INVALID_WINDOW_HANDLE for a window
// that is not a dialog of the program.
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
// A result of 0 comes both from a stored zero and from an error, so calling SetLastError(0) first
// lets GetLastError tell the two apart.
LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
BOOL WINAPI ShowWindow(HWND window, int cmdShow);
BOOL WINAPI ShowWindowAsync(HWND window, int cmdShow);
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI IsWindowVisible(HWND window);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetActiveWindow(void);
HWND WINAPI GetLastActivePopup(HWND window);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// The result is nonzero for any message but WM_QUIT, 0 for WM_QUIT and -1 on error. A message loop
// must therefore test for a result greater than zero, not for TRUE.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// TRUE means the dialog consumed the message, which must then not reach TranslateMessage or
// DispatchMessageA.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg);
void WINAPI PostQuitMessage(int exitCode);
// With a window given, a nonzero result means success, and the timer posts WM_TIMER with id in
// wParam. Calling again with the same window and id replaces that timer; KillTimer needs the same
// pair.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerFunc);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);
BOOL WINAPI EnumWindows(WNDENUMPROC enumFunc, LPARAM lParam);
DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);

// ---- COM and the shell -----------------------------------------------------------------------
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
// These are C++ references, so IsEqualIID and IsEqualGUID compare GUID values through operator==,
// not addresses.
#define REFIID const IID&
#define REFCLSID const CLSID&
#define REFGUID const GUID&
// The operator compares all 16 bytes with memcmp, which is exact because the four fields leave no
// padding.
inline bool operator==(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualGUID(a, b) ((a) == (b))

// CLSCTX_ALL is 0x1 | 0x2 | 0x4 | 0x10; the bit 0x10 has no name of its own here.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_ALL 0x17

extern const CLSID CLSID_ShellLink;
extern const IID IID_IUnknown;
extern const IID IID_IShellLinkA;
extern const IID IID_IPersistFile;
extern const IID IID_IPersist;
extern const IID IID_IMalloc;

// Interfaces are declared with their methods in vtable order, so calls made by the program
// go to the same slot on Windows and here.
struct IUnknown {
  // On success QueryInterface sets *object and adds a reference; otherwise it returns
  // E_NOINTERFACE. Each reference obtained must be matched by one Release, and no destructor is
  // declared, so an object ends only through Release.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef(void) = 0;
  virtual ULONG STDMETHODCALLTYPE Release(void) = 0;
};
typedef IUnknown* LPUNKNOWN;

struct IMalloc : public IUnknown {
  // The shell's item lists, from SHGetSpecialFolderLocation or SHBrowseForFolderA, are released by
  // Free on the allocator that SHGetMalloc returns.
  virtual void* STDMETHODCALLTYPE Alloc(size_t size) = 0;
  virtual void* STDMETHODCALLTYPE Realloc(void* block, size_t size) = 0;
  virtual void STDMETHODCALLTYPE Free(void* block) = 0;
  virtual size_t STDMETHODCALLTYPE GetSize(void* block) = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void* block) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize(void) = 0;
};
typedef IMalloc* LPMALLOC;

struct IPersist : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) = 0;
};

struct IPersistFile : public IPersist {
  virtual HRESULT STDMETHODCALLTYPE IsDirty(void) = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, DWORD mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR fileName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPWSTR* fileName) = 0;
};

// cb counts the whole item, including cb itself, so abID holds cb - 2 bytes behind its one
// declared element. A list ends with an item whose cb is 0.
typedef struct _SHITEMID {
  WORD cb;
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;
typedef LPCITEMIDLIST PCIDLIST_ABSOLUTE;

struct _WIN32_FIND_DATAA;
typedef struct _WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Every later slot shifts if a method is removed or moved. SetPath sits at slot 20, after the
// three IUnknown slots and 17 of its own.
struct IShellLinkA : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int fileCapacity, LPWIN32_FIND_DATAA findData,
                                            DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDList(LPITEMIDLIST* idList) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIDList(LPCITEMIDLIST idList) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(LPSTR name, int capacity) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR dir, int capacity) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR dir) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArguments(LPSTR args, int capacity) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR args) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* hotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD hotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* showCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int showCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR iconPath, int capacity, int* icon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR iconPath, int icon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR relativePath, DWORD reserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resolve(HWND window, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) = 0;
};

// The first call on a thread returns S_OK and later calls return S_FALSE, both successes.
// CoCreateInstance called before it fails with CO_E_NOTINITIALIZED.
HRESULT WINAPI CoInitialize(LPVOID reserved);
// On success *object holds the interface iid names, with one reference. An unknown class gives
// REGDB_E_CLASSNOTREG.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                LPVOID* object);

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_CONTROLS 0x0003
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001a
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026

#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_EDITBOX 0x0010
#define BIF_NEWDIALOGSTYLE 0x0040

typedef int(CALLBACK* BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);
// pszDisplayName must point at a MAX_PATH buffer, which receives the chosen folder's display name,
// not its path. If lpfn is set, it gets the dialog's events with lParam as its data.
typedef struct _browseinfoA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;

HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc);
HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* idList);
// path needs MAX_PATH bytes. The result is FALSE when the item is not a file-system folder.
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST idList, LPSTR path);
// The result is NULL when the user cancels. Otherwise it is a list that the caller turns into a
// path with SHGetPathFromIDListA and frees with the shell allocator's Free.
LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA browseInfo);

// The program's entry; the host's command and tests call it like the run-time would.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

#endif
