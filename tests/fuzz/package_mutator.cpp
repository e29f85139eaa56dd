#include "fuzz/package_mutator.h"

#include <string.h>

#include <random>
#include <string>

#include "fuzz/package_model.h"

namespace fuzz {
namespace {

// Lets libFuzzer mutate `bytes` in place, with room to grow by `growth` bytes.
void Mutate(std::string* bytes, size_t growth) {
  size_t size = bytes->size();
  bytes->resize(size + growth);
  size_t got = size == 0 ? 0 : LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(&(*bytes)[0]), size, bytes->size());
  bytes->resize(got);
}

}  // namespace

size_t MutatePackage(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto Word = [&input](size_t at) { return ReadWord(input, at); };
  std::string directory;
  bool readable = size >= 8 && 8ull + Word(0) <= size && InflateExactly(input.substr(8, Word(0)), Word(4), &directory);
  if (!readable || random() % 4 == 0) return LLVMFuzzerMutate(data, size, maxSize);

  const size_t dataStart = (8 + (size_t)Word(0) + 3) & ~(size_t)3;
  std::string area = dataStart < size ? input.substr(dataStart) : "";
  switch (random() % 4) {
    case 0:
    case 1:
      Mutate(&directory, 64);
      break;
    case 2:
      Mutate(&area, 256);
      break;
    default:
      // Both at once: the sizes in the directory and the bytes they describe.
      Mutate(&directory, 16);
      Mutate(&area, 64);
      break;
  }
  std::string package = AssemblePackage(directory, area, (int)(random() % 10));
  if (random() % 16 == 0 && package.size() >= 8) {
    // Now and then a stated directory size that is not the decoded one.
    uint32_t stated = ReadWord(package, 4) + (uint32_t)(random() % 9) - 4;
    memcpy(&package[4], &stated, 4);
  }
  if (package.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  memcpy(data, package.data(), package.size());
  return package.size();
}

}  // namespace fuzz
