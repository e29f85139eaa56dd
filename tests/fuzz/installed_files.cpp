#include "fuzz/installed_files.h"

#include <map>

#include "fuzz/fuzz_world.h"

namespace fuzz {

void ExpectPackageInstalled(const ModelPackage& package, const std::string& folder, const std::string* extra) {
  struct Expected {
    std::string path, bytes;
  };
  std::map<std::string, Expected> expected;  // by the Linux path the world gives the name
  for (const ModelEntry& entry : package.entries) {
    if (!entry.decodes) Broken("exit 0 only when every file of the package is in place", entry.name + " does not decode");
    std::string path = folder + "\\" + entry.name;
    expected[world::HostPath(path)] = Expected{path, entry.bytes};
  }
  if (extra != nullptr && package.directoryGood) {
    std::string path = folder + "\\Velmora.drl";
    expected[world::HostPath(path)] = Expected{path, *extra};
  }
  // Read straight from the Linux file the name leads to: one open, no look-up through the world.
  std::string bytes;
  for (const auto& [host, file] : expected) {
    if (!ReadLinuxFile(host, &bytes)) Broken("exit 0 only when every file of the package is in place", file.path + " is missing");
    if (bytes != file.bytes) Broken("exit 0 only when every file of the package is in place", file.path + " has other bytes");
  }
}

}  // namespace fuzz
