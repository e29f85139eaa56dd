// The fault plan: by function, by path, the Nth fallible call, how often, and short writes.
#include "platform_helpers.h"
#include "support/world_fixture.h"

namespace {

class Faults : public WorldTest {};

TEST_F(Faults, AFaultByFunctionFiresAsOftenAsPlanned) {
  world::Fault fault;
  fault.function = "CreateDirectoryA";
  fault.times = 2;
  fault.error = ERROR_WRITE_PROTECT;
  world::AddFault(fault);
  for (int attempt = 1; attempt <= 3; attempt++) {
    SCOPED_TRACE(attempt);
    // Clearing the error first ensures the check sees the fault's code and not a leftover one.
    SetLastError(0);
    BOOL created = CreateDirectoryA(("C:\\Folder" + std::to_string(attempt)).c_str(), nullptr);
    // With times = 2, attempts 1 and 2 fail and attempt 3 succeeds.
    EXPECT_EQ(attempt > 2, created != 0);
    if (!created) {
      EXPECT_EQ((DWORD)ERROR_WRITE_PROTECT, GetLastError());
    }
  }
  // A faulted call leaves nothing behind on the disk.
  EXPECT_FALSE(world::FolderExists("C:\\Folder1"));
  EXPECT_TRUE(world::FolderExists("C:\\Folder3"));
  // Other functions are not touched.
  EXPECT_TRUE(WriteToNewFile("C:\\file.txt"));
}

TEST_F(Faults, AFaultByPathHitsOnlyThatPathInEveryFunction) {
  world::PutFile("C:\\App\\locked.dll", "x");
  world::PutFile("C:\\App\\free.dll", "y");
  world::Fault fault;
  fault.pathContains = "LOCKED";
  // The fault matches "locked.dll" regardless of letter case and fires on each of the calls below,
  // whatever the function.
  fault.times = -1;
  fault.error = ERROR_SHARING_VIOLATION;
  world::AddFault(fault);
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, OpenForReadError("C:\\App\\locked.dll"));
  EXPECT_FALSE(DeleteFileA("C:\\App\\locked.dll"));
  EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\app\\Locked.dll"));
  EXPECT_EQ(0u, OpenForReadError("C:\\App\\free.dll"));
  EXPECT_TRUE(DeleteFileA("C:\\App\\free.dll"));
  // Once the plan is cleared, the same delete goes through.
  world::ClearFaults();
  EXPECT_TRUE(DeleteFileA("C:\\App\\locked.dll"));
}

TEST_F(Faults, TheNthFallibleCallCanBeMadeToFail) {
  // A fixed sequence of calls; sweeping N over it fails each call once in turn.
  auto sequence = [] {
    HKEY key = nullptr;
    int failures = 0;
    if (!CreateDirectoryA("C:\\Sweep", nullptr)) failures++;
    if (!WriteToNewFile("C:\\a.txt")) failures++;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Sweep", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != 0)
      failures++;
    else
      RegCloseKey(key);
    if (!FindResourceA(nullptr, MAKEINTRESOURCEA(115), RT_DIALOG)) failures++;
    return failures;
  };
  // One run without faults gives the number of fallible calls that the sweep covers.
  int before = world::FallibleCallCount();
  EXPECT_EQ(0, sequence());
  int calls = world::FallibleCallCount() - before;
  ASSERT_GE(calls, 4);  // CreateDirectoryA, CreateFileA, WriteFile, RegCreateKeyExA, FindResourceA
  for (int n = 1; n <= calls; n++) {
    SCOPED_TRACE(n);
    // A fresh disk and reloaded resources let each pass repeat the sequence from the same start.
    world::Create(root_);
    world::LoadResourceFile(VELMORA_DIALOGS_RES);
    world::Fault fault;
    fault.nth = n;
    fault.error = ERROR_NOT_READY;
    world::AddFault(fault);
    // Exactly one step fails whichever call n lands on, because a failed create skips only the
    // write that depended on it.
    EXPECT_EQ(1, sequence());
    // A failed open leaves out the write that would follow it.
    EXPECT_GE(world::FallibleCallCount(), n);
    EXPECT_LE(world::FallibleCallCount(), calls);
  }
}

TEST_F(Faults, RegistryAndShellCallsReportTheFaultsCode) {
  world::AddFault({"RegSetValueExA", "Velmora", 0, 1, ERROR_CANTWRITE});
  world::AddFault({"SHGetSpecialFolderLocation", "", 0, 1, ERROR_PATH_NOT_FOUND});
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora", 0, nullptr, 0, KEY_WRITE, nullptr,
                                           &key, nullptr));
  // Registry calls return the fault's code directly; the repeat succeeds because each fault fires
  // once.
  EXPECT_EQ(ERROR_CANTWRITE, RegSetValueExA(key, "V", 0, REG_SZ, (const BYTE*)"x", 2));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "V", 0, REG_SZ, (const BYTE*)"x", 2));
  RegCloseKey(key);
  LPITEMIDLIST list = nullptr;
  // The shell call reports the Win32 code wrapped as an HRESULT and leaves the output list null.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), SHGetSpecialFolderLocation(nullptr, CSIDL_PROGRAMS, &list));
  EXPECT_EQ(nullptr, list);
}

TEST_F(Faults, AShortWriteReportsSuccessWithTheShorterCount) {
  world::AddShortWrite("Uninstall.cfg", 5);
  HANDLE file = CreateFileA("C:\\Uninstall.cfg", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  // The 14-byte write reports success but stores only 5 bytes, "d C:\", and the next write appends
  // after them, giving "d C:\rest".
  EXPECT_TRUE(WriteFile(file, "d C:\\Velmora\r\n", 14, &written, nullptr));
  EXPECT_EQ(5u, written);
  EXPECT_TRUE(WriteFile(file, "rest", 4, &written, nullptr));  // the plan was for one write
  EXPECT_EQ(4u, written);
  CloseHandle(file);
  EXPECT_EQ("d C:\\rest", world::FileBytes("C:\\Uninstall.cfg"));
  // The short write is tied to Uninstall.cfg, so other files are written in full.
  EXPECT_TRUE(WriteToNewFile("C:\\other.txt", "complete"));
  EXPECT_EQ("complete", world::FileBytes("C:\\other.txt"));
}

}  // namespace
