// Path helpers over PATH_CAPACITY-byte ANSI buffers.
#include <string.h>

#include "common/common.h"

int JoinPath(char* out, const char* folder, const char* name) {
  size_t folderLength = strlen(folder);
  // Only one leading backslash of name is dropped, and only when folder is not empty.
  if (folderLength > 0 && name[0] == '\\') name++;
  size_t nameLength = strlen(name);
  int needsSeparator = folderLength > 0 && folder[folderLength - 1] != '\\';
  size_t total = folderLength + (needsSeparator ? 1 : 0) + nameLength;
  // total excludes the terminating zero, so 259 characters is the limit: a 250-character folder
  // plus a separator plus a 9-character name makes 260 and fails.
  if (total > PATH_MAX_LENGTH) {
    out[0] = '\0';
    return 0;
  }
  memcpy(out, folder, folderLength);
  size_t at = folderLength;
  if (needsSeparator) out[at++] = '\\';
  memcpy(out + at, name, nameLength);
  out[total] = '\0';
  return 1;
}

int AppendPath(char* folder, const char* name) {
  char joined[PATH_CAPACITY];
  // Joined into a scratch buffer because JoinPath's out must not overlap folder, which is
  // overwritten only on success.
  if (!JoinPath(joined, folder, name)) return 0;
  memcpy(folder, joined, strlen(joined) + 1);
  return 1;
}

void ParentFolder(const char* path, char* out) {
  size_t length = strlen(path);
  // A longer path is cut to 259 characters first, so the backslash found is the last one within
  // them.
  if (length > PATH_MAX_LENGTH) length = PATH_MAX_LENGTH;
  memcpy(out, path, length);
  out[length] = '\0';
  char* lastSeparator = strrchr(out, '\\');
  if (lastSeparator == NULL) return;
  // A cut in the first four characters would lose a root such as "C:\" or "\\".
  if (lastSeparator - out < 4)
    lastSeparator[1] = '\0';
  else
    lastSeparator[0] = '\0';
}

int IsFolder(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int IsAbsolutePath(const char* path) {
  // OR with 0x20 folds upper-case letters to lower case, so "C:\" and "c:\" both pass.
  char letter = (char)(path[0] | 0x20);
  if (letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\\') return 1;
  // "\\server\share": a server name and a share name, neither empty.
  if (path[0] != '\\' || path[1] != '\\' || path[2] == '\0' || path[2] == '\\') return 0;
  // Device paths ("\\?\", "\\.\") are no shares.
  if ((path[2] == '?' || path[2] == '.') && path[3] == '\\') return 0;
  // A non-empty share name must follow the server name: "\\server" and "\\server\" both give 0.
  const char* serverEnd = strchr(path + 2, '\\');
  return serverEnd != NULL && serverEnd[1] != '\0' && serverEnd[1] != '\\';
}
