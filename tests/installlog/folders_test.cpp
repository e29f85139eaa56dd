// Creating folder trees (what is created, in which order, what is logged) and the
// containment check applied to paths read from an old log.
#include <string>
#include <vector>

#include "installlog/folders.h"
#include "installlog/log_fixture.h"

using FolderTreeTest = LogTest;

// Every case starts from a fresh world with the same share, an existing D:\Existing folder and a
// file at D:\file.txt, so a result depends only on its path.
TEST_F(FolderTreeTest, CreatesAndLogsMissingFoldersInOrder) {
  struct Case {
    const char* path;
    ResultCode result;
    std::vector<std::string> logged;
  } cases[] = {
      {"C:\\", 0, {}},
      {"D:\\A\\B\\C", 0, {"dD:\\A", "dD:\\A\\B", "dD:\\A\\B\\C"}},
      {"D:\\Trail\\Sub\\", 0, {"dD:\\Trail", "dD:\\Trail\\Sub"}},
      {"D:\\Existing\\New", 0, {"dD:\\Existing\\New"}},
      {"D:\\Existing", 0, {}},
      {"\\\\server\\share\\Apps\\Velmora", 0,
       {"d\\\\server\\share\\Apps", "d\\\\server\\share\\Apps\\Velmora"}},
      {"\\\\server\\share", 0, {}},
      {"Velmora", ERROR_INVALID_NAME, {}},
      {"Apps\\Velmora", ERROR_INVALID_NAME, {}},
      {"D:\\file.txt", ERROR_INVALID_NAME, {}},
      {"D:\\file.txt\\below", ERROR_INVALID_NAME, {}},
  };
  // SCOPED_TRACE tags each failure with the case's path, since all cases share one test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // ASSERT_NO_FATAL_FAILURE stops the whole test if the world cannot be rebuilt, so no later
    // case runs on a half-made one.
    ASSERT_NO_FATAL_FAILURE(world::Create(root_));
    world::AddShare("server", "share");
    world::MakeFolder("D:\\Existing");
    world::PutFile("D:\\file.txt", "x");
    OpenLog("C:\\trace.cfg");
    // Only folders actually made are logged, in order from the top down; existing ones, drive
    // roots and the share itself add no line, and a file in the way makes the name invalid.
    EXPECT_EQ(CreateFolderTree(&run, c.path), c.result);
    CloseLog();
    EXPECT_EQ(LogLines(world::FileBytes("C:\\trace.cfg")), c.logged);
    // A failed case is not checked for the folder, which may or may not exist.
    if (c.result == 0) {
      EXPECT_TRUE(world::FolderExists(c.path));
    }
  }
}

// Runs without AddShare, so the share is absent from the world.
TEST_F(FolderTreeTest, NetworkPathNeverCreatesServerOrShare) {
  // Without the share the prefix folders cannot be made; the server and share names are
  // never attempted as folders (they would be logged if a create succeeded).
  OpenLog("C:\\trace.cfg");
  EXPECT_EQ(CreateFolderTree(&run, "\\\\server\\share\\Apps\\Velmora"), (ResultCode)ERROR_INVALID_NAME);
  EXPECT_EQ(CreateFolderTree(&run, "\\\\server\\share\\"), (ResultCode)ERROR_INVALID_NAME);
  CloseLog();
  // An empty log shows that no create ever succeeded, and so neither the server nor the share was
  // attempted.
  EXPECT_EQ(world::FileBytes("C:\\trace.cfg"), "");
}

// A relative name that names an existing folder under the current directory succeeds, whereas the
// same bare name in the table above, with nothing there, is invalid.
TEST_F(FolderTreeTest, BareNameOfAnExistingFolderCountsAsDone) {
  world::MakeFolder("D:\\Work\\Velmora");
  world::SetCurrentDirectory("D:\\Work");
  EXPECT_EQ(CreateFolderTree(&run, "Velmora"), 0u);
}

// Denying C:\Program Files makes creating Velmora beneath it fail with access denied.
TEST_F(FolderTreeTest, AccessDeniedStopsAtTheFirstDeniedFolder) {
  world::DenyFolder("C:\\Program Files");
  OpenLog("C:\\trace.cfg");
  EXPECT_EQ(CreateFolderTree(&run, "C:\\Program Files\\Velmora\\Sub"), (ResultCode)ERROR_ACCESS_DENIED);
  CloseLog();
  EXPECT_FALSE(world::FolderExists("C:\\Program Files\\Velmora"));
  // A folder's line comes before the folder, which was then refused: readers pass over it.
  // Nothing below it was tried.
  EXPECT_EQ(world::FileBytes("C:\\trace.cfg"), "dC:\\Program Files\\Velmora\r\n");
}

