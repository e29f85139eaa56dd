// A mutator that knows the package layout: the zlib directory is inflated, changed by
// libFuzzer's own mutations, and deflated again, so that changes reach the entry walk instead
// of dying in the zlib check. Plain byte mutations are kept for a share of the calls.
#ifndef VELMORA_TESTS_FUZZ_PACKAGE_MUTATOR_H
#define VELMORA_TESTS_FUZZ_PACKAGE_MUTATOR_H

#include <stddef.h>
#include <stdint.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz {

size_t MutatePackage(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

}  // namespace fuzz

#endif
