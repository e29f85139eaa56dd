// Full path names (GetFullPathNameA): what a name written relative, with "." and "..", or
// on a drive alone becomes, taken from the text and the current directory only.
#include <string>

#include "contract_fixture.h"

namespace {

// Fixture that gives each test a fresh Scratch("Work") folder as the process's current directory,
// so that relative names in the cases resolve against it. SetUp records the previous current
// directory, and TearDown restores it.
class FullPaths : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    char previous[MAX_PATH];
    // GetCurrentDirectoryA returns 0 on failure. On success the MAX_PATH buffer holds the name and
    // its terminating zero.
    ASSERT_NE(0u, GetCurrentDirectoryA(sizeof previous, previous));
    previous_ = previous;
    // Asserted, so a Work folder that already exists makes CreateDirectoryA fail and stops the
    // test before any case runs against the wrong folder.
    ASSERT_TRUE(CreateDirectoryA(Scratch("Work").c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA(Scratch("Work").c_str())) << GetLastError();
  }
  void TearDown() override {
    // The current directory is process-wide, so it is put back before the base teardown runs and
    // before the next test starts.
    SetCurrentDirectoryA(previous_.c_str());
    ContractTest::TearDown();
  }
  std::string previous_;
};

// Returns the resolved name. It returns "<error N>" when the call fails (0) or when the name does
// not fit (length >= MAX_PATH, because a call that is too small returns the size needed with its
// zero).
std::string FullPath(const std::string& name) {
  char buffer[MAX_PATH];
  DWORD length = GetFullPathNameA(name.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) return "<error " + std::to_string(GetLastError()) + ">";
  return std::string(buffer, length);
}

TEST_F(FullPaths, NamesResolveAgainstTheCurrentFolder) {
  const std::string work = Scratch("Work");
  struct Case {
    std::string name, full;
  };
  // Each pair is an input and its expected result. "C:file.txt" resolves against Work only if the
  // current directory is on C:. ".." at a root stays at the root, trailing dots and spaces are
  // dropped, doubled separators collapse, and a \\server\share prefix is kept whole.
  const Case cases[] = {
      {"file.txt", work + "\\file.txt"},
      {".\\Sub\\..\\file.txt", work + "\\file.txt"},
      {"..\\Other\\file.txt", Scratch("Other\\file.txt")},
      {"Sub/Deeper/", work + "\\Sub\\Deeper\\"},
      {"C:file.txt", work + "\\file.txt"},
      {"\\velmora-contract\\x", Scratch("x")},
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"C:\\A\\\\B", "C:\\A\\B"},
      {"C:\\..\\..\\A", "C:\\A"},
      {"C:\\A\\name. . ", "C:\\A\\name"},
      {"C:\\Not Existing\\Mixed Case.TXT", "C:\\Not Existing\\Mixed Case.TXT"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
  };
  for (const Case& c : cases) {
    // Names the input in any failure message, so a failing row of the table can be told apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.full, FullPath(c.name));
  }
}

TEST_F(FullPaths, TheFilePartAndTheSizeNeeded) {
  const std::string full = Scratch("Work\\file.txt");
  char buffer[MAX_PATH];
  char* filePart = nullptr;
  DWORD length = GetFullPathNameA("file.txt", sizeof buffer, buffer, &filePart);
  ASSERT_EQ(full.size(), length);
  EXPECT_EQ(full, buffer);
  ASSERT_NE(nullptr, filePart);
  EXPECT_STREQ("file.txt", filePart);
  // The file part points into buffer at the last component. "file.txt" is 8 characters, so it
  // starts 8 characters before the end of the full name.
  EXPECT_EQ(buffer + full.size() - 8, filePart);

  // filePart is set to a non-null value first, so the null expected afterwards proves that the
  // call wrote it.
  filePart = buffer;
  ASSERT_EQ(3u, GetFullPathNameA("C:\\", sizeof buffer, buffer, &filePart));
  EXPECT_EQ(nullptr, filePart);
  filePart = buffer;
  // A name ending in a separator has no file part either.
  GetFullPathNameA("Sub\\", sizeof buffer, buffer, &filePart);
  EXPECT_EQ(nullptr, filePart);

  // Too small, also by the zero alone: the size needed with the zero.
  char small[8];
  // 8 bytes cannot hold the name. A buffer of exactly full.size() is one byte short because it has
  // no room for the zero. A zero size with a null buffer only asks for the size. All three return
  // full.size() + 1.
  EXPECT_EQ(full.size() + 1, GetFullPathNameA("file.txt", sizeof small, small, nullptr));
  std::string exact(full.size(), 'x');
  EXPECT_EQ(full.size() + 1, GetFullPathNameA("file.txt", (DWORD)full.size(), &exact[0], nullptr));
  EXPECT_EQ(full.size() + 1, GetFullPathNameA("file.txt", 0, nullptr, nullptr));
}

}  // namespace
