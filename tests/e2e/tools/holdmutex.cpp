// Owns a named mutex, as a setup run under way does, until a release file appears (or two
// minutes pass). Prints "holding" once it owns the mutex; exit 1 when it cannot.
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: holdmutex NAME RELEASE-FILE\n");
    return 2;
  }
  HANDLE mutex = CreateMutexA(NULL, FALSE, argv[1]);
  DWORD waited = mutex != NULL ? WaitForSingleObject(mutex, 0) : WAIT_FAILED;
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    printf("cannot own %s: %lu %lu\n", argv[1], waited, GetLastError());
    fflush(stdout);
    return 1;
  }
  printf("holding\n");
  fflush(stdout);
  for (int waitedMs = 0; waitedMs < 120000; waitedMs += 100) {
    if (GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(100);
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}
