// Drives the whole setup program as a user would: a world with a small product package,
// WinMain called with a Windows argument vector, and helpers to read what the user saw.
#ifndef VELMORA_TESTS_WHOLE_PROGRAM_SETUP_RUN_H
#define VELMORA_TESTS_WHOLE_PROGRAM_SETUP_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "support/package_writer.h"
#include "support/world_fixture.h"
#include "system/registry.h"

using PackedFile = fixture::PackagedFile;

// A package resource with every file stored raw.
inline std::string MakePackage(std::vector<PackedFile> files) {
  for (PackedFile& file : files) file.storage = fixture::Storage::Raw;
  return fixture::Package(files);
}

// An agreement text stored raw.
inline std::string MakeAgreement(const std::string& text) { return fixture::PackedText(text); }

class SetupRun : public WorldTest {
 protected:
  static constexpr uint64_t kFileTime = 0x01D9000000000000ull;

  void SetUp() override {
    WorldTest::SetUp();
    world::SetDataResource(107, MakeAgreement("Velmora license.\r\nUse it well."));
    world::SetDataResource(110, MakePackage({{"Velmora.exe", "MZ product", kFileTime},
                                             {"Uninstall.exe", "MZ uninstaller", kFileTime},
                                             {"Help\\Guide.txt", "How to draw a tree.", kFileTime}}));
    world::RemoveDataResource(1);
    // A run that waits for a user action the test did not script fails this test alone.
    world::SetStallHandler([](const std::string& what) {
      ADD_FAILURE() << "the program stalled: " << what << "\n" << TranscriptText();
    });
  }

  // Runs the program with these options, as the run-time would start it.
  int Run(const std::vector<std::string>& options = {}) {
    arguments_.assign(1, "VelmoraSetup.exe");
    arguments_.insert(arguments_.end(), options.begin(), options.end());
    argv_.clear();
    for (std::string& argument : arguments_) argv_.push_back(&argument[0]);
    argv_.push_back(NULL);
    __argc = (int)arguments_.size();
    __argv = argv_.data();
    static char commandLine[] = "";
    return WinMain(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOWNORMAL);
  }

  static std::string DefaultFolder() {
    return world::SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Velmora";
  }
  static std::string DocumentsFolder() { return world::SpecialFolder(CSIDL_PERSONAL) + "\\Velmora"; }

  // Transcript lines that contain `text`.
  static int Saw(const std::string& text) {
    int count = 0;
    for (const std::string& line : world::Transcript())
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }
  static int MessageBoxes() { return Saw("message box"); }
  static std::string TranscriptText() {
    std::string all;
    for (const std::string& line : world::Transcript()) all += line + "\n";
    return all;
  }

  static std::string VendorString(const std::string& name) {
    world::RegistryValue value = world::ReadValue(HKEY_LOCAL_MACHINE, VENDOR_KEY, name);
    return value.present ? std::string(value.data.c_str()) : "<absent>";
  }
  static void StoreVendorString(const std::string& name, const std::string& text) {
    world::WriteValue(HKEY_LOCAL_MACHINE, VENDOR_KEY, name, REG_SZ, text + '\0');
  }

  // The lines of an install log, line ends dropped.
  static std::vector<std::string> LogLines(const std::string& folder) {
    std::vector<std::string> lines;
    std::string bytes = world::FileBytes(folder + "\\Uninstall.cfg");
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      lines.push_back(bytes.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  static std::string Link(int csidl) { return world::SpecialFolder(csidl) + "\\Velmora.lnk"; }

  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
};

#endif
