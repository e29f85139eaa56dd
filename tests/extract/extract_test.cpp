// Extraction when everything can be written: bytes, attributes, times, the log's order of
// lines, the progress text, the extra file, and packages that are missing or damaged.
#include "extract/extract_fixture.h"
#include "installlog/install_log.h"

using namespace fixture;

TEST_F(ExtractTest, WritesEveryEntryReadOnlyWithItsPackagedTime) {
  // Raw bytes that happen to look like a zlib stream must still be taken raw.
  std::string zlibLookalike = Deflate(Text(3000));
  std::vector<PackagedFile> files = {
      File("Velmora.exe", zlibLookalike, Storage::Raw),
      File("Docs\\Manual.txt", Text(50000)),
      File("Docs\\Deep\\Tree\\gzip.txt", Text(9000, 'g'), Storage::Gzip),
      File("abc", "xyz"),                  // name and zero fill 4 bytes: no alignment
      File("seven.bin", "1234567"),        // stored size 7 advances the data by 8
      File("noise.bin", Noise(70001)),     // incompressible: stored raw
      File("after.txt", Text(10, 'z')),
  };
  SetPackage(files);
  Prepare();
  ASSERT_EQ(Extract(), 1);
  EXPECT_EQ(run.resultCode, 0u);
  EXPECT_EQ(MessageBoxes(), 0);

  for (const PackagedFile& file : files) {
    std::string path = "C:\\Velmora\\" + file.name;
    SCOPED_TRACE(path);
    // Times first: reading the bytes counts as an access.
    world::FileTimes times = world::Times(path);
    EXPECT_EQ(Ticks(times.creation), kPackagedTime);
    EXPECT_EQ(Ticks(times.lastAccess), kPackagedTime);
    EXPECT_EQ(Ticks(times.lastWrite), kPackagedTime);
    EXPECT_NE(world::Attributes(path) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(world::FileBytes(path), file.bytes);
  }
  // A folder's line comes before the lines of the files placed in it.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "dC:\\Velmora",
                       "fC:\\Velmora\\Velmora.exe",
                       "dC:\\Velmora\\Docs",
                       "fC:\\Velmora\\Docs\\Manual.txt",
                       "dC:\\Velmora\\Docs\\Deep",
                       "dC:\\Velmora\\Docs\\Deep\\Tree",
                       "fC:\\Velmora\\Docs\\Deep\\Tree\\gzip.txt",
                       "fC:\\Velmora\\abc",
                       "fC:\\Velmora\\seven.bin",
                       "fC:\\Velmora\\noise.bin",
                       "fC:\\Velmora\\after.txt",
                   }));
}

