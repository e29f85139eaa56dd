// The packed resources: one-shot zlib decoding, the agreement text and the package walk.
#include "payload/package.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "common/common.h"
#include "payload/package_format.h"
#include "payload/package_names.h"

// A stated decoded size larger than the stored bytes can give is damage.
static int PlausibleDecodedSize(unsigned long long decoded, unsigned long long stored) {
  return decoded <= stored * MAX_EXPANSION;
}

static unsigned long long Align(unsigned long long n) {
  return (n + PACKAGE_ALIGNMENT - 1) & ~(unsigned long long)(PACKAGE_ALIGNMENT - 1);
}

static DWORD ReadWord(const unsigned char* p) {
  return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

int LoadDataResource(HINSTANCE module, int id, const unsigned char** bytes, DWORD* count) {
  *bytes = NULL;
  *count = 0;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_RCDATA);
  if (found == NULL) return 0;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == NULL) {
    if (GetLastError() == 0 || IsMissingResourceError(GetLastError())) SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const unsigned char* data = (const unsigned char*)LockResource(loaded);
  if (data == NULL) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  *bytes = data;
  *count = SizeofResource(module, found);
  return 1;
}

int Decompress(void* dest, DWORD destCapacity, const void* src, DWORD srcSize, DWORD* produced) {
  *produced = 0;
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  stream.next_in = (Bytef*)src;
  stream.avail_in = srcSize;
  stream.next_out = (Bytef*)dest;
  stream.avail_out = destCapacity;
  int status = inflateInit2(&stream, 15 + 32);
  if (status != Z_OK) return status;
  status = inflate(&stream, Z_FINISH);
  *produced = (DWORD)stream.total_out;
  int inputUsedUp = stream.avail_in == 0;
  inflateEnd(&stream);
  if (status == Z_STREAM_END) return Z_OK;
  // A stream that needs a dictionary, or ends before its end marker, is damaged data;
  // one that still has input when the output is full decodes to more than was stated.
  if (status == Z_NEED_DICT) return Z_DATA_ERROR;
  if (status == Z_BUF_ERROR || status == Z_OK) return inputUsedUp ? Z_DATA_ERROR : Z_BUF_ERROR;
  return status;
}

char* LoadAgreementText(HINSTANCE module) {
  const unsigned char* bytes;
  DWORD count;
  if (!LoadDataResource(module, IDR_AGREEMENT, &bytes, &count) || count < PACKED_TEXT_HEADER_SIZE) return NULL;
  long long length = (LONG)ReadWord(bytes);
  if (length <= 0) {
    unsigned long long rawLength = (unsigned long long)(-length);
    if (rawLength > count - PACKED_TEXT_HEADER_SIZE) return NULL;
    char* text = (char*)malloc((size_t)rawLength + 1);
    if (text == NULL) return NULL;
    memcpy(text, bytes + PACKED_TEXT_HEADER_SIZE, (size_t)rawLength);
    text[rawLength] = '\0';
    return text;
  }
  if (count < PACKED_TEXT_COMPRESSED_HEADER_SIZE) return NULL;
  DWORD storedSize = ReadWord(bytes + 4);
  if (storedSize > count - PACKED_TEXT_COMPRESSED_HEADER_SIZE ||
      !PlausibleDecodedSize((unsigned long long)length, storedSize))
    return NULL;
  char* text = (char*)malloc((size_t)length + 1);
  if (text == NULL) return NULL;
  DWORD produced = 0;
  const unsigned char* stream = bytes + PACKED_TEXT_COMPRESSED_HEADER_SIZE;
  if (Decompress(text, (DWORD)length, stream, storedSize, &produced) != Z_OK || produced != (DWORD)length) {
    free(text);
    return NULL;
  }
  text[length] = '\0';
  return text;
}

void InitPackageView(struct PackageView* view) { memset(view, 0, sizeof *view); }

