// Files and folders as the program relies on them.
#include <string>

#include "contract_fixture.h"

namespace {

// The scratch folder and registry key come from ContractTest; these tests add no state of their
// own.
class Files : public ContractTest {};

// One row of the creation-disposition table: whether the file holds "old" before CreateFileA,
// whether a handle comes back, the last error, and the content afterwards.
struct DispositionCase {
  const char* label;
  DWORD disposition;
  bool existsBefore;
  bool opens;
  DWORD error;            // last error after the call
  const char* contentAfter;  // what the file holds after the handle is closed, or nullptr: absent
};

TEST_F(Files, CreationDispositionsFollowTheDocumentedTable) {
  // Each disposition appears once with a file and once without; for example, CREATE_ALWAYS over a
  // file opens it, empties it to "" and still reports ERROR_ALREADY_EXISTS.
  const DispositionCase cases[] = {
      {"CREATE_NEW over a file", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_NEW, no file", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {"CREATE_ALWAYS over a file", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"CREATE_ALWAYS, no file", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"OPEN_EXISTING a file", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {"OPEN_EXISTING, no file", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"OPEN_ALWAYS a file", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"OPEN_ALWAYS, no file", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"TRUNCATE_EXISTING a file", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
      {"TRUNCATE_EXISTING, no file", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  // The running index gives every row its own file, so no row sees what an earlier one left
  // behind.
  int index = 0;
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = Scratch("disposition" + std::to_string(index++) + ".txt");
    if (c.existsBefore) {
      ASSERT_TRUE(WriteWhole(path, "old"));
    }
    // Seeding the last error with a value no row expects shows whether CreateFileA itself set the
    // code.
    SetLastError(12345);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    EXPECT_EQ(c.opens, file != INVALID_HANDLE_VALUE);
    // Windows documents the code after success only for the two "always" dispositions.
    if (!c.opens || c.disposition == CREATE_ALWAYS || c.disposition == OPEN_ALWAYS) {
      EXPECT_EQ(c.error, error);
    }
    // The handle was opened with no sharing, so it must be closed before ReadWhole can open the
    // file.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (c.contentAfter) {
      EXPECT_EQ(c.contentAfter, ReadWhole(path));
    } else {
      // Rows without content must leave no file: a failed open may not create one.
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
    }
  }
}

TEST_F(Files, BadPathsGiveTheirOwnCodes) {
  struct Case {
    std::string path;
    DWORD error;
  };
  // A missing parent folder, characters forbidden in names, and a name too long for a path each
  // map to a distinct code.
  const Case cases[] = {
      {Scratch("no such folder\\file.txt"), ERROR_PATH_NOT_FOUND},
      {Scratch("pipe|name.txt"), ERROR_INVALID_NAME},
      {Scratch("question?.txt"), ERROR_INVALID_NAME},
      {Scratch("star*.txt"), ERROR_INVALID_NAME},
      {Scratch("quote\".txt"), ERROR_INVALID_NAME},
      {Scratch(std::string(300, 'x')), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HANDLE file = CreateFileA(c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(c.error, GetLastError());
    // Only a row that wrongly opened reaches this close, so such a failure does not leave a handle
    // open.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
}

TEST_F(Files, WrittenBytesReadBackWithTheirSize) {
  std::string bytes;
  // 70000 bytes is more than 65536, so a size kept in 16 bits would show; the pattern gives, for
  // instance, 7 at i = 1 and 2101 mod 256 = 53 at i = 300.
  for (int i = 0; i < 70000; i++) bytes += (char)(i * 7 + i / 256);
  std::string path = Scratch("data.bin");
  ASSERT_TRUE(WriteWhole(path, bytes));

  // FILE_FLAG_SEQUENTIAL_SCAN only hints at the access order; the reads below must return the same
  // bytes as without it.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // high starts at 99 so the check below proves GetFileSize writes the upper half rather than
  // leaving it.
  DWORD high = 99;
  EXPECT_EQ(bytes.size(), GetFileSize(file, &high));
  EXPECT_EQ(0u, high);
  // Ten bytes of slack ask for more than the file holds, so the read must stop at the file size
  // and report only that many.
  std::string back(bytes.size() + 10, '\0');
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, &back[0], (DWORD)back.size(), &got, nullptr));
  EXPECT_EQ(bytes.size(), got);
  back.resize(got);
  EXPECT_EQ(bytes, back);
  // At the end, a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(file, &back[0], 10, &got, nullptr));
  EXPECT_EQ(0u, got);
  // A handle opened for reading cannot write.
  EXPECT_FALSE(WriteFile(file, "x", 1, &got, nullptr));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_TRUE(CloseHandle(file));
}

// The install log takes back a line written short by moving its pointer to where the line
// began and ending the file there.
TEST_F(Files, SetEndOfFileCutsAFileAtItsPointer) {
  std::string path = Scratch("log.txt");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  // 16 bytes: the whole first line (10 with its CR LF) and 6 bytes of a second line left short.
  ASSERT_TRUE(WriteFile(file, "line one\r\nline t", 16, &written, nullptr));
  // The pointer moves back to 10, where the short line began; SetFilePointer returns the new
  // position.
  EXPECT_EQ(10u, SetFilePointer(file, 10, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  // The next write starts at the pointer, so the line is written whole where the cut one stood.
  ASSERT_TRUE(WriteFile(file, "two\r\n", 5, &written, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ("line one\r\ntwo\r\n", ReadWhole(path));

  // Opened for reading only, so this handle has no right to change the file's size.
  file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // Refused: Windows says ERROR_ACCESS_DENIED, Wine ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetEndOfFile(file));
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, NamesAreFoundWithoutRegardToCase) {
  ASSERT_TRUE(CreateDirectoryA(Scratch("Sub Folder").c_str(), nullptr));
  ASSERT_TRUE(WriteWhole(Scratch("Sub Folder\\MixedCase.TXT"), "hello"));
  // The file was created as Sub Folder\MixedCase.TXT and is read back under other cases of both
  // the folder and the file name.
  EXPECT_EQ("hello", ReadWhole(Scratch("SUB FOLDER\\mixedcase.txt")));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Scratch("sub folder\\MIXEDCASE.txt").c_str()));
  // Creating under another case replaces the same file, it does not add a second one.
  ASSERT_TRUE(WriteWhole(Scratch("sub folder\\mixedcase.txt"), "again"));
  EXPECT_EQ("again", ReadWhole(Scratch("Sub Folder\\MixedCase.TXT")));
  // Creating the folder again in upper case fails, since it is the same folder.
  EXPECT_FALSE(CreateDirectoryA(Scratch("SUB FOLDER").c_str(), nullptr));
  EXPECT_EQ((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
  // "." and ".." are resolved as Windows does.
  EXPECT_EQ("again", ReadWhole(Scratch("Sub Folder\\.\\..\\Sub Folder\\mixedcase.txt")));
}

TEST_F(Files, ReadOnlyFileIsWrittenThroughItsCreatingHandleThenBlocksDeletion) {
  std::string path = Scratch("readonly.txt");
  // The read-only attribute is set at creation, yet the creating handle keeps its write access.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "content", 7, &written, nullptr));
  EXPECT_EQ(7u, written);
  CloseHandle(file);

  DWORD attributes = GetFileAttributesA(path.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << attributes;
  EXPECT_EQ("content", ReadWhole(path));
  // Read-only blocks deletion until the attribute is cleared.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());

  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
  // GetFileAttributesA also sets the last error when it fails, here to ERROR_FILE_NOT_FOUND.
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(Files, ReadOnlyFileRefusesWriters) {
  HOST_ONLY("Wine running as root lets a writer open a read-only file");
  std::string path = Scratch("readonly.txt");
  ASSERT_TRUE(WriteWhole(path, "keep", FILE_ATTRIBUTE_READONLY));
  // Every disposition that opens for writing is refused with ERROR_ACCESS_DENIED; the content must
  // then still be "keep", so neither CREATE_ALWAYS nor TRUNCATE_EXISTING emptied it.
  for (DWORD disposition : {(DWORD)OPEN_EXISTING, (DWORD)CREATE_ALWAYS, (DWORD)TRUNCATE_EXISTING, (DWORD)OPEN_ALWAYS}) {
    SCOPED_TRACE(disposition);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  EXPECT_EQ("keep", ReadWhole(path));
}

TEST_F(Files, ShareModesDecideWhoElseMayOpenOrDelete) {
  std::string path = Scratch("shared.txt");
  ASSERT_TRUE(WriteWhole(path, "data"));

  // Share mode 0: while this handle is open, no other open of any kind and no deletion may
  // succeed.
  HANDLE exclusive = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, exclusive);
  // Asking to share generously does not help; the first handle's share mode decides.
  HANDLE second = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, second);
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
  CloseHandle(exclusive);

  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  // Two readers that both share reading may be open together.
  HANDLE otherReader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, otherReader);
  // A writer is refused because the open readers share only reading.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
  CloseHandle(otherReader);
  CloseHandle(reader);

  // With FILE_SHARE_DELETE the file may be deleted while this handle is open; it is checked gone
  // once the handle is closed.
  HANDLE deletable = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, deletable);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  CloseHandle(deletable);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

TEST_F(Files, FoldersAreCreatedOnceAndRemovedOnlyWhenEmpty) {
  std::string folder = Scratch("Folder");
  EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
  // CreateDirectoryA makes one level only: a missing parent gives ERROR_PATH_NOT_FOUND and is not
  // created.
  EXPECT_FALSE(CreateDirectoryA(Scratch("Missing\\Child").c_str(), nullptr));
  EXPECT_EQ((DWORD)ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  ASSERT_TRUE(WriteWhole(folder + "\\file.txt", "x"));
  // A folder that still holds a file cannot be removed.
  EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
  EXPECT_EQ((DWORD)ERROR_DIR_NOT_EMPTY, GetLastError());
  // A folder is neither opened nor deleted as a file, and a file is no folder.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(folder.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(DeleteFileA(folder.c_str()));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(RemoveDirectoryA((folder + "\\file.txt").c_str()));
  EXPECT_EQ((DWORD)ERROR_DIRECTORY, GetLastError());

  ASSERT_TRUE(DeleteFileA((folder + "\\file.txt").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str()));
  // A second removal finds nothing and reports ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(Files, MissingFilesAndFoldersAreTwoDifferentErrors) {
  struct Case {
    const char* what;
    int call;  // 0 attributes, 1 set attributes, 2 delete
    std::string path;
    DWORD error;
  };
  // For each call, a missing name gives ERROR_FILE_NOT_FOUND, and a name under the missing folder
  // none gives ERROR_PATH_NOT_FOUND.
  const Case cases[] = {
      {"attributes, missing file", 0, Scratch("none.txt"), ERROR_FILE_NOT_FOUND},
      {"attributes, missing folder", 0, Scratch("none\\none.txt"), ERROR_PATH_NOT_FOUND},
      {"set attributes, missing file", 1, Scratch("none.txt"), ERROR_FILE_NOT_FOUND},
      {"delete, missing file", 2, Scratch("none.txt"), ERROR_FILE_NOT_FOUND},
      {"delete, missing folder", 2, Scratch("none\\none.txt"), ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared first so that a call which set no code shows as 0, not as a code left from an
    // earlier row.
    SetLastError(0);
    if (c.call == 0) {
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(c.path.c_str()));
    }
    if (c.call == 1) {
      EXPECT_FALSE(SetFileAttributesA(c.path.c_str(), FILE_ATTRIBUTE_NORMAL));
    }
    if (c.call == 2) {
      EXPECT_FALSE(DeleteFileA(c.path.c_str()));
    }
    EXPECT_EQ(c.error, GetLastError());
  }
}

TEST_F(Files, AFinalBackslashNamesAFolderNeverAFile) {
  ASSERT_TRUE(WriteWhole(Scratch("file.txt"), "keep"));
  // A trailing backslash is accepted when the name is a folder.
  ASSERT_TRUE(CreateDirectoryA(Scratch("Folder\\").c_str(), nullptr));
  EXPECT_TRUE(GetFileAttributesA(Scratch("Folder\\").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  // The same suffix on a file name makes open, create and delete fail with ERROR_INVALID_NAME,
  // while GetFileAttributesA reports ERROR_PATH_NOT_FOUND.
  HANDLE opened = CreateFileA(Scratch("file.txt\\").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, opened);
  EXPECT_EQ((DWORD)ERROR_INVALID_NAME, GetLastError());
  HANDLE created = CreateFileA(Scratch("new.txt\\").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, created);
  EXPECT_EQ((DWORD)ERROR_INVALID_NAME, GetLastError());
  EXPECT_FALSE(DeleteFileA(Scratch("file.txt\\").c_str()));
  EXPECT_EQ((DWORD)ERROR_INVALID_NAME, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Scratch("file.txt\\").c_str()));
  EXPECT_EQ((DWORD)ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ("keep", ReadWhole(Scratch("file.txt")));
  // The refused create must not have made new.txt without the backslash either.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Scratch("new.txt").c_str()));
}

// A FILETIME is a 64-bit count split into two DWORD halves; MakeFileTime splits it and Value joins
// it back, so 0x100000002 becomes high 1, low 2 and returns unchanged.
FILETIME MakeFileTime(ULONGLONG value) {
  FILETIME time;
  time.dwLowDateTime = (DWORD)value;
  time.dwHighDateTime = (DWORD)(value >> 32);
  return time;
}

ULONGLONG Value(const FILETIME& time) { return ((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime; }

// 2001-02-03, 2010-06-07 and 2020-11-12, each with an odd count of 100 ns.
const ULONGLONG kCreation = 126254016001234567ULL;
const ULONGLONG kAccess = 129203424009876543ULL;
const ULONGLONG kWrite = 132496992005555555ULL;

TEST_F(Files, AccessAndWriteTimesReadBackAsSet) {
  std::string path = Scratch("timed.txt");
  // The file is read-only, yet the creating handle can still set times because it was opened for
  // writing.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  FILETIME access = MakeFileTime(kAccess), write = MakeFileTime(kWrite);
  // A null creation pointer leaves that time as it is; only the access and write times are set.
  ASSERT_TRUE(SetFileTime(file, nullptr, &access, &write));
  CloseHandle(file);

  file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  FILETIME readAccess, readWrite;
  ASSERT_TRUE(GetFileTime(file, nullptr, &readAccess, &readWrite));
  EXPECT_EQ(kAccess, Value(readAccess));
  EXPECT_EQ(kWrite, Value(readWrite));
  CloseHandle(file);
}

TEST_F(Files, SettingTimesNeedsAHandleThatMayWriteAttributes) {
  HOST_ONLY("Wine lets a handle opened only for reading set the times");
  std::string path = Scratch("timed.txt");
  ASSERT_TRUE(WriteWhole(path, "abc"));
  // A handle opened for reading alone lacks the right to change attributes, so SetFileTime is
  // refused.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  FILETIME write = MakeFileTime(kWrite);
  EXPECT_FALSE(SetFileTime(file, nullptr, nullptr, &write));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  CloseHandle(file);
}

TEST_F(Files, CreationTimeReadsBackAsSet) {
  HOST_ONLY("Wine reports the last write time as the creation time");
  std::string path = Scratch("created.txt");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  FILETIME creation = MakeFileTime(kCreation), access = MakeFileTime(kAccess), write = MakeFileTime(kWrite);
  ASSERT_TRUE(SetFileTime(file, &creation, &access, &write));
  CloseHandle(file);
  file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // GetFileTime fills creation, access and write in that order, matching times[0] to times[2].
  FILETIME times[3];
  ASSERT_TRUE(GetFileTime(file, &times[0], &times[1], &times[2]));
  CloseHandle(file);
  EXPECT_EQ(kCreation, Value(times[0]));
  EXPECT_EQ(kAccess, Value(times[1]));
  EXPECT_EQ(kWrite, Value(times[2]));
}

TEST_F(Files, ClosingWhatIsNoHandleFails) {
  std::string path = Scratch("once.txt");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  EXPECT_TRUE(CloseHandle(file));
  // Once closed, the file is free for an exclusive open again.
  HANDLE again = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, again);
  CloseHandle(again);
  SetLastError(0);
  // A handle value this test never obtained from an open must be refused with
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle((HANDLE)(ULONG_PTR)0x7654320));
  EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
}

}  // namespace
