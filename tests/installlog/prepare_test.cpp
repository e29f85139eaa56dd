// Preparing the install folder: the new log's first lines, clearing out what an old log
// lists, the old log as untrusted input, and locked old files.
#include <functional>
#include <string>
#include <vector>

#include "installlog/folders.h"
#include "installlog/install_log.h"
#include "installlog/log_fixture.h"
#include "resources/resource.h"
#include "support/programs.h"

class PrepareTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    SetInstallFolder("C:\\Velmora");
  }
  std::string NewLog() {
    CloseLog();
    return world::FileBytes("C:\\Velmora\\Uninstall.cfg");
  }
};

TEST_F(PrepareTest, FreshFolderStartsTheLogWithItsOwnLine) {
  SetInstallFolder("D:\\Apps\\Velmora");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  ASSERT_TRUE(InstallLogIsOpen(&log));
  CloseLog();
  // The parent created on the way is not logged: the log did not exist yet.
  EXPECT_TRUE(world::FolderExists("D:\\Apps"));
  EXPECT_EQ(world::FileBytes("D:\\Apps\\Velmora\\Uninstall.cfg"), "dD:\\Apps\\Velmora\r\n");
}

TEST_F(PrepareTest, DriveRootAsInstallFolder) {
  SetInstallFolder("C:\\");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  CloseLog();
  EXPECT_EQ(world::FileBytes("C:\\Uninstall.cfg"), "dC:\\\r\n");
}

TEST_F(PrepareTest, BareNameIsInvalid) {
  SetInstallFolder("Velmora");
  EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_INVALID_NAME);
  EXPECT_FALSE(InstallLogIsOpen(&log));
}

TEST_F(PrepareTest, EmptyFolderIsInvalidAndNothingLandsInTheCurrentDirectory) {
  world::SetCurrentDirectory("C:\\Users\\user\\Downloads");
  SetInstallFolder("");
  EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_INVALID_NAME);
  EXPECT_FALSE(InstallLogIsOpen(&log));
  EXPECT_TRUE(world::ListTree("C:\\Users\\user\\Downloads").empty());
}

TEST_F(PrepareTest, LogPathTooLongIsAnInvalidFolderAndNothingIsCreated) {
  // 250 characters fit a folder, but not the folder with "\Uninstall.cfg".
  std::string folder = "D:\\" + std::string(120, 'a') + "\\" + std::string(126, 'b');
  ASSERT_LE(folder.size(), (size_t)PATH_MAX_LENGTH);
  SetInstallFolder(folder.c_str());
  EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_INVALID_NAME);
  EXPECT_FALSE(InstallLogIsOpen(&log));
  EXPECT_TRUE(world::ListTree("D:\\").empty());
}

