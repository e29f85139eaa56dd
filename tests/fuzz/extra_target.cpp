// Resource 1, the extra file, as the fuzzer writes it, beside one of a few packages (none, a
// good one, one that also holds a Velmora.drl, one with a damaged directory), installed by a
// silent run. The first byte picks the package; the rest is the extra file.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_world.h"
#include "fuzz/installed_files.h"
#include "fuzz/package_model.h"

namespace {

const char kFolder[] = "C:\\Program Files\\Velmora";

std::string Entry(const std::string& name, const std::string& bytes, std::string* data) {
  std::string entry;
  uint32_t size = (uint32_t)bytes.size();
  for (uint32_t value : {size, size, 0x01D90000u, 0x00000000u})
    for (int i = 0; i < 4; ++i) entry += (char)((value >> (8 * i)) & 0xFF);
  entry += name;
  entry += '\0';
  while (entry.size() % 4 != 0) entry += '\0';
  *data += bytes;
  while (data->size() % 4 != 0) *data += '\0';
  return entry;
}

std::string Package(bool holdsExtraName) {
  std::string data;
  std::string directory = Entry("Velmora.exe", "MZ product", &data);
  directory += Entry("Help\\Guide.txt", "How to draw a tree.", &data);
  if (holdsExtraName) directory += Entry("Velmora.drl", "packaged drl", &data);
  directory += std::string(4, '\0');
  return fuzz::AssemblePackage(directory, data);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartWorlds("extra");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string packages[] = {"", Package(false), Package(true),
                                         Package(false).replace(10, 4, "\xFF\xFF\xFF\xFF")};
  const int kind = data[0] % 4;
  const std::string extra(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (kind != 0) world::SetDataResource(110, packages[kind]);
  world::SetDataResource(1, extra);
  int exitCode = fuzz::RunCheckedSilentInstall(kFolder);
  if (kind == 0 && world::FileExists(std::string(kFolder) + "\\Velmora.drl"))
    fuzz::Broken("without a package the extra file is not written", "Velmora.drl exists");
  static const fuzz::ModelPackage models[] = {{}, fuzz::ReadPackageModel(packages[1]),
                                               fuzz::ReadPackageModel(packages[2]), fuzz::ReadPackageModel(packages[3])};
  if (exitCode == 0 && kind != 0) fuzz::ExpectPackageInstalled(models[kind], kFolder, &extra);

  fuzz::FreshWorld();
  return 0;
}
