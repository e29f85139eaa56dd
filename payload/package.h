// The packed resources: the agreement text, the file package and the extra file.
#ifndef VELMORA_PAYLOAD_PACKAGE_H
#define VELMORA_PAYLOAD_PACKAGE_H

#include "platform/win32.h"

// One zlib or gzip inflate of src into dest. Returns the zlib status (Z_OK only when the
// stream ended; Z_NEED_DICT and a starved Z_BUF_ERROR become Z_DATA_ERROR) and *produced.
int Decompress(void* dest, DWORD destCapacity, const void* src, DWORD srcSize, DWORD* produced);

// The agreement text in module's resources with a terminating zero, or NULL when missing or
// damaged. Caller frees.
char* LoadAgreementText(HINSTANCE module);

struct PackageView {
  unsigned char* directory;     // decoded directory, owned by the view
  DWORD directorySize;
  DWORD entryOffset;            // next entry within the directory
  const unsigned char* data;    // data area in the resource
  DWORD dataSize;               // bytes of the resource from `data` to its end
  DWORD dataOffset;             // next entry's stored bytes within the data area
  DWORD loadError;              // after a failed OpenPackage: 0 when the resource is missing,
                                // ERROR_INVALID_DATA when it is damaged, ERROR_NOT_ENOUGH_MEMORY
                                // without room for the directory, else the system's code
  int damaged;                  // NextEntry stopped on an entry the package cannot hold
};

struct PackageEntry {
  DWORD size;                   // installed size
  DWORD storedSize;             // bytes in the data area before alignment
  const FILETIME* time;         // may be unaligned: copy before use
  const char* name;             // relative path, zero-terminated within the directory
  const unsigned char* data;    // stored bytes
};

// A view with no package open (ClosePackage leaves one too).
void InitPackageView(struct PackageView* view);
// 1 and the view when module's resource 110 is present and its directory decodes to its
// stated size; 0 otherwise, with view->loadError telling why (0 only when it is missing).
int OpenPackage(HINSTANCE module, struct PackageView* view);
// 1 and the next entry; 0 at the end marker, or with view->damaged set when an entry would
// run past the directory, its name lacks its zero, its stored bytes would run past the
// resource or its size is more than its stored bytes can decode to.
int NextEntry(struct PackageView* view, struct PackageEntry* entry);
// 0 when every entry of an open package, up to its end marker, is whole (NextEntry would
// never set damaged), its name safe (payload/package_names.h) and no two names the same in
// any case; ERROR_INVALID_DATA when not, ERROR_NOT_ENOUGH_MEMORY without room for the
// comparison. The view itself is not advanced.
DWORD CheckPackage(const struct PackageView* view);
void ClosePackage(struct PackageView* view);
// What an install of this package takes on disk, in KiB rounded up: the installed sizes of
// every entry up to the end marker (or the first damaged one) and of module's extra file,
// which is installed only with a package. 0 without a package; at most 0xFFFFFFFF. The view
// itself is not advanced.
DWORD InstalledSizeKiB(const struct PackageView* view, HINSTANCE module);
// 1 and the bytes of RT_RCDATA resource id in module; 0 when it is missing or unreadable,
// with GetLastError telling which (IsMissingResourceError).
int LoadDataResource(HINSTANCE module, int id, const unsigned char** bytes, DWORD* count);
// 1 and the extra file's bytes (module's resource 1) when present; 0 with GetLastError
// telling why.
int OpenExtraFile(HINSTANCE module, const unsigned char** bytes, DWORD* count);
// 1 when module has resource id (of type RT_RCDATA); 0 with GetLastError telling why.
int HasDataResource(HINSTANCE module, int id);
// 1 when a failed resource look-up's error code means the resource is absent, as opposed
// to present but unreadable.
int IsMissingResourceError(DWORD error);

#endif
