// A reinstall ended by a process kill at every Win32 call in turn, as Task Manager, a
// deployment tool's time limit or a power cut would end it. After each kill, everything the
// runs made in the install folder is named by the log on disk (so an uninstaller can remove
// it); a full run afterwards leaves exactly the new version.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "robustness/robust_run.h"
#include "support/kill_run.h"
#include "support/log_lines.h"

namespace {

const uint64_t kTime = 0x01D9000000000000ull;

// The first version: what the reinstall replaces, drops, and leaves locked.
std::vector<fixture::PackagedFile> FirstVersion() {
  return {{"Velmora.exe", "MZ first product", kTime, fixture::Storage::Raw, ""},
          {"Uninstall.exe", "MZ uninstaller", kTime, fixture::Storage::Raw, ""},
          {"Dropped.dll", "only in the first version", kTime, fixture::Storage::Raw, ""},
          {"Help\\Guide.txt", Repeated("How to draw a family tree. ", 900), kTime, fixture::Storage::Compressed, ""},
          {"Old\\Plugin.dll", "a plug-in the next version drops", kTime, fixture::Storage::Raw, ""},
          {"Locked\\old.dat", "held where it cannot be deleted", kTime, fixture::Storage::Raw, ""}};
}

// The second version drops some files and adds others, in folders old and new.
std::vector<fixture::PackagedFile> SecondVersion() {
  return {{"Velmora.exe", Repeated("MZ second product ", 3000), kTime, fixture::Storage::Compressed, ""},
          {"Uninstall.exe", "MZ uninstaller 2", kTime, fixture::Storage::Raw, ""},
          {"Help\\Guide.txt", Repeated("How to draw a bigger family tree. ", 700), kTime, fixture::Storage::Compressed, ""},
          {"Help\\Samples\\Royal.vlm", "genogram sample", kTime, fixture::Storage::Raw, ""},
          {"Plugins\\Export\\Pdf.dll", "a new plug-in", kTime, fixture::Storage::Raw, ""}};
}

std::string Upper(std::string text) {
  for (char& c : text) c = (char)toupper((unsigned char)c);
  return text;
}

class KillSweep : public RobustRun {
 protected:
  // The first version installed silently, its shortcuts placed; a folder of it then denied
  // to the user, so that its file stays (its line is kept by every later run).
  void InstallFirstVersion() {
    FreshWorld(fixture::Package(FirstVersion()));
    folder_ = DefaultFolder();
    ASSERT_EQ(0, Run({"/USilent"})) << TranscriptText();
    world::DenyFolder(folder_ + "\\Locked");
    world::SetDataResource(110, fixture::Package(SecondVersion()));
    world::SetDataResource(1, "extra file, second version");
    world::ClearTranscript();
  }

  // Everything below the install folder that its log does not name; the log itself and the
  // name a new log is written under before it replaces the old one are not the product's.
  std::vector<std::string> Unnamed() {
    std::set<std::string> named;
    for (const std::string& line : LogLinesByReadingRules(world::FileBytes(folder_ + "\\Uninstall.cfg")))
      if (line[0] == 'd' || line[0] == 'f') named.insert(Upper(line.substr(1)));
    std::vector<std::string> unnamed;
    for (const std::string& path : world::ListTree(folder_)) {
      const std::string upper = Upper(path);
      if (upper == Upper(folder_ + "\\Uninstall.cfg") || upper == Upper(folder_ + "\\Uninstall.tmp")) continue;
      if (!named.count(upper)) unnamed.push_back(path);
    }
    return unnamed;
  }

  // After a full run: the second version's files exactly, with the locked file, the extra
  // file and the log; the folders the first version made stay, named by the log.
  void ExpectSecondVersionExactly(const std::string& what) {
    std::vector<std::string> expected = {folder_ + "\\Locked\\old.dat", folder_ + "\\Uninstall.cfg",
                                         folder_ + "\\Velmora.drl"};
    for (const fixture::PackagedFile& file : SecondVersion()) {
      expected.push_back(folder_ + "\\" + file.name);
      EXPECT_EQ(file.bytes, world::FileBytes(folder_ + "\\" + file.name)) << what << ": " << file.name;
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> files;
    for (const std::string& path : world::ListTree(folder_))
      if (world::FileExists(path)) files.push_back(path);
    EXPECT_EQ(expected, files) << what;
    EXPECT_EQ(std::vector<std::string>{}, Unnamed()) << what;
  }

  std::string folder_;
};

TEST_F(KillSweep, EverythingMadeIsNamedAtEveryCallAndAFullRunFinishes) {
  int steps = 0;
  for (int n = 1;; n++) {
    ASSERT_NO_FATAL_FAILURE(InstallFirstVersion());
    const std::string what = "killed at call " + std::to_string(n);
    KilledRun killed = RunKilledAtCall(n, [this] { return Run({"/USilent"}); });
    ASSERT_FALSE(killed.stalled) << what;
    if (!killed.killed) {
      // Past the end of the run: it completed on its own.
      ASSERT_TRUE(killed.completed) << what << " (status " << killed.status << ")";
      EXPECT_EQ(0, killed.exitCode) << what;
      break;
    }
    steps++;
    EXPECT_EQ(std::vector<std::string>{}, Unnamed()) << what;

    EXPECT_EQ(0, Run({"/USilent"})) << what << "\n" << TranscriptText();
    ExpectSecondVersionExactly(what + ", then run again");
    if (HasFailure()) break;
  }
  // The reinstall makes a few hundred calls; a sweep that stopped early proves nothing.
  EXPECT_GT(steps, 100);
  RecordProperty("kill_steps", steps);
}

}  // namespace
