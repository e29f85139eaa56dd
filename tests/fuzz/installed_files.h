// The promise of a run that exits 0: every file of the package is in place, byte for byte.
#ifndef VELMORA_TESTS_FUZZ_INSTALLED_FILES_H
#define VELMORA_TESTS_FUZZ_INSTALLED_FILES_H

#include <string>

#include "fuzz/package_model.h"

namespace fuzz {

// Checks `folder` against the package (a later entry of the same name wins) and, when
// `extra` is given, the extra file installed last as Velmora.drl.
void ExpectPackageInstalled(const ModelPackage& package, const std::string& folder,
                            const std::string* extra);

}  // namespace fuzz

#endif
