// The whole program meeting a reinstall it must stop, a damaged package and a file too large
// for the memory it can have. (Unsafe names and the integrity record: integrity_test.cpp.)
#include <gtest/gtest.h>

#include "support/package_writer.h"
#include "resources/resource.h"
#include "support/programs.h"
#include "whole_program/setup_run.h"

namespace {

const char kUnreadable[] = "Unable to read the files to install (err=13).";

std::string OldLog(const std::string& folder) {
  return "d" + folder + "\r\nf" + folder + "\\Velmora.exe\r\nf" + folder + "\\Old.dll\r\n";
}

// An earlier installation in the default folder whose product still runs and ignores
// requests to close.
DWORD PutRunningOldInstallation(const std::string& folder) {
  world::PutFile(folder + "\\Velmora.exe", "old program", FILE_ATTRIBUTE_READONLY);
  world::PutFile(folder + "\\Old.dll", "old library", FILE_ATTRIBUTE_READONLY);
  world::PutFile(folder + "\\Uninstall.cfg", OldLog(folder));
  return StartProgram(folder + "\\Velmora.exe", -1, "", "Velmora - family.vlm");
}

bool Registered() {
  return world::ReadValue(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString").present;
}

}  // namespace

// ---- stopping in the in-use dialog while old files are removed ------------------------------

TEST_F(SetupRun, AbortInTheInUseDialogStopsBeforeAnythingIsInstalled) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int exitCode;
  } cases[] = {
      // The window stays open for another try; the user then leaves with Cancel.
      {"interactive", {}, (int)ERROR_CANCELLED},
      {"silent: the in-use dialog is shown all the same", {"/USilent"}, (int)ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    const std::string folder = DefaultFolder();
    StoreVendorString("InstallPath", folder);
    DWORD product = PutRunningOldInstallation(folder);
    const bool interactive = c.options.empty();
    if (interactive) {
      world::Click(IDC_ACCEPT);
      world::Click(IDOK);
    }
    world::Click(IDC_ABORT_INSTALL);
    if (interactive) world::Click(IDCANCEL);

    EXPECT_EQ(c.exitCode, Run(c.options)) << TranscriptText();
    EXPECT_EQ(1, Saw("window 116 shown")) << TranscriptText();
    EXPECT_EQ(0, MessageBoxes()) << TranscriptText();  // no folder warning: the user chose
    EXPECT_EQ(0, Saw("Installing ")) << TranscriptText();
    EXPECT_TRUE(world::ProcessRunning(product));
    EXPECT_EQ("old program", world::FileBytes(folder + "\\Velmora.exe"));
    // Removal stops at the running product: the file listed after it is untouched.
    EXPECT_EQ("old library", world::FileBytes(folder + "\\Old.dll"));
    EXPECT_EQ(OldLog(folder), world::FileBytes(folder + "\\Uninstall.cfg"));
    EXPECT_FALSE(world::FileExists(folder + "\\Help\\Guide.txt"));
    EXPECT_FALSE(Registered());
    EXPECT_TRUE(world::StartedCommands().empty());
  }
}

TEST_F(SetupRun, OldFileHeldByAnotherProgramStaysListedAndTheInstallSucceeds) {
  const std::string folder = DefaultFolder();
  StoreVendorString("InstallPath", folder);
  world::PutFile(folder + "\\Velmora.exe", "old program", FILE_ATTRIBUTE_READONLY);
  world::PutFile(folder + "\\Old.dll", "old library", FILE_ATTRIBUTE_READONLY);
  world::PutFile(folder + "\\Uninstall.cfg", OldLog(folder));
  DWORD backup = StartProgram("C:\\Tools\\backup.exe", -1, folder + "\\Old.dll");

  EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
  EXPECT_TRUE(world::ProcessRunning(backup));
  EXPECT_EQ("old library", world::FileBytes(folder + "\\Old.dll"));
  EXPECT_EQ("MZ product", world::FileBytes(folder + "\\Velmora.exe"));
  const std::vector<std::string> log = LogLines(folder);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("d" + folder, log[0]);
  EXPECT_EQ("f" + folder + "\\Old.dll", log[1]);
  EXPECT_EQ("f" + folder + "\\Velmora.exe", log[2]);
}

// ---- the documents folder after a failed first attempt --------------------------------------

TEST_F(SetupRun, DocumentsRetryLeavesTheFirstFoldersLogAsItWas) {
  // The first folder's old log is read, but the new one cannot be created there.
  const std::string folder = DefaultFolder();
  const std::string oldLog = "d" + folder + "\r\nf" + folder + "\\Old.dll\r\n";
  world::PutFile(folder + "\\Old.dll", "old library", FILE_ATTRIBUTE_READONLY);
  world::PutFile(folder + "\\Uninstall.cfg", oldLog);
  world::Fault fault;
  fault.function = "CreateFileA";
  fault.pathContains = folder + "\\Uninstall.tmp";  // where the new log is written first
  fault.error = ERROR_ACCESS_DENIED;
  world::AddFault(fault);
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  world::Answer("Would you like to try installing Velmora into the folder 'My Documents' instead?", IDYES);

  EXPECT_EQ(0, Run()) << TranscriptText();
  const std::string documents = DocumentsFolder();
  EXPECT_EQ(oldLog, world::FileBytes(folder + "\\Uninstall.cfg"));
  const std::vector<std::string> log = LogLines(documents);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("d" + documents, log[0]);
  for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find(folder + "\\")) << line;
  EXPECT_EQ("MZ product", world::FileBytes(documents + "\\Velmora.exe"));
}

