// The fixture of the contract tests: a scratch folder and a scratch registry key, on the
// host layer's world or on Windows (Wine) itself. The tests use Win32 calls only.
#ifndef VELMORA_TESTS_CONTRACT_FIXTURE_H
#define VELMORA_TESTS_CONTRACT_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "support/win32_tests.h"

#ifdef _WIN32
const bool kOnWindows = true;
#else
const bool kOnWindows = false;
#endif

// Marks a test that pins documented Windows behaviour Wine does not follow. Setting
// VELMORA_CONTRACT_ALL=1 runs it anyway, to see whether Wine still departs.
#define HOST_ONLY(reason)                                                  \
  do {                                                                     \
    if (kOnWindows && !getenv("VELMORA_CONTRACT_ALL"))                     \
      GTEST_SKIP() << "host only: " reason;                                \
  } while (0)

extern const char kScratchFolder[];  // "C:\velmora-contract"
extern const char kScratchKey[];     // under HKEY_CURRENT_USER

class ContractTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // kScratchFolder joined with name.
  static std::string Scratch(const std::string& name);
  static std::string ScratchKey(const std::string& name);
  // Creates or replaces a file with these bytes; false when any call fails.
  static bool WriteWhole(const std::string& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  // The file's bytes, or "<error N>" when it cannot be read.
  static std::string ReadWhole(const std::string& path);
};

#endif
