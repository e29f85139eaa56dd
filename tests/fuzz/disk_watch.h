// The disk check of the fuzz targets: nothing a run may not touch is created, changed or
// deleted. One instance per process, following the machine of fuzz_world.h.
#ifndef VELMORA_TESTS_FUZZ_DISK_WATCH_H
#define VELMORA_TESTS_FUZZ_DISK_WATCH_H

#include <string>
#include <vector>

namespace fuzz {

// What a run may change on the machine's disk is judged from the kernel's change notices
// (inotify, an instance of the checks' own, apart from the host layer's): BeginRun starts a
// run's window, ExpectChangesOnlyInside ends it and reports anything created, written,
// deleted or moved outside `allowed` (Windows folders, each with what lies below it; the
// folders on the way to one may be made). The same `allowed` goes to both calls. Should the
// kernel drop notices, the whole disk outside is compared with how it was at the first
// BeginRun naming the same folders.
void BeginRun(const std::vector<std::string>& allowed);
void ExpectChangesOnlyInside(const std::vector<std::string>& allowed);

}  // namespace fuzz

#endif
