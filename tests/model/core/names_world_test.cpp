// Short names as the model makes them, and a drive mapped over a share: the exact names and
// identities beyond what Wine (whose short names are hashed) can show.
#include "platform_helpers.h"
#include "support/world_fixture.h"

namespace {

class WorldNames : public WorldTest {};

std::string ShortPath(const std::string& path) {
  char buffer[MAX_PATH];
  DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  return length == 0 || length >= sizeof buffer ? "<error " + std::to_string(GetLastError()) + ">" : buffer;
}

std::string LongPath(const std::string& path) {
  char buffer[MAX_PATH];
  DWORD length = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  return length == 0 || length >= sizeof buffer ? "<error " + std::to_string(GetLastError()) + ">" : buffer;
}

TEST_F(WorldNames, ShortNamesAreMadeAsWindowsMakesThemInTheCommonCase) {
  struct Case {
    const char* longName;
    const char* shortName;
  };
  // In creation order, in one folder: collisions are numbered in that order.
  const Case cases[] = {
      {"Program Files", "PROGRA~1"},
      {"Program Data", "PROGRA~2"},
      {"readme.txt", "readme.txt"},
      {"Velmora.html", "VELMOR~1.HTM"},
      {"velmora.htm", "velmora.htm"},
      {"a+b=c;d.txt", "A_B_C_~1.TXT"},
      {"two.dots.tar.gz", "TWODOT~1.GZ"},
      {".profile", "PROFIL~1"},
      {"My Document.data", "MYDOCU~1.DAT"},
      {"name with space", "NAMEWI~1"},
  };
  world::MakeFolder("C:\\Names");
  for (const Case& c : cases) ASSERT_TRUE(WriteToNewFile(std::string("C:\\Names\\") + c.longName));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longName);
    EXPECT_EQ(std::string("C:\\Names\\") + c.shortName, ShortPath(std::string("C:\\Names\\") + c.longName));
  }
  // Past ~9 the six characters give way to the number.
  for (int i = 3; i <= 11; i++) ASSERT_TRUE(WriteToNewFile("C:\\Names\\Program Item " + std::to_string(i)));
  EXPECT_EQ("C:\\Names\\PROGRA~9", ShortPath("C:\\Names\\Program Item 9"));
  EXPECT_EQ("C:\\Names\\PROGR~10", ShortPath("C:\\Names\\Program Item 10"));
}

TEST_F(WorldNames, AShortNameStaysWithItsFileAndIsSavedWithTheWorld) {
  world::MakeFolder("C:\\Keep");
  ASSERT_TRUE(WriteToNewFile("C:\\Keep\\Long Name One.txt", "one"));
  ASSERT_TRUE(WriteToNewFile("C:\\Keep\\Long Name Two.txt", "two"));
  EXPECT_EQ("C:\\Keep\\LONGNA~2.TXT", ShortPath("C:\\Keep\\Long Name Two.txt"));
  // The first goes; the second keeps its name, and a new one takes the free number.
  ASSERT_TRUE(DeleteFileA("C:\\Keep\\Long Name One.txt"));
  ASSERT_TRUE(WriteToNewFile("C:\\Keep\\Long Name Three.txt", "three"));
  EXPECT_EQ("two", world::FileBytes(LongPath("C:\\Keep\\LONGNA~2.TXT")));
  EXPECT_EQ("C:\\Keep\\Long Name Three.txt", LongPath("C:\\Keep\\longna~1.txt"));
  world::Save();
  world::Open(root_);
  EXPECT_EQ("C:\\Keep\\Long Name Two.txt", LongPath("C:\\KEEP\\LONGNA~2.TXT"));
  // A file renamed gets a new short name; its old one is free.
  ASSERT_TRUE(MoveFileExA("C:\\Keep\\Long Name Two.txt", "C:\\Keep\\Long Name Four.txt", 0));
  EXPECT_EQ("C:\\Keep\\LONGNA~2.TXT", ShortPath("C:\\Keep\\Long Name Four.txt"));
  // A name that is only a short name's look-alike reaches nothing.
  EXPECT_EQ("<error 2>", LongPath("C:\\Keep\\LONGNA~7.TXT"));
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, OpenForReadError("C:\\Keep\\LONGNA~7.TXT"));
}

