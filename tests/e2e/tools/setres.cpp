// Replaces RT_RCDATA resources of an executable with files' bytes, each in the language the
// resource already has (or neutral when it is new), all in one update: how the tests give a
// built setup another package without building it again. Exit 0 when done, 1 on failure
// (with the step and code).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static WORD foundLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

static BOOL CALLBACK NoteLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR) {
  foundLanguage = language;
  return FALSE;
}

// The language resource `number` has in the executable, neutral when it has none.
static WORD LanguageOf(const char* executable, WORD number) {
  foundLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  HMODULE module = LoadLibraryExA(executable, NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (module != NULL) {
    EnumResourceLanguagesA(module, RT_RCDATA, MAKEINTRESOURCEA(number), NoteLanguage, 0);
    FreeLibrary(module);
  }
  return foundLanguage;
}

static int Fail(const char* step) {
  printf("setres: %s failed: %lu\n", step, GetLastError());
  fflush(stdout);
  return 1;
}

// Reads a whole file into new memory (never freed: the program ends soon). NULL on failure.
static void* ReadWholeFile(const char* path, DWORD* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(file, NULL);
  void* bytes = malloc(*size != 0 ? *size : 1);
  DWORD read = 0;
  if (bytes != NULL && (!ReadFile(file, bytes, *size, &read, NULL) || read != *size)) bytes = NULL;
  CloseHandle(file);
  return bytes;
}

int main(int argc, char** argv) {
  enum { MAX_RESOURCES = 64 };
  if (argc < 4 || argc % 2 != 0 || (argc - 2) / 2 > MAX_RESOURCES) {
    fprintf(stderr, "usage: setres EXE NUMBER FILE [NUMBER FILE...] (at most %d)\n", MAX_RESOURCES);
    return 2;
  }
  WORD languages[MAX_RESOURCES];
  int count = (argc - 2) / 2;
  for (int i = 0; i < count; i++) languages[i] = LanguageOf(argv[1], (WORD)atoi(argv[2 + 2 * i]));

  HANDLE update = BeginUpdateResourceA(argv[1], FALSE);
  if (update == NULL) return Fail("BeginUpdateResourceA");
  for (int i = 0; i < count; i++) {
    WORD number = (WORD)atoi(argv[2 + 2 * i]);
    DWORD size = 0;
    void* bytes = ReadWholeFile(argv[3 + 2 * i], &size);
    if (bytes == NULL) return Fail("reading the data");
    if (!UpdateResourceA(update, RT_RCDATA, MAKEINTRESOURCEA(number), languages[i], bytes, size))
      return Fail("UpdateResourceA");
    printf("resource %u replaced: %lu bytes, language %u\n", number, size, languages[i]);
  }
  if (!EndUpdateResourceA(update, FALSE)) return Fail("EndUpdateResourceA");
  fflush(stdout);
  return 0;
}