int OpenPackage(HINSTANCE module, struct PackageView* view) {
  InitPackageView(view);
  const unsigned char* bytes;
  DWORD count;
  if (!LoadDataResource(module, IDR_PACKAGE, &bytes, &count)) {
    DWORD error = GetLastError();
    if (!IsMissingResourceError(error)) view->loadError = error != 0 ? error : ERROR_INVALID_DATA;
    return 0;
  }
  view->loadError = ERROR_INVALID_DATA;
  if (count < PACKAGE_HEADER_SIZE) return 0;
  DWORD storedSize = ReadWord(bytes);
  DWORD directorySize = ReadWord(bytes + 4);
  if ((unsigned long long)PACKAGE_HEADER_SIZE + storedSize > count || directorySize == 0 ||
      !PlausibleDecodedSize(directorySize, storedSize))
    return 0;
  unsigned char* directory = (unsigned char*)AllocateBuffer(directorySize);
  if (directory == NULL) {
    view->loadError = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  DWORD produced = 0;
  if (Decompress(directory, directorySize, bytes + PACKAGE_HEADER_SIZE, storedSize, &produced) != Z_OK ||
      produced != directorySize) {
    FreeBuffer(directory);
    return 0;
  }
  unsigned long long dataStart = PACKAGE_HEADER_SIZE + Align(storedSize);
  if (dataStart > count) dataStart = count;
  view->loadError = 0;
  view->directory = directory;
  view->directorySize = directorySize;
  view->entryOffset = 0;
  view->data = bytes + dataStart;
  view->dataSize = count - (DWORD)dataStart;
  view->dataOffset = 0;
  return 1;
}

// Ends the walk on an entry the package cannot hold: the package is damaged.
static int EndDamaged(struct PackageView* view) {
  view->damaged = 1;
  return 0;
}

int NextEntry(struct PackageView* view, struct PackageEntry* entry) {
  memset(entry, 0, sizeof *entry);
  if (view->directory == NULL || view->damaged) return 0;
  unsigned long long at = view->entryOffset;
  // A directory that ends right after its last entry lacks only its end marker.
  if (at == view->directorySize) return 0;
  if (at + ENTRY_STORED_SIZE_OFFSET > view->directorySize) return EndDamaged(view);  // size cut
  DWORD size = ReadWord(view->directory + at + ENTRY_SIZE_OFFSET);
  if (size == 0) return 0;
  if (at + ENTRY_MIN_SIZE > view->directorySize) return EndDamaged(view);
  DWORD storedSize = ReadWord(view->directory + at + ENTRY_STORED_SIZE_OFFSET);
  const char* name = (const char*)view->directory + at + ENTRY_NAME_OFFSET;
  const char* nameEnd =
      (const char*)memchr(name, '\0', view->directorySize - (size_t)(at + ENTRY_NAME_OFFSET));
  if (nameEnd == NULL) return EndDamaged(view);

  // Compressed entries hold storedSize bytes; raw ones size bytes, in a slot of storedSize.
  int compressed = storedSize > 0 && storedSize < size;
  unsigned long long occupied = compressed || storedSize > size ? storedSize : size;
  if ((unsigned long long)view->dataOffset + occupied > view->dataSize) return EndDamaged(view);
  if (compressed && !PlausibleDecodedSize(size, storedSize)) return EndDamaged(view);

  entry->size = size;
  entry->storedSize = storedSize;
  entry->time = (const FILETIME*)(view->directory + at + ENTRY_TIME_OFFSET);
  entry->name = name;
  entry->data = view->data + view->dataOffset;

  unsigned long long nextEntry = Align((unsigned long long)(nameEnd - (const char*)view->directory) + 1);
  unsigned long long nextData = (unsigned long long)view->dataOffset + Align(storedSize);
  view->entryOffset = nextEntry > view->directorySize ? view->directorySize : (DWORD)nextEntry;
  view->dataOffset = nextData > view->dataSize ? view->dataSize : (DWORD)nextData;
  return 1;
}

DWORD CheckPackage(const struct PackageView* view) {
  struct PackageView walk = *view;
  struct PackageEntry entry;
  DWORD count = 0;
  while (NextEntry(&walk, &entry)) {
    if (CheckPackageName(entry.name, 1) != PACKAGE_NAME_SAFE) return ERROR_INVALID_DATA;
    count++;
  }
  if (walk.directory == NULL || walk.damaged) return ERROR_INVALID_DATA;
  if (count < 2) return 0;

  // Two entries of one name in any case would write one file twice: sorted, they meet.
  // Each entry takes at least ENTRY_MIN_SIZE bytes of the directory: the table is smaller.
  unsigned long long tableSize = (unsigned long long)count * sizeof(const char*);
  const char** names = tableSize <= 0xFFFFFFFFull ? (const char**)AllocateBuffer((DWORD)tableSize) : NULL;
  if (names == NULL) return ERROR_NOT_ENOUGH_MEMORY;
  walk = *view;
  for (DWORD i = 0; i < count && NextEntry(&walk, &entry); i++) names[i] = entry.name;
  const char* first;
  const char* second;
  int same = FindSameNames(names, count, &first, &second);
  FreeBuffer(names);
  return same ? ERROR_INVALID_DATA : 0;
}

void ClosePackage(struct PackageView* view) {
  FreeBuffer(view->directory);
  InitPackageView(view);
}

DWORD InstalledSizeKiB(const struct PackageView* view, HINSTANCE module) {
  if (view == NULL || view->directory == NULL) return 0;
  struct PackageView walk = *view;
  struct PackageEntry entry;
  // At most 2^32 entries of at most 2^32 bytes each: the sum cannot wrap.
  unsigned long long bytes = 0;
  while (NextEntry(&walk, &entry)) bytes += entry.size;
  const unsigned char* extra = NULL;
  DWORD extraCount = 0;
  if (OpenExtraFile(module, &extra, &extraCount)) bytes += extraCount;
  unsigned long long kib = (bytes + 1023) / 1024;
  return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)kib;
}

int OpenExtraFile(HINSTANCE module, const unsigned char** bytes, DWORD* count) {
  return LoadDataResource(module, IDR_EXTRA_FILE, bytes, count);
}

int IsMissingResourceError(DWORD error) {
  // A failed look-up that leaves no code of its own is taken as a missing resource, which
  // is no error: only a resource known to be there but unreadable fails the install.
  return error == 0 || error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
         error == ERROR_RESOURCE_NAME_NOT_FOUND;
}

int HasDataResource(HINSTANCE module, int id) {
  return FindResourceA(module, MAKEINTRESOURCEA(id), RT_RCDATA) != NULL;
}