TEST_F(WorldNames, AShortSpellingSharesTheFilesMetadataAndShareMode) {
  world::PutFile("C:\\Program Files\\Velmora\\Velmora Data.bin", "data", FILE_ATTRIBUTE_READONLY);
  const char shortName[] = "C:\\PROGRA~1\\Velmora\\VELMOR~1.BIN";
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, GetFileAttributesA(shortName));
  EXPECT_FALSE(DeleteFileA(shortName));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  ASSERT_TRUE(SetFileAttributesA(shortName, FILE_ATTRIBUTE_NORMAL));
  HANDLE open = CreateFileA("C:\\Program Files\\Velmora\\Velmora Data.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, open);
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, OpenForReadError(shortName));
  CloseHandle(open);
  // A new file made through a short folder name lands in the long folder.
  ASSERT_TRUE(WriteToNewFile("C:\\PROGRA~1\\Velmora\\new.txt", "new"));
  EXPECT_EQ("new", world::FileBytes("C:\\Program Files\\Velmora\\new.txt"));
  // Files the world made without the program get short names too, when first asked.
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_NORMAL, world::Attributes("C:\\Program Files\\Velmora\\Velmora Data.bin"));
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesA("C:\\PROGRA~1\\VELMORA\\new.txt"));
}

TEST_F(WorldNames, AMappedDriveAndItsShareAreOneFile) {
  world::AddShare("server", "tools");
  world::MapDrive('Z', "\\\\server\\tools");
  ASSERT_TRUE(CreateDirectoryA("Z:\\Velmora", nullptr));
  ASSERT_TRUE(WriteToNewFile("Z:\\Velmora\\app.exe", "app"));
  EXPECT_EQ("app", world::FileBytes("\\\\server\\tools\\Velmora\\app.exe"));
  ASSERT_TRUE(SetFileAttributesA("\\\\SERVER\\tools\\velmora\\APP.exe", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_HIDDEN, GetFileAttributesA("Z:\\Velmora\\app.exe"));

  auto identity = [](const char* path, BY_HANDLE_FILE_INFORMATION* information) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return (HANDLE) nullptr;
    EXPECT_TRUE(GetFileInformationByHandle(file, information));
    return file;
  };
  BY_HANDLE_FILE_INFORMATION onDrive, onShare, onC;
  HANDLE first = identity("Z:\\Velmora\\app.exe", &onDrive);
  HANDLE second = identity("\\\\server\\tools\\Velmora\\app.exe", &onShare);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(onDrive.dwVolumeSerialNumber, onShare.dwVolumeSerialNumber);
  EXPECT_EQ(onDrive.nFileIndexLow, onShare.nFileIndexLow);
  EXPECT_EQ(onDrive.nFileIndexHigh, onShare.nFileIndexHigh);
  EXPECT_EQ(1u, onDrive.nNumberOfLinks);
  EXPECT_EQ(3u, onDrive.nFileSizeLow);
  // Opened through one spelling without write sharing, the other spelling cannot write it.
  HANDLE writer = CreateFileA("\\\\server\\tools\\Velmora\\app.exe", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
  CloseHandle(first);
  CloseHandle(second);
  ASSERT_TRUE(WriteToNewFile("C:\\other.txt"));
  HANDLE third = identity("C:\\other.txt", &onC);
  ASSERT_TRUE(third);
  CloseHandle(third);
  EXPECT_NE(onDrive.dwVolumeSerialNumber, onC.dwVolumeSerialNumber);
  // The mapping is part of the machine a saved world keeps.
  world::Save();
  world::Open(root_);
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_HIDDEN, GetFileAttributesA("Z:\\Velmora\\app.exe"));
}

}  // namespace
