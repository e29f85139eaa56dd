// Registry store: every failure is skipped silently and reads then count as empty.
#include "system/registry.h"

#include <stdlib.h>
#include <string.h>

#include "common/common.h"
#include "resources/resource.h"

// Adjacent string literals join at compile time, so the display name is the fixed prefix followed
// directly by the VELMORA_VERSION text; these four names go only into the uninstall entry and the
// association key.
#define PRODUCT_DISPLAY_NAME "Velmora " VELMORA_VERSION
#define PUBLISHER_NAME "Velmora Inc."
#define PUBLISHER_ADDRESS "https://www.velmora.example/"
#define DOCUMENT_TYPE_NAME "Velmora.Document"

// 32 bytes hold any int in decimal (at most 11 characters, as in -2147483648, plus the zero) and
// any one-letter choice.
enum { CHOICE_CAPACITY = 32 };

HKEY OpenKeyForRead(HKEY root, const char* subKey) {
  HKEY key = NULL;
  // On failure NULL is returned, which ReadString and ReadMachineString treat as an absent key.
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return NULL;
  return key;
}

HKEY OpenKeyForWrite(HKEY root, const char* subKey) {
  HKEY key = NULL;
  DWORD disposition = 0;
  // RegCreateKeyExA creates subKey, and any missing key above it, when absent; an existing key is
  // opened as it is.
  if (RegCreateKeyExA(root, subKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE, NULL, &key,
                      &disposition) != ERROR_SUCCESS)
    return NULL;
  return key;
}

void ReadString(HKEY key, const char* valueName, char* buffer, DWORD size) {
  if (buffer == NULL || size == 0) return;
  // Cleared before the NULL key test, so a caller gets an empty string, never stale bytes,
  // whenever nothing is read.
  buffer[0] = '\0';
  if (key == NULL) return;
  DWORD type = REG_NONE;
  DWORD length = size;
  // length comes back as the byte count stored; the length > size test keeps the terminating steps
  // below from indexing past the buffer.
  if (RegQueryValueExA(key, valueName, NULL, &type, (LPBYTE)buffer, &length) != ERROR_SUCCESS ||
      length > size) {
    buffer[0] = '\0';
    return;
  }
  // The stored bytes need not end with a zero. A value that fills the buffer without one is
  // too long to hold, like a longer value (ERROR_MORE_DATA); a shorter one gets its zero here.
  if (length == 0) return;
  if (buffer[length - 1] == '\0') return;
  // With size 8, a stored "abc" of 3 bytes gets its zero at buffer[3]; 8 bytes with no zero leave
  // no room, so the read is dropped as empty.
  if (length < size)
    buffer[length] = '\0';
  else
    buffer[0] = '\0';
}

