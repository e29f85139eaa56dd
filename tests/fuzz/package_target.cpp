// Resource 110 as the fuzzer writes it, installed by a silent run of the whole program.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_world.h"
#include "fuzz/installed_files.h"
#include "fuzz/package_mutator.h"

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
  world::SetDataResource(107, std::string("\xF0\xFF\xFF\xFF" "License.\r\n", 14));
  world::SetDataResource(110, package);
  int exitCode = fuzz::RunCheckedSilentInstall(kFolder);
  if (exitCode == 0) fuzz::ExpectPackageInstalled(fuzz::ReadPackageModel(package), kFolder, nullptr);

  fuzz::FreshWorld();
  return 0;
}