// Without this product's shortcut places expected, an old log's links are neither deleted nor
// kept (the run logs the shortcuts it places).
TEST_F(PrepareTest, ReinstallDeletesOldFilesKeepsFolderLinesDropsShortcuts) {
  world::PutFile("C:\\Velmora\\Velmora.exe", "old", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Velmora\\Dropped.dll", "old", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Velmora\\Docs\\Manual.pdf", "old", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Users\\Start Menu\\Programs\\Velmora.lnk", "link");
  world::PutFile("C:\\Velmora\\Velmora.LNK", "link in folder");
  world::PutFile("C:\\Velmora\\Uninstall.cfg",
                 "dC:\\Velmora\r\n"
                 "dC:\\Velmora\\Docs\r\n"
                 "fC:\\Velmora\\Velmora.exe\r\n"
                 "fC:\\Velmora\\Dropped.dll\r\n"
                 "fC:\\Velmora\\Docs\\Manual.pdf\r\n"
                 "fC:\\Users\\Start Menu\\Programs\\Velmora.lnk\r\n"
                 "fC:\\Velmora\\Velmora.LNK\r\n"
                 "dC:\\Velmora\\Plugins\r\n"
                 "x something else\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_EQ(NewLog(),
            "dC:\\Velmora\r\n"
            "dC:\\Velmora\\Docs\r\n"
            "dC:\\Velmora\\Plugins\r\n");
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Velmora.exe"));
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Dropped.dll"));
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Docs\\Manual.pdf"));
  EXPECT_TRUE(world::FileExists("C:\\Users\\Start Menu\\Programs\\Velmora.lnk"));
  EXPECT_TRUE(world::FileExists("C:\\Velmora\\Velmora.LNK"));
  EXPECT_TRUE(world::FolderExists("C:\\Velmora\\Docs"));
}

TEST_F(PrepareTest, OldLogVariantsReadTheSame) {
  struct Case {
    const char* what;
    std::string oldLog;
    std::string newLog;
  } cases[] = {
      {"LF only with empty lines", "dC:\\Velmora\n\nfC:\\Velmora\\a.txt\n\n", "dC:\\Velmora\r\n"},
      {"last line without end", "dC:\\Velmora\r\nfC:\\Velmora\\a.txt", "dC:\\Velmora\r\n"},
      {"last d line without end", "fC:\\Velmora\\a.txt\r\ndC:\\Velmora", "dC:\\Velmora\r\n"},
      {"no d lines at all", "fC:\\Velmora\\a.txt\r\n", ""},
      {"empty old log", "", ""},
      {"zero byte ends it", std::string("dC:\\Velmora\r\nfC:\\Velmora\\a.txt\r\n\0dC:\\X\r\n", 40),
       "dC:\\Velmora\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world::PutFile("C:\\Velmora\\a.txt", "old", FILE_ATTRIBUTE_READONLY);
    world::PutFile("C:\\Velmora\\Uninstall.cfg", c.oldLog);
    EXPECT_EQ(PrepareInstallFolder(&run), 0u);
    EXPECT_EQ(NewLog(), c.newLog);
    if (c.oldLog.find("a.txt") != std::string::npos) {
      EXPECT_FALSE(world::FileExists("C:\\Velmora\\a.txt"));
    }
  }
}

TEST_F(PrepareTest, AlreadyGoneFilesArePassedOver) {
  world::PutFile("C:\\Velmora\\Uninstall.cfg",
                 "dC:\\Velmora\r\n"
                 "fC:\\Velmora\\gone.txt\r\n"
                 "fC:\\Velmora\\GoneFolder\\gone.txt\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\n");
  EXPECT_TRUE(world::Transcript().empty());
}

// A line naming a file Windows cannot even name (an edited or damaged log) is no file to
// remove: as the last line it must not fail every later install into the folder.
TEST_F(PrepareTest, NamesThatCannotExistArePassedOver) {
  world::PutFile("C:\\Velmora\\a.txt", "old");
  world::PutFile("C:\\Velmora\\Uninstall.cfg",
                 "dC:\\Velmora\r\n"
                 "fC:\\Velmora\\a.txt\r\n"
                 "fC:\\Velmora\\what<is>this?.txt\r\n"
                 "fC:\\Velmora\\pipe|name\\x.dll\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\a.txt"));
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\n");
  EXPECT_TRUE(world::Transcript().empty());
}

TEST_F(PrepareTest, FilesOutsideTheInstallFolderAreNeitherDeletedNorKept) {
  const char* outside[] = {
      "C:\\Windows\\system.ini",
      "C:\\Velmora\\..\\Windows\\win.ini",
      "C:/Velmora/../Windows/boot.ini",
      "C:\\Velmora\\Sub\\..\\..\\Windows\\a.dll",
      "C:\\Velmora2\\b.dll",
      "D:\\Velmora\\c.dll",
      "\\\\server\\share\\d.dll",
  };
  world::AddShare("server", "share");
  std::string oldLog = "dC:\\Velmora\r\n";
  for (const char* path : outside) {
    world::PutFile(path, "precious");
    oldLog += std::string("f") + path + "\r\n";
  }
  world::PutFile("C:\\Velmora\\mine.txt", "old", FILE_ATTRIBUTE_READONLY);
  oldLog += "fC:\\Velmora\\.\\Sub\\..\\mine.txt\r\n";
  world::PutFile("C:\\Velmora\\Uninstall.cfg", oldLog);

  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\n");
  for (const char* path : outside) EXPECT_EQ(world::FileBytes(path), "precious") << path;
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\mine.txt"));
}

TEST_F(PrepareTest, FilesThatCannotBeDeletedKeepTheirLinesAfterTheFolderLines) {
  // Whatever stops a deletion, a file still on disk stays listed, so the uninstaller finds
  // it; it does not fail the preparation, in whichever order the lines come.
  struct Case {
    const char* what;
    std::string oldLog;
    std::string newLog;
  } cases[] = {
      {"denied, then deleted",
       "dC:\\Velmora\r\nfC:\\Velmora\\Locked\\a.txt\r\nfC:\\Velmora\\b.txt\r\n",
       "dC:\\Velmora\r\nfC:\\Velmora\\Locked\\a.txt\r\n"},
      {"deleted, then denied",
       "dC:\\Velmora\r\nfC:\\Velmora\\b.txt\r\nfC:\\Velmora\\Locked\\a.txt\r\n",
       "dC:\\Velmora\r\nfC:\\Velmora\\Locked\\a.txt\r\n"},
      {"folder lines come first, kept files follow in their old order",
       "fC:\\Velmora\\Locked\\a.txt\r\ndC:\\Velmora\r\nfC:\\Velmora\\Sub\r\n"
       "fC:\\Velmora\\b.txt\r\ndC:\\Velmora\\Locked\r\nfC:\\Velmora\\Locked\\c.txt\r\n",
       "dC:\\Velmora\r\ndC:\\Velmora\\Locked\r\nfC:\\Velmora\\Locked\\a.txt\r\n"
       "fC:\\Velmora\\Sub\r\nfC:\\Velmora\\Locked\\c.txt\r\n"},
      {"a kept line is written in its resolved form",
       "dC:\\Velmora\r\nfC:\\Velmora\\.\\Locked\\..\\Locked\\a.txt\r\nfC:\\Velmora\\b.txt\r\n",
       "dC:\\Velmora\r\nfC:\\Velmora\\Locked\\a.txt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    world::PutFile("C:\\Velmora\\Locked\\a.txt", "old");
    world::PutFile("C:\\Velmora\\Locked\\c.txt", "old", FILE_ATTRIBUTE_READONLY);
    world::PutFile("C:\\Velmora\\b.txt", "old");
    world::PutFile("C:\\Velmora\\Sub\\inside.txt", "the user's");  // an "f" line names Sub
    world::DenyFolder("C:\\Velmora\\Locked");
    world::PutFile("C:\\Velmora\\Uninstall.cfg", c.oldLog);

    EXPECT_EQ(PrepareInstallFolder(&run), 0u);
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\Locked\\a.txt"), "old");
    EXPECT_FALSE(world::FileExists("C:\\Velmora\\b.txt"));
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\Sub\\inside.txt"), "the user's");
    EXPECT_EQ(NewLog(), c.newLog);
  }
}

// ---- the old log replaced, never truncated ------------------------------------------------

TEST_F(PrepareTest, AnOldLogThatCannotBeReadStopsThePreparationAndStaysAsItWas) {
  const std::string oldLog = "dC:\\Velmora\\Old\r\nfC:\\Velmora\\a.txt\r\n";
  struct Case {
    const char* function;
    DWORD error;
  } cases[] = {{"ReadFile", ERROR_READ_FAULT}, {"ReadFile", 1392}, {"GetFileSize", ERROR_ACCESS_DENIED},
               {"CreateFileA", ERROR_SHARING_VIOLATION}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.error));
    world::ClearFaults();
    world::PutFile("C:\\Velmora\\a.txt", "old");
    world::PutFile("C:\\Velmora\\Uninstall.cfg", oldLog);
    world::Fault fault;
    fault.function = c.function;
    fault.pathContains = "Uninstall.cfg";
    fault.error = c.error;
    world::AddFault(fault);
    EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)c.error);
    EXPECT_FALSE(InstallLogIsOpen(&log));
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\Uninstall.cfg"), oldLog);
    EXPECT_TRUE(world::FileExists("C:\\Velmora\\a.txt"));
  }
}