TEST_F(ExtractTest, ProgressTextNamesEachFile) {
  HWND progress = CreateDialogParamA(run.instance, MAKEINTRESOURCEA(IDD_PROGRESS), NULL,
                                     [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(progress, (HWND)NULL);
  run.progressText = GetDlgItem(progress, IDC_PROGRESS_TEXT);
  SetPackage({File("Velmora.exe", "exe"), File("Docs\\Manual.txt", "manual")});
  world::SetDataResource(IDR_EXTRA_FILE, "extra");
  Prepare();
  ASSERT_EQ(Extract(), 1);
  char text[300];
  GetWindowTextA(run.progressText, text, sizeof text);
  EXPECT_STREQ(text, "Installing Velmora.drl...");
  EXPECT_TRUE(Mentioned("Installing Velmora.exe..."));
  EXPECT_TRUE(Mentioned("Installing Docs\\Manual.txt..."));
  DestroyWindow(progress);
}

TEST_F(ExtractTest, ReinstallReplacesReadOnlyFilesWithoutAPrompt) {
  world::PutFile("C:\\Velmora\\Velmora.exe", "old version, longer than the new one",
                 FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Velmora\\Docs\\Manual.txt", "old manual", FILE_ATTRIBUTE_READONLY);
  SetPackage({File("Velmora.exe", "new"), File("Docs\\Manual.txt", Text(4000))});
  Prepare();
  ASSERT_EQ(Extract(), 1);
  EXPECT_EQ(MessageBoxes(), 0);
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Velmora.exe"), "new");
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Docs\\Manual.txt"), Text(4000));
  EXPECT_NE(world::Attributes("C:\\Velmora\\Velmora.exe") & FILE_ATTRIBUTE_READONLY, 0u);
}

// Compressed files share one decode buffer that grows when needed: a larger file after a
// smaller one, and a smaller after a larger, each come out exactly.
TEST_F(ExtractTest, CompressedFilesOfGrowingAndShrinkingSizesDecodeExactly) {
  const std::vector<PackagedFile> files = {File("a.txt", Text(1000, 'a')), File("b.txt", Text(70000, 'b')),
                                           File("c.txt", Text(300, 'c')), File("d.txt", Text(200000, 'd'))};
  SetPackage(files);
  Prepare();
  ASSERT_EQ(Extract(), 1);
  for (const PackagedFile& file : files)
    EXPECT_EQ(world::FileBytes("C:\\Velmora\\" + file.name), file.bytes) << file.name;
}

// Files after the first in a folder skip asking for it; when Windows then reports the path
// missing (the folder went away meanwhile), the folder is made again, logged, and the file
// written without troubling the user.
TEST_F(ExtractTest, FolderGoneBeforeItsNextFileIsMadeAgain) {
  SetPackage({File("Docs\\a.txt", Text(3000)), File("Docs\\b.txt", "b"), File("c.txt", "c")});
  Prepare();
  world::Fault fault;
  fault.function = "CreateFileA";
  fault.pathContains = "b.txt";
  fault.error = ERROR_PATH_NOT_FOUND;
  world::AddFault(fault);
  ASSERT_EQ(Extract(), 1);
  EXPECT_EQ(MessageBoxes(), 0);
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Docs\\b.txt"), "b");
  EXPECT_EQ(run.resultCode, 0u);
  EXPECT_EQ(Log(), (std::vector<std::string>{"dC:\\Velmora", "dC:\\Velmora\\Docs",
                                             "fC:\\Velmora\\Docs\\a.txt",
                                             "fC:\\Velmora\\Docs\\b.txt", "fC:\\Velmora\\c.txt"}));
}

// A folder standing where a file goes refuses it with access denied like a read-only file,
// but is not one: its attributes stay as they are and the user is told.
TEST_F(ExtractTest, FolderInTheWayOfAFileKeepsItsAttributes) {
  world::MakeFolder("C:\\Velmora\\Velmora.exe");
  ASSERT_TRUE(SetFileAttributesA("C:\\Velmora\\Velmora.exe", FILE_ATTRIBUTE_READONLY));
  SetPackage({File("Velmora.exe", "new")});
  world::Answer(InstallPrompt("C:\\Velmora\\Velmora.exe", 5, kPermission), IDABORT);
  Prepare();
  EXPECT_EQ(Extract(), 0);
  EXPECT_EQ(run.resultCode, (ResultCode)ERROR_ACCESS_DENIED);
  EXPECT_EQ(world::Attributes("C:\\Velmora\\Velmora.exe"),
            (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

TEST_F(ExtractTest, ExtraFileIsWrittenRawWithItsLogLine) {
  SetPackage({File("Velmora.exe", "exe")});
  std::string extra = Deflate(Text(500));  // raw whatever it looks like
  world::SetDataResource(IDR_EXTRA_FILE, extra);
  Prepare();
  ASSERT_EQ(Extract(), 1);
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Velmora.drl"), extra);
  EXPECT_NE(world::Attributes("C:\\Velmora\\Velmora.drl") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(Ticks(world::Times("C:\\Velmora\\Velmora.drl").lastWrite), kPackagedTime);
  EXPECT_EQ(Log(), (std::vector<std::string>{"dC:\\Velmora", "fC:\\Velmora\\Velmora.exe",
                                             "fC:\\Velmora\\Velmora.drl"}));
}

TEST_F(ExtractTest, MissingPackageLeavesTheExtraFileUnwritten) {
  world::RemoveDataResource(IDR_PACKAGE);
  world::SetDataResource(IDR_EXTRA_FILE, "extra");
  Prepare();
  EXPECT_EQ(Extract(), 1);
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Velmora.drl"));
  EXPECT_EQ(Log(), (std::vector<std::string>{"dC:\\Velmora"}));
}

TEST_F(ExtractTest, DamagedPackageWritesNoFileAndFailsWithInvalidData) {
  const std::vector<PackagedFile> files = {File("Velmora.exe", Text(2000)), File("b.txt", "b")};
  const std::vector<FixtureEntry> entries = EntriesOf(files);
  const std::string directory = DirectoryOf(entries);
  const std::string data = DataOf(entries);
  const std::string whole = PackageOf(directory, data);
  const std::string withoutMarker = directory.substr(0, directory.size() - 4);
  struct Case {
    const char* what;
    std::string package;
  } cases[] = {
      {"directory does not decode", Package(files, true)},
      {"directory stored past the resource", std::string("\x10\0\0\0\x40\0\0\0", 8)},
      {"four bytes", std::string("\0\0\0\0", 4)},
      {"empty", ""},
      {"last entry's stored bytes past the resource", whole.substr(0, whole.size() - 4)},
      {"name without its zero", PackageOf(withoutMarker + std::string("\1\0\0\0\1\0\0\0", 8) +
                                                  std::string(8, '\0') + "nozero", data)},
      {"entry cut inside its fields", PackageOf(withoutMarker + std::string("\1\0\0\0\1\0", 6), data)},
      {"size beyond what its stored bytes decode to",
       PackageOf(std::string("\xF0\xFF\xFF\x7F\x04\0\0\0", 8) + std::string(8, '\0') + "big\0" +
                         std::string(4, '\0'),
                     "zzzz")},
  };
  for (int silent = 0; silent <= 1; silent++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (silent ? ", silent" : ", asks"));
      ASSERT_NO_FATAL_FAILURE(SetUp());
      run.options.silent = silent;
      world::SetDataResource(IDR_PACKAGE, c.package);
      world::SetDataResource(IDR_EXTRA_FILE, "extra");
      if (!silent) world::Answer("Unable to read the files to install (err=13).", IDOK);
      EXPECT_EQ(CheckPayload(&run), 0);
      EXPECT_EQ(run.resultCode, (ResultCode)ERROR_INVALID_DATA);
      run.resultCode = 0;
      if (!silent) world::Answer("Unable to read the files to install (err=13).", IDOK);
      Prepare();
      EXPECT_EQ(Extract(), 0);
      EXPECT_EQ(run.resultCode, (ResultCode)ERROR_INVALID_DATA);
      EXPECT_EQ(MessageBoxes(), silent ? 0 : 2);
      EXPECT_EQ(world::PendingActions(), 0u);
      EXPECT_EQ(world::ListTree("C:\\Velmora"), (std::vector<std::string>{"C:\\Velmora\\Uninstall.cfg"}));
      EXPECT_EQ(Log(), (std::vector<std::string>{"dC:\\Velmora"}));
    }
  }
  // The same package whole installs both files.
  ASSERT_NO_FATAL_FAILURE(SetUp());
  world::SetDataResource(IDR_PACKAGE, whole);
  EXPECT_EQ(CheckPayload(&run), 1);
  Prepare();
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Velmora.exe"), Text(2000));
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\b.txt"), "b");
}

TEST_F(ExtractTest, PackageWithoutEntriesWritesNothing) {
  SetPackage({});
  Prepare();
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(world::ListTree("C:\\Velmora"), (std::vector<std::string>{"C:\\Velmora\\Uninstall.cfg"}));
}

TEST_F(ExtractTest, PathAtTheLimitIsWritten) {
  // A name that makes the full path exactly 259 characters.
  std::string name = std::string(120, 'd') + "\\" + std::string(259 - 11 - 121, 'f');
  ASSERT_EQ(strlen("C:\\Velmora\\") + name.size(), 259u);
  SetPackage({File(name, "limit")});
  Prepare();
  ASSERT_EQ(Extract(), 1);
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\" + name), "limit");
  EXPECT_EQ(Log().back(), "fC:\\Velmora\\" + name);
}

TEST_F(ExtractTest, ReinstallRemovesWhatTheNewPackageLacksAndKeepsFolderLines) {
  SetPackage({File("Velmora.exe", "v1"), File("Docs\\Manual.txt", "v1 manual"), File("Plugins\\old.dll", "v1")});
  Prepare();
  ASSERT_EQ(Extract(), 1);
  // The shortcut code logs its links into the same log.
  world::PutFile("C:\\Users\\Programs\\Velmora.lnk", "link");
  LogFile(&run, "C:\\Users\\Programs\\Velmora.lnk");
  CloseLog();

  SetPackage({File("Velmora.exe", "v2"), File("Docs\\Manual.txt", "v2 manual")});
  Prepare();
  ASSERT_EQ(Extract(), 1);
  EXPECT_EQ(MessageBoxes(), 0);
  EXPECT_FALSE(world::FileExists("C:\\Velmora\\Plugins\\old.dll"));
  EXPECT_TRUE(world::FolderExists("C:\\Velmora\\Plugins"));
  EXPECT_TRUE(world::FileExists("C:\\Users\\Programs\\Velmora.lnk"));
  EXPECT_EQ(world::FileBytes("C:\\Velmora\\Velmora.exe"), "v2");
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "dC:\\Velmora",
                       "dC:\\Velmora\\Docs",
                       "dC:\\Velmora\\Plugins",
                       "fC:\\Velmora\\Velmora.exe",
                       "fC:\\Velmora\\Docs\\Manual.txt",
                   }));
}