// The path is 3 + 120 + 1 + 140 = 264 characters; it is refused before anything is made, so even
// D:\A-level folders stay absent.
TEST_F(FolderTreeTest, TooLongPathIsInvalidAndCreatesNothing) {
  std::string path = "D:\\" + std::string(120, 'a') + "\\" + std::string(140, 'b');
  EXPECT_EQ(CreateFolderTree(&run, path.c_str()), (ResultCode)ERROR_INVALID_NAME);
  EXPECT_TRUE(world::ListTree("D:\\").empty());
}

// ---- containment ------------------------------------------------------------------------

TEST(PathInside, ResolvesDotPartsBeforeComparing) {
  // `resolved` is the dot-free path when inside, and the empty string otherwise.
  struct Case {
    const char* path;
    const char* folder;
    int inside;
    const char* resolved;
  } cases[] = {
      {"C:\\Velmora\\Velmora.exe", "C:\\Velmora", 1, "C:\\Velmora\\Velmora.exe"},
      {"c:\\VELMORA\\sub\\a.txt", "C:\\Velmora", 1, "c:\\VELMORA\\sub\\a.txt"},
      {"C:\\Velmora\\.\\sub\\..\\a.txt", "C:\\Velmora", 1, "C:\\Velmora\\a.txt"},
      {"C:/Velmora/sub//a.txt", "C:\\Velmora\\", 1, "C:\\Velmora\\sub\\a.txt"},
      {"C:\\Velmora\\a.txt", "C:\\Velmora\\x\\..", 1, "C:\\Velmora\\a.txt"},
      {"C:\\boot.ini", "C:\\", 1, "C:\\boot.ini"},
      {"\\\\srv\\share\\Velmora\\a", "\\\\SRV\\Share\\Velmora", 1, "\\\\srv\\share\\Velmora\\a"},
      {"C:\\Velmora\\..\\Windows\\system.ini", "C:\\Velmora", 0, ""},
      {"C:\\Velmora\\sub\\..\\..\\x", "C:\\Velmora", 0, ""},
      {"C:/Velmora/../x", "C:\\Velmora", 0, ""},
      {"C:\\Velmora", "C:\\Velmora", 0, ""},
      {"C:\\Velmora\\", "C:\\Velmora", 0, ""},
      {"C:\\Velmora2\\a", "C:\\Velmora", 0, ""},
      {"C:\\Windows\\a", "C:\\Velmora", 0, ""},
      {"D:\\Velmora\\a", "C:\\Velmora", 0, ""},
      {"Velmora\\a", "C:\\Velmora", 0, ""},
      {"\\Velmora\\a", "C:\\Velmora", 0, ""},
      {"C:Velmora\\a", "C:\\Velmora", 0, ""},
      {"C:\\..\\a", "C:\\", 0, ""},
      {"\\\\srv\\share\\..\\other\\a", "\\\\srv\\share", 0, ""},
      {"\\\\?\\C:\\Velmora\\a", "C:\\Velmora", 0, ""},
      {"\\\\.\\C:\\Velmora\\a", "C:\\Velmora", 0, ""},
      // Windows strips trailing dots and spaces, which would change what was checked.
      {"C:\\Velmora\\...\\a", "C:\\Velmora", 0, ""},
      {"C:\\Velmora\\.. \\a", "C:\\Velmora", 0, ""},
      {"C:\\Velmora\\a.txt:stream", "C:\\Velmora", 0, ""},
      {"", "C:\\Velmora", 0, ""},
      {"C:\\Velmora\\a", "", 0, ""},
  };
  for (const Case& c : cases) {
    // Pre-filled so a case that leaves the buffer untouched would fail the empty-string check.
    char resolved[PATH_CAPACITY] = "unchanged";
    EXPECT_EQ(PathInsideFolder(c.path, c.folder, resolved), c.inside) << c.path << " in " << c.folder;
    EXPECT_STREQ(resolved, c.resolved) << c.path << " in " << c.folder;
  }
}

// Both paths go past the buffer's usual reach: the 411-character one is refused, while the
// 512-character one with a hundred x\.. pairs is accepted because its resolved form is short.
TEST(PathInside, LongPathsNeverOverrun) {
  std::string longPath = "C:\\Velmora\\" + std::string(400, 'a');
  char resolved[PATH_CAPACITY];
  EXPECT_EQ(PathInsideFolder(longPath.c_str(), "C:\\Velmora", resolved), 0);
  std::string dots = "C:\\Velmora";
  for (int i = 0; i < 100; i++) dots += "\\x\\..";
  dots += "\\a";
  EXPECT_EQ(PathInsideFolder(dots.c_str(), "C:\\Velmora", resolved), 1);
  EXPECT_STREQ(resolved, "C:\\Velmora\\a");
}
