// Replaces one RT_RCDATA resource of an executable with a file's bytes, in the language the
// resource already has (or neutral when it is new): how the tests give a built setup another
// package without building it again. Exit 0 when done, 1 on failure (with the step and code).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static WORD foundLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

static BOOL CALLBACK NoteLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR) {
  foundLanguage = language;
  return FALSE;
}

static int Fail(const char* step) {
  printf("setres: %s failed: %lu\n", step, GetLastError());
  fflush(stdout);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: setres EXE NUMBER FILE\n");
    return 2;
  }
  WORD number = (WORD)atoi(argv[2]);
  HMODULE module = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (module != NULL) {
    EnumResourceLanguagesA(module, RT_RCDATA, MAKEINTRESOURCEA(number), NoteLanguage, 0);
    FreeLibrary(module);
  }

  HANDLE file = CreateFileA(argv[3], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return Fail("opening the data");
  DWORD size = GetFileSize(file, NULL);
  void* bytes = malloc(size != 0 ? size : 1);
  DWORD read = 0;
  if (bytes == NULL || !ReadFile(file, bytes, size, &read, NULL) || read != size) return Fail("reading the data");
  CloseHandle(file);

  HANDLE update = BeginUpdateResourceA(argv[1], FALSE);
  if (update == NULL) return Fail("BeginUpdateResourceA");
  if (!UpdateResourceA(update, RT_RCDATA, MAKEINTRESOURCEA(number), foundLanguage, bytes, size))
    return Fail("UpdateResourceA");
  if (!EndUpdateResourceA(update, FALSE)) return Fail("EndUpdateResourceA");
  printf("resource %u replaced: %lu bytes, language %u\n", number, size, foundLanguage);
  fflush(stdout);
  return 0;
}
