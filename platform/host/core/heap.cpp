// The process heap: HeapAlloc and HeapFree on the C heap, with allocation failures from the
// fault plan (as when a large buffer cannot be had in a 32-bit process).
#include <stdlib.h>

#include "platform/host/core/core.h"

namespace {
// Any non-null value names the one heap; the program never looks inside it.
int processHeap;
}  // namespace

HANDLE WINAPI GetProcessHeap(void) { return &processHeap; }

// Like Windows without HEAP_GENERATE_EXCEPTIONS: NULL on failure, the last error untouched.
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != &processHeap) return NULL;
  DWORD saved = GetLastError();
  if (world::internal::FaultFires("HeapAlloc", "")) {
    SetLastError(saved);
    return NULL;
  }
  return malloc(bytes != 0 ? bytes : 1);
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
  if (heap != &processHeap) return FALSE;
  free(memory);
  return TRUE;
}
