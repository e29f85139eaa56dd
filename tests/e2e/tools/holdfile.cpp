// Holds a file open without sharing, as a backup or virus scanner might, until a release
// file appears (or two minutes pass). Prints "holding" once the file is open; exit 1 when it
// cannot be opened.
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: holdfile FILE RELEASE-FILE\n");
    return 2;
  }
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (held == INVALID_HANDLE_VALUE) {
    printf("cannot open %s: %lu\n", argv[1], GetLastError());
    fflush(stdout);
    return 1;
  }
  printf("holding\n");
  fflush(stdout);
  for (int waited = 0; waited < 120000; waited += 100) {
    if (GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(100);
  }
  CloseHandle(held);
  return 0;
}
