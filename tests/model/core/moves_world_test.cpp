// Moving files in the world beyond what Wine shows: what the model keeps beside a file
// (creation time, attributes) follows it, other programs' files, drives, and faults that
// name either path of a move.
#include "platform_helpers.h"
#include "support/world_fixture.h"

namespace {

class WorldMoves : public WorldTest {};

TEST_F(WorldMoves, KeptMetadataFollowsTheFileAndTheReplacedFileIsGone) {
  world::PutFile("C:\\App\\old.log", "old", FILE_ATTRIBUTE_HIDDEN);
  world::PutFile("C:\\App\\new.tmp", "new", FILE_ATTRIBUTE_SYSTEM);
  // The creation time is captured before the move so that it can be compared with the moved
  // file's.
  world::FileTimes before = world::Times("C:\\App\\new.tmp");
  ASSERT_TRUE(MoveFileExA("C:\\App\\new.tmp", "C:\\App\\old.log", MOVEFILE_REPLACE_EXISTING)) << GetLastError();
  EXPECT_EQ("new", world::FileBytes("C:\\App\\old.log"));
  // The source's attributes replace the hidden attribute of the file it overwrote.
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_SYSTEM, world::Attributes("C:\\App\\old.log"));
  world::FileTimes after = world::Times("C:\\App\\old.log");
  EXPECT_EQ(before.creation.dwLowDateTime, after.creation.dwLowDateTime);
  EXPECT_EQ(before.creation.dwHighDateTime, after.creation.dwHighDateTime);
  // Only one file remains; the replaced file is gone, not kept beside it.
  EXPECT_EQ(std::vector<std::string>{"C:\\App\\old.log"}, world::ListTree("C:\\App"));

  // A folder moves with what it holds, and a new file under the old name starts anew.
  world::PutFile("C:\\App\\Sub\\inner.txt", "inner", FILE_ATTRIBUTE_READONLY);
  // A folder moves with its contents, keeping their attributes.
  ASSERT_TRUE(MoveFileExA("C:\\App\\Sub", "C:\\App\\Moved", 0)) << GetLastError();
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, world::Attributes("C:\\App\\Moved\\inner.txt"));
  world::PutFile("C:\\App\\Sub\\inner.txt", "again");
  // Nothing of the moved file carries over to a new file under the old name.
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_NORMAL, world::Attributes("C:\\App\\Sub\\inner.txt"));
}

TEST_F(WorldMoves, ProgramsFilesAndOtherDrivesStopAMove) {
  world::PutFile("C:\\App\\held.dat", "held");
  world::PutFile("C:\\App\\new.dat", "new");
  world::ProcessSpec programSpec;
  programSpec.image = "C:\\App\\tool.exe";
  programSpec.windows.push_back(world::ProcessWindow{"Tool", true, 0, -1});
  programSpec.heldFiles.push_back("C:\\App\\held.dat");
  world::StartProcess(programSpec);
  struct Case {
    const char* what;
    const char *from, *to;
    DWORD error;
  };
  // A held source gives a sharing violation, a held target gives access denied, another drive
  // gives ERROR_NOT_SAME_DEVICE and a null target gives ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {"a held source", "C:\\App\\held.dat", "C:\\App\\free.dat", ERROR_SHARING_VIOLATION},
      {"a held target", "C:\\App\\new.dat", "C:\\App\\held.dat", ERROR_ACCESS_DENIED},
      {"another drive", "C:\\App\\new.dat", "D:\\new.dat", ERROR_NOT_SAME_DEVICE},
      {"no target name", "C:\\App\\new.dat", nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the error ensures each case is checked on its own code.
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA(c.from, c.to, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(c.error, GetLastError());
  }
  // None of the failed moves changed either file.
  EXPECT_EQ("held", world::FileBytes("C:\\App\\held.dat"));
  EXPECT_EQ("new", world::FileBytes("C:\\App\\new.dat"));
  world::DenyFolder("C:\\App");
  EXPECT_FALSE(MoveFileExA("C:\\App\\new.dat", "C:\\App\\other.dat", 0));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(WorldMoves, AFaultMayNameEitherPathOfAMove) {
  world::PutFile("C:\\App\\a.tmp", "a");
  world::Fault fault;
  fault.function = "MoveFileExA";
  fault.pathContains = "install.log";
  fault.error = ERROR_DISK_FULL;
  world::AddFault(fault);
  // The lower-case pattern matches the upper-case destination, so a fault may name the target
  // rather than the source.
  EXPECT_FALSE(MoveFileExA("C:\\App\\a.tmp", "C:\\App\\INSTALL.LOG", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ((DWORD)ERROR_DISK_FULL, GetLastError());
  // The failed move left the source where it was, and the retry succeeds because the fault has
  // already fired.
  EXPECT_TRUE(world::FileExists("C:\\App\\a.tmp"));
  EXPECT_TRUE(MoveFileExA("C:\\App\\a.tmp", "C:\\App\\INSTALL.LOG", MOVEFILE_REPLACE_EXISTING));

  fault.function = "FlushFileBuffers";
  // The fault is reused for FlushFileBuffers, where it matches the path of the file the handle
  // refers to.
  world::AddFault(fault);
  HANDLE log = CreateFileA("C:\\App\\install.log", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, log);
  EXPECT_FALSE(FlushFileBuffers(log));
  EXPECT_EQ((DWORD)ERROR_DISK_FULL, GetLastError());
  // The fault has fired, so the second flush succeeds.
  EXPECT_TRUE(FlushFileBuffers(log));
  CloseHandle(log);
}

}  // namespace
