// Buffers for decoded data, from the process heap.
#include "common/common.h"

void* AllocateBuffer(DWORD bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes != 0 ? bytes : 1); }

void FreeBuffer(void* buffer) {
  if (buffer != NULL) HeapFree(GetProcessHeap(), 0, buffer);
}
