// The integrity record (resource 111): the proof, before anything is changed, that the
// package, the extra file and the agreement text are the bytes velmora-pack wrote.
#ifndef VELMORA_PAYLOAD_INTEGRITY_H
#define VELMORA_PAYLOAD_INTEGRITY_H

#include "platform/win32.h"

// One resource as the record describes it.
struct RecordedResource {
  int present;
  DWORD size;
  DWORD crc;
};

struct IntegrityRecord {
  struct RecordedResource package;
  struct RecordedResource extraFile;
  struct RecordedResource agreement;
};

// 1 and *record when the count bytes are a well-formed record (its length, signature and
// present bits, and zeros for what is absent); 0 when it is damaged.
int ReadIntegrityRecord(const unsigned char* bytes, DWORD count, struct IntegrityRecord* record);

// Checks module's resources against its integrity record, reading each recorded resource
// once. 0 when they match it, or when there is no record (*recorded then 0); else
// ERROR_INVALID_DATA for a damaged record or a resource that differs from it (present,
// missing, size or CRC-32), or the system's code for a resource that cannot be read.
DWORD CheckIntegrity(HINSTANCE module, int* recorded);

#endif