TEST_F(PrepareTest, TheNewLogReplacesTheOldInOneStepAndALeftoverTemporaryGoesFirst) {
  world::PutFile("C:\\Velmora\\a.txt", "old");
  world::PutFile("C:\\Velmora\\Uninstall.cfg", "dC:\\Velmora\r\nfC:\\Velmora\\a.txt\r\n");
  // What a run killed while writing its new log left.
  world::PutFile("C:\\Velmora\\Uninstall.tmp", "dC:\\Velmora\r\nfC:\\Vel");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  LogFile(&run, "C:\\Velmora\\b.txt");
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\nfC:\\Velmora\\b.txt\r\n");
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Uninstall.tmp"));
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\a.txt"));
}

// Whatever step of making the new log fails, the old one is there as it was and no temporary
// file is left; the code says what kind of failure it was.
TEST_F(PrepareTest, ANewLogThatCannotBeMadeLeavesTheOldOneWhole) {
  const std::string oldLog = "dC:\\Velmora\r\ndC:\\Velmora\\Docs\r\n";
  struct Case {
    const char* what;
    const char* function;
    const char* path;
    DWORD error;
    ResultCode result;
  } cases[] = {
      {"temporary not created, no rights", "CreateFileA", "Uninstall.tmp", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"temporary not created, other", "CreateFileA", "Uninstall.tmp", ERROR_DISK_FULL, ERROR_INVALID_NAME},
      {"write fails", "WriteFile", "Uninstall.tmp", ERROR_DISK_FULL, ERROR_ACCESS_DENIED},
      {"flush fails", "FlushFileBuffers", "Uninstall.tmp", ERROR_DISK_FULL, ERROR_ACCESS_DENIED},
      {"move refused", "MoveFileExA", "Uninstall.cfg", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"move fails", "MoveFileExA", "Uninstall.cfg", ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world::ClearFaults();
    world::PutFile("C:\\Velmora\\Uninstall.cfg", oldLog);
    world::Fault fault;
    fault.function = c.function;
    fault.pathContains = c.path;
    fault.error = c.error;
    world::AddFault(fault);
    EXPECT_EQ(PrepareInstallFolder(&run), c.result);
    EXPECT_FALSE(InstallLogIsOpen(&log));
    // Nothing else reaches either file.
    LogFile(&run, "C:\\Velmora\\later.txt");
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\Uninstall.cfg"), oldLog);
    EXPECT_FALSE(world::FileExists("C:\\Velmora\\Uninstall.tmp"));
  }
}

TEST_F(PrepareTest, AShortWriteOfTheNewLogLeavesTheOldOneWhole) {
  const std::string oldLog = "dC:\\Velmora\r\ndC:\\Velmora\\Docs\r\n";
  world::PutFile("C:\\Velmora\\Uninstall.cfg", oldLog);
  world::AddShortWrite("Uninstall.tmp", 4);
  EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(InstallLogIsOpen(&log));
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Uninstall.cfg"), oldLog);
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Uninstall.tmp"));
}

// ---- what the run does not act on --------------------------------------------------------

TEST_F(PrepareTest, AFolderThatIsNoFullPathIsRefusedBeforeAnythingChanges) {
  world::MakeFolder("C:\\Users\\user\\Downloads\\Apps\\Velmora");
  world::SetCurrentDirectory("C:\\Users\\user\\Downloads");
  const std::vector<std::string> before = world::ListTree("C:\\");
  for (const char* folder : {"Apps\\Velmora", "Velmora", "C:Apps\\Velmora", "\\Apps\\Velmora", "",
                             "\\\\server", "\\\\?\\C:\\Velmora"}) {
    SCOPED_TRACE(folder);
    SetInstallFolder(folder);
    EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_INVALID_NAME);
    EXPECT_FALSE(InstallLogIsOpen(&log));
    EXPECT_EQ(world::ListTree("C:\\"), before);
  }
}

