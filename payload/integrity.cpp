// The integrity record: read, and the resources it names compared with it.
#include "payload/integrity.h"

#include <string.h>
#include <zlib.h>

#include "payload/package.h"
#include "payload/package_format.h"

static DWORD ReadWord(const unsigned char* p) {
  return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// One resource's size and CRC at `at`; 0 when an absent one is not all zeros.
static int ReadRecorded(const unsigned char* at, int present, struct RecordedResource* resource) {
  resource->present = present;
  resource->size = ReadWord(at);
  resource->crc = ReadWord(at + 4);
  return present || (resource->size == 0 && resource->crc == 0);
}

int ReadIntegrityRecord(const unsigned char* bytes, DWORD count, struct IntegrityRecord* record) {
  memset(record, 0, sizeof *record);
  if (count != INTEGRITY_RECORD_SIZE || ReadWord(bytes + INTEGRITY_SIGNATURE_OFFSET) != INTEGRITY_SIGNATURE)
    return 0;
  DWORD present = ReadWord(bytes + INTEGRITY_PRESENT_OFFSET);
  if ((present & ~(INTEGRITY_HAS_PACKAGE | INTEGRITY_HAS_EXTRA_FILE | INTEGRITY_HAS_AGREEMENT)) != 0) return 0;
  return ReadRecorded(bytes + INTEGRITY_PACKAGE_OFFSET, (present & INTEGRITY_HAS_PACKAGE) != 0, &record->package) &&
         ReadRecorded(bytes + INTEGRITY_EXTRA_FILE_OFFSET, (present & INTEGRITY_HAS_EXTRA_FILE) != 0,
                      &record->extraFile) &&
         ReadRecorded(bytes + INTEGRITY_AGREEMENT_OFFSET, (present & INTEGRITY_HAS_AGREEMENT) != 0,
                      &record->agreement);
}

// CRC-32 of count bytes, fed to zlib in pieces its length type always holds.
static DWORD Crc32Of(const unsigned char* bytes, DWORD count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const DWORD piece = 1u << 30;
  while (count > 0) {
    DWORD now = count < piece ? count : piece;
    crc = crc32(crc, bytes, (uInt)now);
    bytes += now;
    count -= now;
  }
  return (DWORD)crc;
}

// 0 when resource id is what `expected` says: absent, or present with its size and CRC.
static DWORD CompareResource(HINSTANCE module, int id, const struct RecordedResource* expected) {
  const unsigned char* bytes;
  DWORD count;
  if (!LoadDataResource(module, id, &bytes, &count)) {
    DWORD error = GetLastError();
    if (!IsMissingResourceError(error)) return error;
    return expected->present ? ERROR_INVALID_DATA : 0;
  }
  if (!expected->present || count != expected->size) return ERROR_INVALID_DATA;
  return Crc32Of(bytes, count) == expected->crc ? 0 : ERROR_INVALID_DATA;
}

DWORD CheckIntegrity(HINSTANCE module, int* recorded) {
  *recorded = 0;
  const unsigned char* bytes;
  DWORD count;
  if (!LoadDataResource(module, IDR_INTEGRITY, &bytes, &count)) {
    DWORD error = GetLastError();
    return IsMissingResourceError(error) ? 0 : error;
  }
  *recorded = 1;
  struct IntegrityRecord record;
  if (!ReadIntegrityRecord(bytes, count, &record)) return ERROR_INVALID_DATA;
  DWORD error = CompareResource(module, IDR_AGREEMENT, &record.agreement);
  if (error == 0) error = CompareResource(module, IDR_PACKAGE, &record.package);
  if (error == 0) error = CompareResource(module, IDR_EXTRA_FILE, &record.extraFile);
  return error;
}