void WriteString(HKEY key, const char* valueName, const char* text) {
  if (key == NULL || text == NULL) return;
  RegSetValueExA(key, valueName, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
}

void ReadMachineString(const char* subKey, const char* valueName, char* buffer, DWORD size) {
  // Cleared here because a missing key returns before ReadString could clear the buffer.
  if (buffer != NULL && size > 0) buffer[0] = '\0';
  HKEY key = OpenKeyForRead(HKEY_LOCAL_MACHINE, subKey);
  if (key == NULL) return;
  ReadString(key, valueName, buffer, size);
  RegCloseKey(key);
}

void WriteMachineString(const char* subKey, const char* valueName, const char* text) {
  HKEY key = OpenKeyForWrite(HKEY_LOCAL_MACHINE, subKey);
  if (key == NULL) return;
  WriteString(key, valueName, text);
  RegCloseKey(key);
}

// Stores value as REG_DWORD, its bytes in little-endian order as Windows keeps them.
static void WriteMachineDword(const char* subKey, const char* valueName, DWORD value) {
  HKEY key = OpenKeyForWrite(HKEY_LOCAL_MACHINE, subKey);
  if (key == NULL) return;
  // Shifting out each byte gives the same four bytes whatever the byte order of the machine that
  // runs this.
  BYTE word[4] = {(BYTE)value, (BYTE)(value >> 8), (BYTE)(value >> 16), (BYTE)(value >> 24)};
  RegSetValueExA(key, valueName, 0, REG_DWORD, word, sizeof word);
  RegCloseKey(key);
}

void ReadVendorString(const char* valueName, char* buffer, DWORD size) {
  ReadMachineString(VENDOR_KEY, valueName, buffer, size);
}

void WriteVendorString(const char* valueName, const char* text) {
  WriteMachineString(VENDOR_KEY, valueName, text);
}

void ReadInstallFolder(char* buffer) { ReadVendorString("InstallPath", buffer, PATH_CAPACITY); }

void SaveInstallFolder(const char* folder) { WriteVendorString("InstallPath", folder); }

int ReadChoice(const char* valueName, int fallback, const char* alphabet) {
  char value[CHOICE_CAPACITY];
  ReadVendorString(valueName, value, sizeof value);
  // An absent or unreadable value reads as empty and so gives fallback.
  if (value[0] == '\0') return fallback;
  // Without an alphabet, atoi takes the leading decimal digits; text with none gives 0, not
  // fallback.
  if (alphabet == NULL) return atoi(value);
  // With an alphabet only a single character counts: with "ABC", a stored "B" gives 1, while "BC"
  // or "D" give fallback.
  if (value[1] != '\0') return fallback;
  const char* found = strchr(alphabet, value[0]);
  if (found == NULL) return fallback;
  return (int)(found - alphabet);
}

void WriteChoice(const char* valueName, int index, const char* alphabet) {
  char value[CHOICE_CAPACITY];
  if (alphabet == NULL) {
    FormatText(value, sizeof value, "%d", index);
  } else {
    value[0] = '\0';
    // An index outside the alphabet stores an empty string, which ReadChoice reads back as its
    // fallback; with "ABC", index 2 stores "C" and index 3 stores "".
    if (index >= 0 && (size_t)index < strlen(alphabet)) {
      value[0] = alphabet[index];
      value[1] = '\0';
    }
  }
  WriteVendorString(valueName, value);
}

void SetSettingsFlags(const char* valueName, DWORD bits) {
  HKEY key = NULL;
  DWORD disposition = 0;
  // Opened for reading as well as writing, unlike OpenKeyForWrite, because the current bits are
  // read before the new ones are added.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, NULL, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, NULL, &key, &disposition) != ERROR_SUCCESS)
    return;
  BYTE stored[4] = {0, 0, 0, 0};
  DWORD type = REG_NONE;
  DWORD length = sizeof stored;
  DWORD flags = 0;
  // Any 4-byte value is taken as the old bits whatever its type; a missing, shorter or longer
  // value starts from 0, so the write replaces it.
  if (RegQueryValueExA(key, valueName, NULL, &type, stored, &length) == ERROR_SUCCESS &&
      length == sizeof stored)
    flags = (DWORD)stored[0] | (DWORD)stored[1] << 8 | (DWORD)stored[2] << 16 |
            (DWORD)stored[3] << 24;
  // Bits are only added: stored 0x05 with bits 0x02 becomes 0x07, and nothing here clears a bit.
  flags |= bits;
  BYTE word[4] = {(BYTE)flags, (BYTE)(flags >> 8), (BYTE)(flags >> 16), (BYTE)(flags >> 24)};
  RegSetValueExA(key, valueName, 0, REG_DWORD, word, sizeof word);
  RegCloseKey(key);
}

void RegisterUninstall(const char* uninstallerPath, const char* productPath,
                       const char* installFolder, DWORD installedKiB) {
  // Each value opens and closes the key on its own; one failed write does not stop the rest, and
  // no failure is reported.
  WriteMachineString(UNINSTALL_KEY, "UninstallString", uninstallerPath);
  WriteMachineString(UNINSTALL_KEY, "DisplayName", PRODUCT_DISPLAY_NAME);
  WriteMachineString(UNINSTALL_KEY, "DisplayVersion", VELMORA_VERSION);
  WriteMachineString(UNINSTALL_KEY, "DisplayIcon", productPath);
  WriteMachineString(UNINSTALL_KEY, "Publisher", PUBLISHER_NAME);
  WriteMachineString(UNINSTALL_KEY, "URLInfoAbout", PUBLISHER_ADDRESS);
  WriteMachineString(UNINSTALL_KEY, "InstallLocation", installFolder);
  WriteMachineDword(UNINSTALL_KEY, "EstimatedSize", installedKiB);
  // 1 in NoModify and NoRepair tells the entry to offer neither action; EstimatedSize is counted
  // in KiB.
  WriteMachineDword(UNINSTALL_KEY, "NoModify", 1);
  WriteMachineDword(UNINSTALL_KEY, "NoRepair", 1);
}

// A NULL value name writes the key's default value, which names the document type for the
// extension.
void RegisterAssociation(void) { WriteMachineString(ASSOCIATION_KEY, NULL, DOCUMENT_TYPE_NAME); }

void SaveSaveAsPath(const char* path) {
  if (path == NULL) return;
  HKEY key = OpenKeyForWrite(HKEY_CURRENT_USER, SAVE_AS_KEY);
  if (key != NULL) {
    WriteString(key, "PathSaveAs", path);
    RegCloseKey(key);
  }
  // The same path also goes to the .DEFAULT hive under HKEY_USERS; each write is tried even when
  // the other failed.
  key = OpenKeyForWrite(HKEY_USERS, DEFAULT_USER_SAVE_AS_KEY);
  if (key != NULL) {
    WriteString(key, "PathSaveAs", path);
    RegCloseKey(key);
  }
}
