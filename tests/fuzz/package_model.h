// An independent reading of the package resource, written from its layout, for checking what
// a run installed: which files the package holds and what each must contain once installed.
#ifndef VELMORA_TESTS_FUZZ_PACKAGE_MODEL_H
#define VELMORA_TESTS_FUZZ_PACKAGE_MODEL_H

#include <stdint.h>

#include <string>
#include <vector>

namespace fuzz {

struct ModelEntry {
  std::string name;
  uint32_t size = 0;
  uint32_t storedSize = 0;
  bool decodes = false;  // raw bytes within the resource, or a stream that decodes to size
  std::string bytes;     // the installed contents when it decodes
};

struct ModelPackage {
  bool directoryGood = false;  // the directory decodes to exactly its stated size
  bool walkEndedEarly = false; // an entry ran past the directory or the resource
  std::vector<ModelEntry> entries;
  std::string directory;       // the decoded directory when good
};

ModelPackage ReadPackageModel(const std::string& resource);

// True when an entry the walk reached has a name the package rule refuses (unsafe, or the
// same as another's in any case): the package is then damaged whatever its data. The rule is
// the program's own (payload/package_names.h), shared with the packer.
bool HasRefusedName(const ModelPackage& package);

// The little-endian 32-bit word at `at` (which the caller has checked lies within `bytes`).
uint32_t ReadWord(const std::string& bytes, size_t at);

// One inflate (zlib or gzip header) of `stored`; true when it ends and gives exactly `size` bytes.
bool InflateExactly(const std::string& stored, size_t size, std::string* out);
// A zlib stream of `bytes` at the given level.
std::string DeflateBytes(const std::string& bytes, int level = 6);
// A package from a decoded directory and a data area (the header and padding added).
std::string AssemblePackage(const std::string& directory, const std::string& data, int level = 6);

}  // namespace fuzz

#endif
