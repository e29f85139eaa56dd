// Replacing a file in one step (MoveFileExA) and flushing a written one, as a log that is
// written aside and then moved over the old one relies on.
#include <string>

#include "contract_fixture.h"

namespace {

// Fixture with nothing of its own.
class Moves : public ContractTest {};

// MOVEFILE_REPLACE_EXISTING lets the move overwrite an existing target. MOVEFILE_WRITE_THROUGH
// makes the call return only after the move has been written to disk.
const DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

TEST_F(Moves, ANewNameTakesTheFileWithItsAttributes) {
  // The temporary file is written hidden, so that its attribute can be checked under the new name.
  ASSERT_TRUE(WriteWhole(Scratch("log.tmp"), "new log", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(MoveFileExA(Scratch("log.tmp").c_str(), Scratch("install.log").c_str(), kReplace)) << GetLastError();
  EXPECT_EQ("new log", ReadWhole(Scratch("install.log")));
  EXPECT_TRUE(GetFileAttributesA(Scratch("install.log").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // The move is a rename, not a copy: the old name is gone and reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Scratch("log.tmp").c_str()));
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(Moves, ReplacingTakesTheNewBytesOnlyWhenAsked) {
  ASSERT_TRUE(WriteWhole(Scratch("log.tmp"), "new log"));
  ASSERT_TRUE(WriteWhole(Scratch("install.log"), "old log"));
  // Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with
  // ERROR_ALREADY_EXISTS, and both files keep their bytes.
  EXPECT_FALSE(MoveFileExA(Scratch("log.tmp").c_str(), Scratch("install.log").c_str(), MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_EQ("old log", ReadWhole(Scratch("install.log")));
  EXPECT_EQ("new log", ReadWhole(Scratch("log.tmp")));

  // "INSTALL.LOG" names the same file as "install.log", because names compare without case. The
  // replace therefore lands on the existing log.
  ASSERT_TRUE(MoveFileExA(Scratch("log.tmp").c_str(), Scratch("INSTALL.LOG").c_str(), kReplace)) << GetLastError();
  EXPECT_EQ("new log", ReadWhole(Scratch("install.log")));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Scratch("log.tmp").c_str()));
  // Renaming a file to itself in another case is no collision.
  EXPECT_TRUE(MoveFileExA(Scratch("install.log").c_str(), Scratch("Install.Log").c_str(), 0)) << GetLastError();
  EXPECT_EQ("new log", ReadWhole(Scratch("install.log")));
}

TEST_F(Moves, WhatCannotBeMovedOrReplacedKeepsBothFiles) {
  ASSERT_TRUE(CreateDirectoryA(Scratch("Folder").c_str(), nullptr));
  ASSERT_TRUE(WriteWhole(Scratch("source.txt"), "source"));
  struct Case {
    const char* what;
    std::string from, to;
    DWORD error;
  };
  // A missing source file gives ERROR_FILE_NOT_FOUND, but a missing folder on either side gives
  // ERROR_PATH_NOT_FOUND. A folder target is refused with ERROR_ACCESS_DENIED even with replacing
  // asked for.
  const Case cases[] = {
      {"source missing", Scratch("none.txt"), Scratch("target.txt"), ERROR_FILE_NOT_FOUND},
      {"source's folder missing", Scratch("none\\none.txt"), Scratch("target.txt"), ERROR_PATH_NOT_FOUND},
      {"target's folder missing", Scratch("source.txt"), Scratch("none\\target.txt"), ERROR_PATH_NOT_FOUND},
      {"target is a folder", Scratch("source.txt"), Scratch("Folder"), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset, so each case's error comes from its own failed move.
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA(c.from.c_str(), c.to.c_str(), kReplace));
    EXPECT_EQ(c.error, GetLastError());
  }
  // After all four failures, the source still has its bytes and the folder is still a folder.
  EXPECT_EQ("source", ReadWhole(Scratch("source.txt")));
  EXPECT_TRUE(GetFileAttributesA(Scratch("Folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Moves, AReadOnlyTargetIsNotReplaced) {
  HOST_ONLY("Wine replaces a read-only target, run as root and as an ordinary user alike");
  ASSERT_TRUE(WriteWhole(Scratch("source.txt"), "source"));
  ASSERT_TRUE(WriteWhole(Scratch("readonly.txt"), "read-only", FILE_ATTRIBUTE_READONLY));
  // A read-only target refuses replacement with ERROR_ACCESS_DENIED. Both files are left
  // unchanged.
  EXPECT_FALSE(MoveFileExA(Scratch("source.txt").c_str(), Scratch("readonly.txt").c_str(), kReplace));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_EQ("read-only", ReadWhole(Scratch("readonly.txt")));
  EXPECT_EQ("source", ReadWhole(Scratch("source.txt")));
  // The attribute is cleared without checking the result, so no read-only file stays behind this
  // test.
  SetFileAttributesA(Scratch("readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Moves, AReadOnlyFileMayBeRenamed) {
  ASSERT_TRUE(WriteWhole(Scratch("readonly.txt"), "kept", FILE_ATTRIBUTE_READONLY));
  // Read-only protects the bytes, not the name. The source itself may be read-only and still
  // moves, keeping the attribute.
  ASSERT_TRUE(MoveFileExA(Scratch("readonly.txt").c_str(), Scratch("renamed.txt").c_str(), kReplace)) << GetLastError();
  EXPECT_EQ("kept", ReadWhole(Scratch("renamed.txt")));
  EXPECT_TRUE(GetFileAttributesA(Scratch("renamed.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(Scratch("renamed.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Any open handle on the target blocks replacement, even one that shares all access. The move
// fails with ERROR_ACCESS_DENIED and both files keep their contents.
TEST_F(Moves, AnOpenTargetIsNotReplaced) {
  ASSERT_TRUE(WriteWhole(Scratch("log.tmp"), "new log"));
  ASSERT_TRUE(WriteWhole(Scratch("install.log"), "old log"));
  // Two passes: one with no sharing at all, one with every kind of sharing.
  for (DWORD share : {(DWORD)0, (DWORD)(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
    SCOPED_TRACE(share);
    HANDLE open = CreateFileA(Scratch("install.log").c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, open);
    EXPECT_FALSE(MoveFileExA(Scratch("log.tmp").c_str(), Scratch("install.log").c_str(), kReplace));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    // The handle is closed before reading back, so the second pass starts with the target
    // unopened.
    CloseHandle(open);
    EXPECT_EQ("old log", ReadWhole(Scratch("install.log")));
    EXPECT_EQ("new log", ReadWhole(Scratch("log.tmp")));
  }
}

TEST_F(Moves, AnOpenSourceMovesOnlyWhenItsHandlesShareDeletion) {
  ASSERT_TRUE(WriteWhole(Scratch("log.tmp"), "new log"));
  // This handle shares reading and writing but not deletion. That alone makes moving its file fail
  // with ERROR_SHARING_VIOLATION.
  HANDLE exclusive = CreateFileA(Scratch("log.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, exclusive);
  EXPECT_FALSE(MoveFileExA(Scratch("log.tmp").c_str(), Scratch("install.log").c_str(), kReplace));
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
  CloseHandle(exclusive);

  // With FILE_SHARE_DELETE granted, the same move succeeds while the handle stays open.
  HANDLE shared = CreateFileA(Scratch("log.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, shared);
  EXPECT_TRUE(MoveFileExA(Scratch("log.tmp").c_str(), Scratch("install.log").c_str(), kReplace)) << GetLastError();
  // The handle follows the file to its new name.
  char bytes[16] = {0};
  DWORD got = 0;
  // The handle was never read before, so its position is 0 and it returns the whole content from
  // under the new name.
  EXPECT_TRUE(ReadFile(shared, bytes, sizeof bytes, &got, nullptr));
  EXPECT_EQ("new log", std::string(bytes, got));
  CloseHandle(shared);
  EXPECT_EQ("new log", ReadWhole(Scratch("install.log")));
}

// FlushFileBuffers needs a handle with write access. A read-only handle is refused with
// ERROR_ACCESS_DENIED, and a value not returned as a handle by any call here is refused with
// ERROR_INVALID_HANDLE.
TEST_F(Moves, FlushingNeedsAHandleOpenForWriting) {
  HANDLE writer = CreateFileA(Scratch("log.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "lines", 5, &written, nullptr));
  EXPECT_TRUE(FlushFileBuffers(writer)) << GetLastError();
  CloseHandle(writer);
  EXPECT_EQ("lines", ReadWhole(Scratch("log.tmp")));

  HANDLE reader = CreateFileA(Scratch("log.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  CloseHandle(reader);
  // Cleared, so the expected ERROR_INVALID_HANDLE cannot be a leftover from the read handle's
  // failure.
  SetLastError(0);
  EXPECT_FALSE(FlushFileBuffers((HANDLE)(ULONG_PTR)0x7654320));
  EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
}

}  // namespace
