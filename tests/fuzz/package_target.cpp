// Resource 110 as the fuzzer writes it, installed by a silent run of the whole program, with
// or without an integrity record.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_world.h"
#include "fuzz/installed_files.h"
#include "fuzz/package_mutator.h"
#include "payload/package_format.h"
#include "support/package_writer.h"

namespace {

const char kFolder[] = "C:\\Program Files\\Velmora";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartWorlds("package");
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  return fuzz::MutatePackage(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string package(reinterpret_cast<const char*>(data), size);
  const std::string agreement("\xF0\xFF\xFF\xFF" "License.\r\n", 14);
  world::SetDataResource(107, agreement);
  world::SetDataResource(110, package);
  // The integrity record, chosen by the input's length so that every seed keeps its meaning:
  // none, the package's own, or one that names other bytes.
  const size_t recordKind = size % 4;
  if (recordKind != 0) {
    std::string record = fixture::IntegrityRecord(&package, nullptr, &agreement);
    if (recordKind == 3) record[INTEGRITY_PACKAGE_OFFSET + 4] ^= 0x01;
    world::SetDataResource(IDR_INTEGRITY, record);
  } else {
    world::RemoveDataResource(IDR_INTEGRITY);
  }
  int exitCode = fuzz::RunCheckedSilentInstall(kFolder);
  const fuzz::ModelPackage model = fuzz::ReadPackageModel(package);
  // What the package check finds ends the run before the install folder is even made.
  if (recordKind == 3 || !model.directoryGood || fuzz::HasRefusedName(model)) {
    if (exitCode != ERROR_INVALID_DATA)
      fuzz::Broken("a damaged record, directory or name ends the run with 13", "exit code " + std::to_string(exitCode));
    if (world::FolderExists(kFolder))
      fuzz::Broken("a damaged record, directory or name ends the run before any change", "the install folder was made");
  }
  if (exitCode == 0) fuzz::ExpectPackageInstalled(model, kFolder, nullptr);

  fuzz::FreshWorld();
  return 0;
}
