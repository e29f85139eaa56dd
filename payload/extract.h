// Writing the product's files into the install folder.
#ifndef VELMORA_PAYLOAD_EXTRACT_H
#define VELMORA_PAYLOAD_EXTRACT_H

#include "common/common.h"

enum FileOutcome { FILE_WRITTEN, FILE_SKIPPED, FILE_FAILED };

// One file to install.
struct FileToInstall {
  const char* name;            // relative to the install folder
  const FILETIME* time;        // its three times once written; NULL keeps the time of writing
  const unsigned char* data;   // stored bytes: zlib or gzip when 0 < storedSize < size
  DWORD size;                  // installed size
  DWORD storedSize;
  int logged;                  // 1: an "f" line names it in the install log
};

// What an extraction keeps from one file to the next.
struct Extraction {
  struct RunState* run;
  // The folder the last file went into, known to exist: most files share their folder with
  // the one before, and asking again costs every file a look-up. Empty after a failure.
  char writtenFolder[PATH_CAPACITY];
  // Compressed files are decoded into one buffer, kept and grown as needed: fresh memory for
  // every file costs the system a round of mapping and zeroing pages each time.
  unsigned char* decodeBuffer;
  DWORD decodeCapacity;
};

// Opens the package (resource 110) into run->package, which must be lent (a package open
// there is closed first), and checks before anything is installed that it is whole and the
// extra file readable: every byte against the integrity record (resource 111) when there is
// one, the directory and every entry's name in any case. 1 when they are, or the package is
// missing (the view then stays empty); 0 with the message shown (unless silent) and
// run->resultCode set: ERROR_INVALID_DATA for a damaged package, record, extra file or
// agreement text, or an unsafe or doubled name; ERROR_NOT_ENOUGH_MEMORY without room for
// the directory; else the system's code.
int CheckPayload(struct RunState* run);
// Installs every entry of the package CheckPayload opened, in order, then the extra file. 1
// when all were handled (written or skipped), 0 when one failed.
int ExtractPayload(struct RunState* run);

// An extraction for run with nothing written yet; EndExtraction frees what it holds.
void BeginExtraction(struct Extraction* extraction, struct RunState* run);
void EndExtraction(struct Extraction* extraction);
// Writes one file read-only, asking the user on failure. Leaves a failure's code in the
// run's resultCode.
enum FileOutcome InstallOneFile(struct Extraction* extraction, const struct FileToInstall* file);

#endif
