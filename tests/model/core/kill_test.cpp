// A kill in the model: a child process ended at its Nth fallible call leaves the disk as a
// killed Windows process leaves it, and the parent sees that disk afterwards.
#include "platform_helpers.h"
#include "support/kill_run.h"
#include "support/world_fixture.h"

namespace {

class Kill : public WorldTest {};

// Five fallible calls, each leaving a mark on the disk.
int WriteInSteps() {
  HANDLE file = CreateFileA("C:\\App\\data.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN,
                            nullptr);                                  // call 1
  DWORD written = 0;
  WriteFile(file, "one", 3, &written, nullptr);                        // call 2
  WriteFile(file, "two", 3, &written, nullptr);                        // call 3
  CloseHandle(file);
  SetFileAttributesA("C:\\App\\data.txt", FILE_ATTRIBUTE_READONLY);    // call 4
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Killed", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS)                       // call 5
    RegCloseKey(key);
  return 42;
}

TEST_F(Kill, EachStepLeavesWhatTheDiskHadAtThatCall) {
  world::MakeFolder("C:\\App");
  struct Expected {
    bool exists;
    const char* bytes;
    DWORD attributes;
    bool key;
  };
  const Expected expected[] = {
      {false, "", INVALID_FILE_ATTRIBUTES, false},  // killed before the create
      {true, "", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false},
      {true, "one", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false},
      {true, "onetwo", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false},
      {true, "onetwo", FILE_ATTRIBUTE_READONLY, false},
  };
  int n = 1;
  for (; n <= 10; n++) {
    SCOPED_TRACE(n);
    world::Create(root_);
    world::MakeFolder("C:\\App");
    KilledRun run = RunKilledAtCall(n, WriteInSteps);
    if (!run.killed) {
      EXPECT_TRUE(run.completed) << run.status;
      EXPECT_EQ(42, run.exitCode);
      EXPECT_EQ(5, run.calls);
      EXPECT_TRUE(world::KeyExists(HKEY_CURRENT_USER, "Software\\Killed"));
      EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, world::Attributes("C:\\App\\data.txt"));
      break;
    }
    const Expected& e = expected[n - 1];
    EXPECT_EQ(e.exists, world::FileExists("C:\\App\\data.txt"));
    EXPECT_EQ(e.bytes, world::FileBytes("C:\\App\\data.txt"));
    EXPECT_EQ(e.attributes, world::Attributes("C:\\App\\data.txt"));
    EXPECT_EQ(e.key, world::KeyExists(HKEY_CURRENT_USER, "Software\\Killed"));
    // The child's handle is gone with it: the file opens exclusively at once.
    if (e.exists) {
      EXPECT_EQ(0u, OpenForReadError("C:\\App\\data.txt"));
    }
  }
  EXPECT_EQ(6, n);
}

TEST_F(Kill, TheParentFindsTheChildsFilesAndAFreshMachineRemovesThem) {
  world::PutFile("C:\\App\\kept.txt", "kept");
  world::KeepAsFresh();
  world::Create(root_);
  // The parent looks at the folder first, so that its index knows it without the new file.
  EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, OpenForReadError("C:\\App\\new.txt"));
  KilledRun run = RunKilledAtCall(1000, [] {
    int made = WriteToNewFile("C:\\App\\new.txt", "new") ? 1 : 0;
    made += WriteToNewFile("C:\\App\\kept.txt", "changed") ? 1 : 0;
    return made;
  });
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(2, run.exitCode);
  EXPECT_EQ(0u, OpenForReadError("C:\\App\\new.txt"));
  EXPECT_EQ("changed", world::FileBytes("C:\\App\\kept.txt"));
  world::Create(root_);
  EXPECT_EQ(std::vector<std::string>{"C:\\App\\kept.txt"}, world::ListTree("C:\\App"));
  EXPECT_EQ("kept", world::FileBytes("C:\\App\\kept.txt"));
}

TEST_F(Kill, AStalledChildIsReportedAsSuch) {
  KilledRun run = RunKilledAtCall(1000, [] {
    return MessageBoxA(nullptr, "Continue?", "Velmora", MB_YESNO);
  });
  EXPECT_TRUE(run.stalled);
  EXPECT_FALSE(run.killed);
  EXPECT_FALSE(run.completed);
}

}  // namespace