// ---- a damaged package ---------------------------------------------------------------------

TEST_F(SetupRun, DamagedPackageFailsBeforeTheOldInstallationIsTouched) {
  const std::string good = MakePackage({{"Velmora.exe", "MZ product", kFileTime},
                                        {"Help\\Guide.txt", "How to draw a tree.", kFileTime}});
  struct Damage {
    const char* what;
    std::string package;
  } damages[] = {
      {"directory does not decode", good.substr(0, 8) + std::string(good.size() - 8, '\x55')},
      {"last file cut off", good.substr(0, good.size() - 8)},
      {"header only", good.substr(0, 6)},
  };
  struct Mode {
    const char* what;
    std::vector<std::string> options;
    int exitCode;
  } modes[] = {{"interactive", {}, (int)ERROR_CANCELLED},
               {"silent", {"/USilent"}, (int)ERROR_INVALID_DATA},
               {"hidden", {"/Hidden"}, (int)ERROR_INVALID_DATA}};
  for (const Damage& damage : damages) {
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::string(damage.what) + ", " + mode.what);
      ASSERT_NO_FATAL_FAILURE(SetUp());
      const std::string folder = DefaultFolder();
      world::PutFile(folder + "\\Old.dll", "old library", FILE_ATTRIBUTE_READONLY);
      world::PutFile(folder + "\\Uninstall.cfg", "d" + folder + "\r\nf" + folder + "\\Old.dll\r\n");
      world::SetDataResource(110, damage.package);
      world::SetDataResource(1, "extra");
      const bool interactive = mode.options.empty();
      if (interactive) {
        world::Click(IDC_ACCEPT);
        world::Click(IDOK);
        world::Answer(kUnreadable, IDOK);
        world::Click(IDCANCEL);
      }

      EXPECT_EQ(mode.exitCode, Run(mode.options)) << TranscriptText();
      EXPECT_EQ(interactive ? 1 : 0, Saw(kUnreadable)) << TranscriptText();
      // The folder is remembered; nothing else happened.
      EXPECT_EQ(folder, VendorString("InstallPath"));
      EXPECT_EQ("old library", world::FileBytes(folder + "\\Old.dll"));
      EXPECT_FALSE(world::FileExists(folder + "\\Velmora.exe"));
      EXPECT_FALSE(world::FileExists(folder + "\\Velmora.drl"));
      EXPECT_FALSE(Registered());
      EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
      EXPECT_TRUE(world::StartedCommands().empty());
    }
  }
}

// ---- a file larger than the memory the program can have ------------------------------------

TEST_F(SetupRun, FileWhoseBufferCannotBeHadFailsWithNotEnoughMemory) {
  const std::string big(200000, 'g');
  std::vector<fixture::PackagedFile> files(3);
  files[0].name = "Velmora.exe", files[0].bytes = "MZ product";
  files[1].name = "Big.dat", files[1].bytes = big, files[1].storage = fixture::Storage::Compressed;
  files[2].name = "Uninstall.exe", files[2].bytes = "MZ uninstaller";
  const std::string prompt = "Unable to install file '" + DefaultFolder() +
                             "\\Big.dat' (err=8).  Please make sure there is enough free memory.\n\n"
                             "Click on the ignore button if you want to skip this error.";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int answer;  // 0: no prompt
    int exitCode;
    bool finished;
  } cases[] = {
      {"Ignore skips the file", {"/U"}, IDIGNORE, (int)ERROR_NOT_ENOUGH_MEMORY, true},
      {"Abort stops; the user then cancels", {"/U"}, IDABORT, (int)ERROR_CANCELLED, false},
      {"silent", {"/USilent"}, 0, (int)ERROR_NOT_ENOUGH_MEMORY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    world::SetDataResource(110, fixture::Package(files));
    // Every allocation after the command line's words and the package check's two (the
    // directory, decoded once per run, and the table its names are compared in) fails: the
    // file's first.
    world::Fault fault;
    fault.function = "HeapAlloc";
    fault.nth = 4;
    fault.times = -1;
    world::AddFault(fault);
    if (c.answer != 0) world::Answer(prompt, c.answer);
    if (c.answer == IDABORT) world::Click(IDCANCEL);

    EXPECT_EQ(c.exitCode, Run(c.options)) << TranscriptText();
    EXPECT_EQ(c.answer != 0 ? 1 : 0, MessageBoxes()) << TranscriptText();
    EXPECT_EQ("MZ product", world::FileBytes(DefaultFolder() + "\\Velmora.exe"));
    EXPECT_EQ(c.finished, world::FileExists(DefaultFolder() + "\\Uninstall.exe"));
    EXPECT_EQ(c.finished, Registered());
  }
}
