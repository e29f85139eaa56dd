// Files in the way of a new one: deleted while another handle still holds them (pending
// deletion), and hidden or system files that CREATE_ALWAYS meets.
#include <string>

#include "contract_fixture.h"

namespace {

// Fixture with nothing of its own. Scratch, WriteWhole and ReadWhole come from ContractTest.
class Leftovers : public ContractTest {};

// Sharing all three accesses is what lets DeleteFileA succeed while holder keeps the file open.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TEST_F(Leftovers, AFileDeletedWhileHeldGoesWhenItsLastHandleCloses) {
  const std::string path = Scratch("held.dll");
  ASSERT_TRUE(WriteWhole(path, "old"));
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  // With holder open, the delete succeeds but only marks the file. The name and the data remain
  // until the last handle closes.
  ASSERT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
  // The holder still reads what the file held.
  char bytes[8] = {0};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(holder, bytes, sizeof bytes, &got, nullptr));
  EXPECT_EQ("old", std::string(bytes, got));
  ASSERT_TRUE(CloseHandle(holder));
  // Once the last handle is closed, the name is gone: the attributes lookup fails with
  // ERROR_FILE_NOT_FOUND, and the same name can be written anew.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
  ASSERT_TRUE(WriteWhole(path, "new"));
  EXPECT_EQ("new", ReadWhole(path));
}

// Between the delete and the last close, the name is occupied but unusable. Every disposition, the
// attributes lookup and a second delete all fail with ERROR_ACCESS_DENIED rather than
// file-not-found.
TEST_F(Leftovers, AFileDeletedWhileHeldRefusesEveryoneUntilReleased) {
  HOST_ONLY("Wine lets a file pending deletion be opened, created over and its attributes read");
  const std::string path = Scratch("held.dll");
  ASSERT_TRUE(WriteWhole(path, "old"));
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  ASSERT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
  for (DWORD disposition : {(DWORD)CREATE_NEW, (DWORD)CREATE_ALWAYS, (DWORD)OPEN_EXISTING, (DWORD)OPEN_ALWAYS,
                            (DWORD)TRUNCATE_EXISTING}) {
    SCOPED_TRACE(disposition);
    // Cleared before each try, so an error left by an earlier call cannot satisfy the expectation.
    SetLastError(0);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, disposition, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    // Closes the handle only if a create unexpectedly succeeded, so a failing case does not keep
    // the file open into the next disposition.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  SetLastError(0);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  ASSERT_TRUE(CloseHandle(holder));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
}

// CREATE_ALWAYS replaces a hidden or system file only if the requested attributes include each of
// those bits the file has. Hidden|system asked for with hidden alone is refused. Archive needs
// nothing. A refusal leaves the old bytes and reports ERROR_ACCESS_DENIED.
TEST_F(Leftovers, CreateAlwaysOverAHiddenOrSystemFileNeedsThoseAttributes) {
  HOST_ONLY("Wine replaces a hidden or system file whatever attributes CREATE_ALWAYS asks for");
  struct Case {
    DWORD existing, requested;
    bool opens;
  };
  const Case cases[] = {
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL, false},
      {FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_NORMAL, false},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN, false},
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN, true},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case uses its own name, leftover0.dat through leftover5.dat, so a file left hidden by a
    // refused case never meets the next one.
    std::string path = Scratch("leftover" + std::to_string(index++) + ".dat");
    SCOPED_TRACE(path);
    ASSERT_TRUE(WriteWhole(path, "old"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.existing));
    SetLastError(0);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, c.requested, nullptr);
    EXPECT_EQ(c.opens, file != INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      // A successful CREATE_ALWAYS truncates the file, so nothing of "old" is left.
      EXPECT_EQ("", ReadWhole(path));
    } else {
      EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
      EXPECT_EQ("old", ReadWhole(path));
      // Cleared, the same create succeeds: what a setup does with a leftover in the way.
      ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
      EXPECT_TRUE(WriteWhole(path, "new", c.requested));
      EXPECT_EQ("new", ReadWhole(path));
    }
  }
}

}  // namespace
