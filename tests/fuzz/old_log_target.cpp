// An old Uninstall.cfg as the fuzzer writes it, met by folder preparation. The first byte
// picks the install folder (on a drive, at a drive's root, on a share, or so long that the
// log's path is exactly 259 characters) and whether a running program holds an old file
// (closing when asked to close, or only when asked to cancel); the rest is the old log. Each
// of the four folders holds an old installation's files on every machine, so the folders the
// input does not pick are bystanders that must come through untouched.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/common.h"
#include "fuzz/disk_watch.h"
#include "fuzz/fuzz_world.h"
#include "installlog/folders.h"
#include "installlog/install_log.h"
#include "instances/guard.h"
#include "support/log_lines.h"
#include "support/run_parts.h"

namespace {

std::string LongFolder() {
  std::string folder = "C:\\Program Files\\";
  while (folder.size() < PATH_MAX_LENGTH - 14) folder += folder.size() % 50 == 49 ? '\\' : 'v';
  return folder;  // with "\Uninstall.cfg" exactly 259 characters
}

const std::string& Folder(int kind) {
  static const std::string folders[] = {"C:\\Program Files\\Velmora", "D:\\", "\\\\server\\share\\Apps\\Velmora",
                                        LongFolder()};
  return folders[kind];
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// Each folder holds an old installation's files on every machine; the input adds its log.
void PutOldInstallations() {
  for (int kind = 0; kind < 4; ++kind) {
    world::PutFile(Join(Folder(kind), "a.dll"), "old a", FILE_ATTRIBUTE_READONLY);
    world::PutFile(Join(Folder(kind), "sub\\b.txt"), "old b");
    world::PutFile(Join(Folder(kind), "Velmora.exe"), "old product", FILE_ATTRIBUTE_READONLY);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartWorlds("oldlog", PutOldInstallations);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& folder = Folder(data[0] & 3);
  const int holder = (data[0] >> 2) % 3;  // 0 none, 1 closes on WM_CLOSE, 2 only on cancel
  const std::string oldLog(reinterpret_cast<const char*>(data) + 1, size - 1);

  world::PutFile(Join(folder, "Uninstall.cfg"), oldLog);
  if (holder != 0) {
    world::ProcessSpec program;
    program.image = Join(folder, "Velmora.exe");
    world::ProcessWindow window;
    window.title = "Velmora";
    window.closesOnCloseAfterMs = holder == 1 ? 100 : -1;
    window.closesOnCancelAfterMs = holder == 2 ? 50 : -1;
    program.windows.push_back(window);
    program.heldFiles.push_back(Join(folder, "a.dll"));
    world::StartProcess(program);
  }
  fuzz::BeginRun({folder});
  ResultCode result;
  {
    RunParts parts(folder.c_str());
    result = PrepareInstallFolder(&parts.run);
  }

  fuzz::ExpectNoStall();
  const std::string logPath = Join(folder, "Uninstall.cfg");
  fuzz::ExpectChangesOnlyInside({folder});
  std::vector<std::string> folderLines;
  for (const std::string& line : LogLinesByReadingRules(oldLog))
    if (line[0] == 'd') folderLines.push_back(line);
  fuzz::ExpectSoundLog(logPath, {folder}, folderLines);
  if (result == 0) {
    // The old folder lines come first, in their order.
    std::vector<std::string> lines = LogLinesByReadingRules(world::FileBytes(logPath));
    if (lines.size() < folderLines.size() ||
        !std::equal(folderLines.begin(), folderLines.end(), lines.begin()))
      fuzz::Broken("the old log's folder lines are carried over in their order", world::FileBytes(logPath));
    // Without a program holding it (whose image it is not, so the guard cannot close it).
    for (const std::string& line : LogLinesByReadingRules(oldLog))
      if (holder == 0 && line[0] == 'f' && strcasecmp(line.c_str() + 1, Join(folder, "a.dll").c_str()) == 0 &&
          world::FileExists(Join(folder, "a.dll")))
        fuzz::Broken("a file the old log lists inside the folder is removed", line);
  }

  fuzz::FreshWorld();
  return 0;
}
