// Other spellings of one file: short (8.3) names, GetLongPathNameA, and the file's identity
// (GetFileInformationByHandle), as a program compares an old log's paths with a folder.
#include <string>

#include "contract_fixture.h"

namespace {

class Names : public ContractTest {};

std::string ShortPath(const std::string& path) {
  char buffer[MAX_PATH];
  DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return "<error " + std::to_string(GetLastError()) + ">";
  return std::string(buffer, length);
}

std::string LongPath(const std::string& path) {
  char buffer[MAX_PATH];
  DWORD length = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return "<error " + std::to_string(GetLastError()) + ">";
  return std::string(buffer, length);
}

// The last component of a path.
std::string LastName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

struct Identity {
  bool ok = false;
  DWORD volume = 0, high = 0, low = 0, links = 0, attributes = 0;
};

Identity IdentityOf(const std::string& path, DWORD flags = 0) {
  Identity identity;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION information;
  identity.ok = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  identity.volume = information.dwVolumeSerialNumber;
  identity.high = information.nFileIndexHigh;
  identity.low = information.nFileIndexLow;
  identity.links = information.nNumberOfLinks;
  identity.attributes = information.dwFileAttributes;
  return identity;
}

bool SameFile(const Identity& a, const Identity& b) {
  return a.ok && b.ok && a.volume == b.volume && a.high == b.high && a.low == b.low;
}

TEST_F(Names, AShortSpellingReachesTheSameFileAndTurnsBackIntoTheLongOne) {
  const std::string folder = Scratch("Program Folder");
  const std::string file = folder + "\\Readme First.txt";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteWhole(file, "hello"));
  std::string shortFile = ShortPath(file);
  ASSERT_EQ(shortFile.find("<error"), std::string::npos) << shortFile;
  // Both long components have a short name of at most 8.3 characters; the scratch folder's
  // own name is no 8.3 name either.
  EXPECT_NE(std::string::npos, LastName(shortFile).find('~')) << shortFile;
  EXPECT_LE(LastName(shortFile).size(), 12u) << shortFile;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(shortFile.c_str()));

  // Every call that takes a name takes the short one.
  EXPECT_EQ("hello", ReadWhole(shortFile));
  EXPECT_EQ(file, LongPath(shortFile));
  EXPECT_EQ(file, LongPath(file));
  // Any mix of short and long components: short ones by their names on disk, long ones as
  // written, in any case.
  std::string shortFolder = ShortPath(folder);
  std::string mixed = shortFolder + "\\readme first.TXT";
  EXPECT_EQ(folder + "\\readme first.TXT", LongPath(mixed));
  EXPECT_TRUE(SameFile(IdentityOf(file), IdentityOf(shortFile)));
  EXPECT_TRUE(SameFile(IdentityOf(file), IdentityOf(mixed)));
  ASSERT_TRUE(WriteWhole(mixed, "again"));
  EXPECT_EQ("again", ReadWhole(file));
  ASSERT_TRUE(SetFileAttributesA(shortFile.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(DeleteFileA(shortFile.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str()));
}

TEST_F(Names, AValidShortNameIsItsOwnShortName) {
  ASSERT_TRUE(WriteWhole(Scratch("readme.txt"), "x"));
  EXPECT_EQ("readme.txt", LastName(ShortPath(Scratch("readme.txt"))));
  EXPECT_EQ("readme.txt", LastName(LongPath(Scratch("README.TXT"))));
}

TEST_F(Names, LongPathsOfMissingFilesAndSmallBuffers) {
  ASSERT_TRUE(WriteWhole(Scratch("A Long File Name.txt"), "x"));
  EXPECT_EQ("<error 2>", LongPath(Scratch("missing.txt")));
  // Windows may say 3 for a missing folder; Wine says 2, as for a missing file.
  EXPECT_EQ("<error 2>", LongPath(Scratch("Missing Folder\\file.txt")));
  EXPECT_EQ("<error 2>", LongPath(Scratch("A Missing Long Name.txt")));
  std::string full = Scratch("A Long File Name.txt");
  char small[8];
  EXPECT_EQ(full.size() + 1, GetLongPathNameA(full.c_str(), small, sizeof small));
  std::string exact(full.size(), 'x');
  EXPECT_EQ(full.size() + 1, GetLongPathNameA(full.c_str(), &exact[0], (DWORD)full.size()));
  EXPECT_EQ(full.size() + 1, GetLongPathNameA(full.c_str(), nullptr, 0));
}

TEST_F(Names, TheIdentityTellsFilesAndFoldersApart) {
  ASSERT_TRUE(WriteWhole(Scratch("one.txt"), "1"));
  ASSERT_TRUE(WriteWhole(Scratch("two.txt"), "2"));
  ASSERT_TRUE(CreateDirectoryA(Scratch("Sub Folder").c_str(), nullptr));
  Identity one = IdentityOf(Scratch("one.txt"));
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(1u, one.links);
  EXPECT_FALSE(SameFile(one, IdentityOf(Scratch("two.txt"))));
  EXPECT_TRUE(SameFile(one, IdentityOf(Scratch("Sub Folder\\..\\ONE.TXT"))));
  // A folder opens for its identity only with backup semantics.
  EXPECT_FALSE(IdentityOf(Scratch("Sub Folder")).ok);
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  Identity folder = IdentityOf(Scratch("Sub Folder"), FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_TRUE(folder.ok);
  EXPECT_TRUE(folder.attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(SameFile(folder, IdentityOf(ShortPath(Scratch("Sub Folder")), FILE_FLAG_BACKUP_SEMANTICS)));
  EXPECT_FALSE(SameFile(folder, one));
  EXPECT_EQ(one.volume, folder.volume);
}

}  // namespace
