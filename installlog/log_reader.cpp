// Reading the install log: the whole file, then its lines.
#include "installlog/log_reader.h"

#include <stdlib.h>

char* ReadWholeLog(const char* path, DWORD limit, DWORD* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  DWORD error = 0;
  DWORD fileSize = GetFileSize(file, NULL);
  char* text = NULL;
  if (fileSize == INVALID_FILE_SIZE) {
    error = GetLastError();
  } else if (fileSize > limit) {
    error = ERROR_FILE_TOO_LARGE;
  } else if ((text = (char*)malloc((size_t)fileSize + 1)) == NULL) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    DWORD read = 0;
    if (!ReadFile(file, text, fileSize, &read, NULL))
      error = GetLastError();
    else if (read < fileSize)
      error = ERROR_READ_FAULT;
    if (error != 0) {
      free(text);
      text = NULL;
    } else {
      text[fileSize] = '\0';
      *size = fileSize;
    }
  }
  CloseHandle(file);
  // Falls back to ERROR_READ_FAULT so a NULL result never leaves GetLastError at 0; when the open
  // fails, the open's own code stays set.
  if (text == NULL) SetLastError(error != 0 ? error : ERROR_READ_FAULT);
  return text;
}

int IsMissingLogError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int NextLogLine(const char* text, unsigned size, unsigned* position, const char** line,
                unsigned* length) {
  unsigned at = *position;
  while (at < size && (text[at] == '\r' || text[at] == '\n')) at++;
  if (at >= size || text[at] == '\0') {
    *position = size;
    return 0;
  }
  unsigned start = at;
  while (at < size && text[at] != '\r' && text[at] != '\n' && text[at] != '\0') at++;
  *line = text + start;
  *length = at - start;
  // A zero byte ends the whole log: leave the position on it so the next call stops.
  *position = at;
  return 1;
}