// An old line may name a file inside the folder in another spelling: a short (8.3) name, a
// mapped drive for the share the folder was given as, or the other way round. Such files are
// the product's and are removed; a place truly outside is neither deleted nor kept.
TEST_F(PrepareTest, OtherSpellingsOfTheFolderAreInside) {
  world::AddShare("server", "apps");
  world::MapDrive('Z', "\\\\server\\apps");
  struct Case {
    const char* what;
    const char* folder;
    const char* file;  // as placed
    const char* line;  // as the old log spells it
  } cases[] = {
      {"short names", "C:\\Program Files\\Velmora Genogram", "C:\\Program Files\\Velmora Genogram\\Help Files\\Guide.txt",
       "C:\\PROGRA~1\\VELMOR~1\\HELPFI~1\\Guide.txt"},
      {"a mapped drive for the share", "\\\\server\\apps\\Velmora", "\\\\server\\apps\\Velmora\\a.dll",
       "Z:\\Velmora\\a.dll"},
      {"the share for a mapped drive", "Z:\\Velmora", "Z:\\Velmora\\Sub\\b.dll", "\\\\server\\apps\\Velmora\\Sub\\b.dll"},
      {"a trailing dot", "C:\\Velmora", "C:\\Velmora\\c.dll", "C:\\Velmora\\c.dll."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetInstallFolder(c.folder);
    const std::string folder = c.folder;
    world::PutFile(c.file, "old", FILE_ATTRIBUTE_READONLY);
    world::PutFile("C:\\Outside\\keep.dll", "not the product's");
    world::PutFile(folder + "\\Uninstall.cfg", "d" + folder + "\r\nf" + c.line +
                                                     "\r\nfC:\\Outside\\keep.dll\r\nf" + folder + "\\..\\..\\Outside\\keep.dll\r\n");
    EXPECT_EQ(PrepareInstallFolder(&run), 0u);
    CloseLog();
    EXPECT_FALSE(world::FileExists(c.file));
    EXPECT_EQ(world::FileBytes("C:\\Outside\\keep.dll"), "not the product's");
    EXPECT_EQ(world::FileBytes(folder + "\\Uninstall.cfg"), "d" + folder + "\r\n");
  }
}

// Windows 95 and NT 4.0 lack GetLongPathNameA, and the 95 family MoveFileExA: the program
// loads the first when it is there and falls back to a delete and a move for the second.
TEST_F(PrepareTest, OlderSystemsReplaceTheLogWithoutTheMissingFunctions) {
  world::SetWindows95Family(true);
  world::SetKernel32ExportAvailable("GetLongPathNameA", false);
  world::PutFile("C:\\Program Files\\Velmora Genogram\\a.dll", "old");
  SetInstallFolder("C:\\Program Files\\Velmora Genogram");
  world::PutFile("C:\\Program Files\\Velmora Genogram\\Uninstall.cfg",
                 "dC:\\Program Files\\Velmora Genogram\r\nfC:\\PROGRA~1\\VELMOR~1\\a.dll\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  LogFile(&run, "C:\\Program Files\\Velmora Genogram\\b.dll");
  CloseLog();
  EXPECT_EQ(world::FileBytes("C:\\Program Files\\Velmora Genogram\\Uninstall.cfg"),
            "dC:\\Program Files\\Velmora Genogram\r\nfC:\\Program Files\\Velmora Genogram\\b.dll\r\n");
  EXPECT_FALSE(world::FileExists("C:\\Program Files\\Velmora Genogram\\Uninstall.tmp"));
  // Without long names the short spelling is still recognised by its folder's identity.
  EXPECT_FALSE(world::FileExists("C:\\Program Files\\Velmora Genogram\\a.dll"));
  EXPECT_EQ(world::LoadedLibraries(), std::vector<std::string>{});
}

// On the 95 family a failed fallback move after the old log's deletion keeps the new log
// under the temporary name; the next run takes it as the log.
TEST_F(PrepareTest, AFailedFallbackMoveKeepsTheNewLogForTheNextRun) {
  world::SetWindows95Family(true);
  world::PutFile("C:\\Velmora\\Uninstall.cfg", "dC:\\Velmora\r\ndC:\\Velmora\\Docs\r\n");
  world::Fault fault;
  fault.function = "MoveFileA";
  fault.error = ERROR_DISK_FULL;
  world::AddFault(fault);
  EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_INVALID_NAME);
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Uninstall.cfg"));
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Uninstall.tmp"), "dC:\\Velmora\r\ndC:\\Velmora\\Docs\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\ndC:\\Velmora\\Docs\r\n");
}

// A kill between the old log's deletion and the move (where there is no one-step replace)
// leaves the complete new log under the temporary name: the next run takes it as the log.
TEST_F(PrepareTest, ACompleteNewLogLeftUnderTheTemporaryNameIsTakenAsTheLog) {
  world::PutFile("C:\\Velmora\\a.txt", "old");
  world::PutFile("C:\\Velmora\\Uninstall.tmp", "dC:\\Velmora\r\ndC:\\Velmora\\Docs\r\nfC:\\Velmora\\a.txt\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\ndC:\\Velmora\\Docs\r\n");
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\a.txt"));
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Uninstall.tmp"));
}

// An old "f" line naming a folder is no file of the product: the folder and its attributes
// stay, and so does the line.
TEST_F(PrepareTest, AFolderNamedAsAFileKeepsItsAttributes) {
  world::MakeFolder("C:\\Velmora\\Data");
  ASSERT_TRUE(SetFileAttributesA("C:\\Velmora\\Data", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  world::PutFile("C:\\Velmora\\Uninstall.cfg", "dC:\\Velmora\r\nfC:\\Velmora\\Data\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_EQ(world::Attributes("C:\\Velmora\\Data"),
            (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\nfC:\\Velmora\\Data\r\n");
}

// With a drive's root as the install folder every file of the drive is inside it, but the
// root itself is not a file inside itself.
TEST_F(PrepareTest, ADriveRootIsAFolderNotInsideItself) {
  SetInstallFolder("D:\\");
  world::PutFile("D:\\Velmora.exe", "old");
  world::PutFile("D:\\Help\\Guide.txt", "old");
  world::PutFile("D:\\Uninstall.cfg", "dD:\\\r\nfD:\\Velmora.exe\r\nfD:\\Help\\Guide.txt\r\nfD:\\\r\nfD:\\.\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  CloseLog();
  EXPECT_EQ(world::FileBytes("D:\\Uninstall.cfg"), "dD:\\\r\n");
  EXPECT_FALSE(world::FileExists("D:\\Velmora.exe"));
  EXPECT_FALSE(world::FileExists("D:\\Help\\Guide.txt"));
  EXPECT_TRUE(world::FolderExists("D:\\Help"));
}

// The previous run's shortcuts stay on disk until this run places its own (and for good after
// /ND, /CU or a failed run): their lines stay while they are there, and only for the places
// this product puts its shortcuts.
TEST_F(PrepareTest, ShortcutLinesStayWhileTheShortcutsAreThere) {
  const std::string programs = world::SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Velmora.lnk";
  const std::string desktop = world::SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Velmora.lnk";
  const std::string userDesktop = world::SpecialFolder(CSIDL_DESKTOPDIRECTORY) + "\\Velmora.lnk";
  const std::string elsewhere = "C:\\Windows\\Velmora.lnk";
  ExpectShortcut(&log, programs.c_str());
  ExpectShortcut(&log, desktop.c_str());
  ExpectShortcut(&log, userDesktop.c_str());
  world::PutFile(programs, "link");
  world::PutFile(userDesktop, "link");
  world::PutFile(elsewhere, "someone else's");
  world::PutFile("C:\\Velmora\\Uninstall.cfg", "dC:\\Velmora\r\nf" + programs + "\r\nf" + desktop +
                                                   "\r\nf" + userDesktop + "\r\nf" + elsewhere + "\r\n");
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  // Placing the Programs shortcut again adds no second line; a new place gets its line.
  LogShortcut(&run, programs.c_str());
  LogShortcut(&run, world::SpecialFolder(CSIDL_PROGRAMS).append("\\Velmora.lnk").c_str());
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\nf" + programs + "\r\nf" + userDesktop + "\r\nf" +
                          world::SpecialFolder(CSIDL_PROGRAMS) + "\\Velmora.lnk\r\n");
  EXPECT_TRUE(world::FileExists(programs));
  EXPECT_TRUE(world::FileExists(userDesktop));
  EXPECT_EQ(world::FileBytes(elsewhere), "someone else's");
}

// ---- locked old files ------------------------------------------------------------------

TEST_F(PrepareTest, OldFileHeldByTheRunningProductIsClosedThenDeleted) {
  world::PutFile("C:\\Velmora\\Velmora.exe", "old", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Velmora\\Uninstall.cfg", "dC:\\Velmora\r\nfC:\\Velmora\\Velmora.exe\r\n");
  DWORD id = StartProgram("C:\\Velmora\\Velmora.exe", 100, "C:\\Velmora\\Velmora.exe", "Velmora");
  run.options.silent = 1;  // the guard is asked in silent runs too

  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  EXPECT_FALSE(world::ProcessRunning(id));
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Velmora.exe"));
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\n");
}

TEST_F(PrepareTest, FileLockedWithoutMatchingProgramIsKeptInTheLog) {
  world::PutFile("C:\\Velmora\\data.bin", "old");
  world::PutFile("C:\\Velmora\\later.txt", "old");
  world::PutFile("C:\\Velmora\\Uninstall.cfg",
                 "dC:\\Velmora\r\nfC:\\Velmora\\data.bin\r\nfC:\\Velmora\\later.txt\r\n");
  DWORD id = StartProgram("C:\\Tools\\backup.exe", -1, "C:\\Velmora\\data.bin");

  DWORD before = world::Now();
  EXPECT_EQ(PrepareInstallFolder(&run), 0u);
  // IN_USE_RETRY_LIMIT pauses of 250 ms, then the guard gives up and the file stays listed.
  EXPECT_EQ(world::Now() - before, (DWORD)IN_USE_RETRY_LIMIT * 250);
  EXPECT_TRUE(world::ProcessRunning(id));
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\data.bin"), "old");
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\later.txt"));
  EXPECT_EQ(NewLog(), "dC:\\Velmora\r\nfC:\\Velmora\\data.bin\r\n");
}

TEST_F(PrepareTest, StoppingInTheInUseDialogTouchesNothingFurther) {
  // Abort Installation, Esc and the close box all stop the preparation at once.
  const std::string oldLog =
      "dC:\\Velmora\r\nfC:\\Velmora\\first.txt\r\nfC:\\Velmora\\Velmora.exe\r\n"
      "fC:\\Velmora\\later.txt\r\n";
  struct Case {
    const char* what;
    std::function<void()> stop;
  } cases[] = {{"Abort Installation", [] { world::Click(IDC_ABORT_INSTALL); }},
               {"Esc", [] { world::PressKey(VK_ESCAPE); }},
               {"the close box", [] { world::CloseWindow(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    world::PutFile("C:\\Velmora\\first.txt", "old");
    world::PutFile("C:\\Velmora\\Velmora.exe", "old", FILE_ATTRIBUTE_READONLY);
    world::PutFile("C:\\Velmora\\later.txt", "old", FILE_ATTRIBUTE_READONLY);
    world::PutFile("C:\\Velmora\\Uninstall.cfg", oldLog);
    DWORD id = StartProgram("C:\\Velmora\\Velmora.exe", -1, "C:\\Velmora\\Velmora.exe");
    c.stop();

    EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_SHARING_VIOLATION);
    EXPECT_EQ(world::PendingActions(), 0u);
    EXPECT_FALSE(InstallLogIsOpen(&log));
    EXPECT_TRUE(world::ProcessRunning(id));
    EXPECT_FALSE(world::FileExists("C:\\Velmora\\first.txt"));
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\Velmora.exe"), "old");
    // The later file is untouched, read-only attribute included, and the old log, which
    // still lists every file left, stays as it was.
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\later.txt"), "old");
    EXPECT_NE(GetFileAttributesA("C:\\Velmora\\later.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\Uninstall.cfg"), oldLog);
  }
}

TEST_F(PrepareTest, AnEarlierAttemptsOpenLogIsClosedFirst) {
  // Lines of a new preparation never go into a log left open by an earlier one.
  ASSERT_EQ(PrepareInstallFolder(&run), 0u);
  SetInstallFolder("D:\\Other\\Velmora");
  ASSERT_EQ(PrepareInstallFolder(&run), 0u);
  CloseLog();
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Uninstall.cfg"), "dC:\\Velmora\r\n");
  EXPECT_EQ(world::FileBytes("D:\\Other\\Velmora\\Uninstall.cfg"), "dD:\\Other\\Velmora\r\n");
}

// ---- the running product's own image ------------------------------------------------------
// Windows refuses to delete a running program's image with ERROR_ACCESS_DENIED, not with a
// sharing violation. The program holds no other file here, so only that refusal tells
// preparation that the product still runs from the install folder.

namespace {

const char kProductImage[] = "C:\\Velmora\\Velmora.exe";

DWORD StartProduct(const std::string& image, int closesOnCloseAfterMs) {
  return StartProgram(image, closesOnCloseAfterMs, "", "Velmora - family.vlm");
}

int TranscriptMentions(const std::string& text) {
  int count = 0;
  for (const std::string& line : world::Transcript())
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

// An earlier installation whose log lists the product's image last, so that its deletion
// decides the result; a user's file in the folder is not listed.
void PutOldInstallation() {
  world::PutFile("C:\\Velmora\\Velmora.exe", "old program", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Velmora\\Dropped.dll", "old", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Velmora\\family.vlm", "the user's document");
  world::PutFile("C:\\Velmora\\Uninstall.cfg",
                 "dC:\\Velmora\r\n"
                 "fC:\\Velmora\\Dropped.dll\r\n"
                 "fC:\\Velmora\\Velmora.exe\r\n");
}

}  // namespace

TEST_F(PrepareTest, RunningProductIsAskedToCloseAndItsImageDeleted) {
  struct Case {
    const char* what;
    int silent;
    const char* loggedAs;  // how the old log spells the image
  } cases[] = {
      {"interactive", 0, "C:\\Velmora\\Velmora.exe"},
      {"silent: the guard is asked all the same", 1, "C:\\Velmora\\Velmora.exe"},
      {"log spells the image in another case", 0, "c:\\VELMORA\\velmora.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseLog();
    world::ClearTranscript();
    PutOldInstallation();
    world::PutFile("C:\\Velmora\\Uninstall.cfg",
                   std::string("dC:\\Velmora\r\nfC:\\Velmora\\Dropped.dll\r\nf") + c.loggedAs + "\r\n");
    DWORD id = StartProduct(kProductImage, 100);
    run.options.silent = c.silent;

    EXPECT_EQ(PrepareInstallFolder(&run), 0u);
    EXPECT_FALSE(world::ProcessRunning(id));
    EXPECT_FALSE(world::FileExists(kProductImage));
    EXPECT_FALSE(world::FileExists("C:\\Velmora\\Dropped.dll"));
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\family.vlm"), "the user's document");
    EXPECT_EQ(NewLog(), "dC:\\Velmora\r\n");
    // Closed by its window's WM_CLOSE; the user saw nothing.
    EXPECT_EQ(TranscriptMentions("process " + std::to_string(id) + " \"" + kProductImage + "\" ends"), 1);
    EXPECT_EQ(TranscriptMentions("window 116"), 0);
    EXPECT_EQ(TranscriptMentions("message box"), 0);
  }
}

TEST_F(PrepareTest, RunningProductThatStaysOpenShowsTheInUseDialogAndAbortStops) {
  PutOldInstallation();
  DWORD id = StartProduct(kProductImage, -1);  // ignores WM_CLOSE
  world::Click(IDC_ABORT_INSTALL);

  // The user stopped the installation: the sharing violation, which the caller does not
  // take for a folder without rights.
  EXPECT_EQ(PrepareInstallFolder(&run), (ResultCode)ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(world::ProcessRunning(id));
  EXPECT_EQ(world::PendingActions(), 0u);
  EXPECT_EQ(TranscriptMentions("window 116 shown"), 1);
  EXPECT_EQ(TranscriptMentions(std::string("Error installing file '") + kProductImage + "'"), 1);
  EXPECT_EQ(TranscriptMentions("window 116 closed"), 1);
  // The image stays as it was; the file listed before it is gone; the unlisted one stays;
  // the old log is left as it was and no new one is open.
  EXPECT_EQ(world::FileBytes(kProductImage), "old program");
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Dropped.dll"));
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\family.vlm"), "the user's document");
  EXPECT_FALSE(InstallLogIsOpen(&log));
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Uninstall.cfg"),
            "dC:\\Velmora\r\nfC:\\Velmora\\Dropped.dll\r\nfC:\\Velmora\\Velmora.exe\r\n");
}

TEST_F(PrepareTest, AccessDeniedOnAnImageNothingRunsKeepsItsLine) {
  // The image lies in a folder that refuses deletions, so the refusal outlives the product.
  const char image[] = "C:\\Velmora\\Bin\\Velmora.exe";
  world::DenyFolder("C:\\Velmora\\Bin");
  struct Case {
    const char* what;
    const char* runningImage;  // "" for none
  } cases[] = {
      // Nothing runs the file: the refusal is the folder's own, and the guard is not asked.
      {"nothing running", ""},
      {"same name running from another folder", "D:\\Old\\Velmora.exe"},
      // The product closes when asked, yet the folder still refuses: no endless retries.
      {"product closes, folder still refuses", image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseLog();
    world::ClearTranscript();
    world::PutFile(image, "old program", FILE_ATTRIBUTE_READONLY);
    world::PutFile("C:\\Velmora\\Dropped.dll", "old", FILE_ATTRIBUTE_READONLY);
    world::PutFile("C:\\Velmora\\Uninstall.cfg",
                   std::string("dC:\\Velmora\r\nfC:\\Velmora\\Dropped.dll\r\nf") + image + "\r\n");
    DWORD id = c.runningImage[0] != '\0' ? StartProduct(c.runningImage, 100) : 0;
    bool productRan = std::string(c.runningImage) == image;

    DWORD before = world::Now();
    EXPECT_EQ(PrepareInstallFolder(&run), 0u);
    // One pause of the guard when the product ran from the folder, none otherwise.
    EXPECT_EQ(world::Now() - before, productRan ? 250u : 0u);
    EXPECT_EQ(world::FileBytes(image), "old program");
    EXPECT_FALSE(world::FileExists("C:\\Velmora\\Dropped.dll"));
    EXPECT_EQ(NewLog(), std::string("dC:\\Velmora\r\nf") + image + "\r\n");
    if (id != 0) {
      EXPECT_EQ(world::ProcessRunning(id), !productRan);
    }
    EXPECT_EQ(TranscriptMentions("window 116"), 0);
  }
}
