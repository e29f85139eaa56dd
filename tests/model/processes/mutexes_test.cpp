// What the model's named mutexes do beyond what Windows shows to one user (the contract tests
// pin the rest): another user's mutex, names on the 95 family, the Local\ namespace, a wait
// the model cannot end, and a program's window closing its own process.
#include <string>
#include <utility>

#include "platform/host/world.h"
#include "support/world_fixture.h"

namespace {

class MutexesTest : public WorldTest {};

// EnumWindows callback. It stops at the first window whose owning process is search->first and
// stores that window in search->second. Returning FALSE ends the enumeration early.
BOOL CALLBACK FirstWindowOf(HWND window, LPARAM data) {
  std::pair<DWORD, HWND>* search = (std::pair<DWORD, HWND>*)data;
  DWORD processId = 0;
  if (GetWindowThreadProcessId(window, &processId) != 0 && processId == search->first) {
    search->second = window;
    return FALSE;
  }
  return TRUE;
}

// Starts a process with no windows that holds the named mutex. When anotherUser is set, it runs as
// another user.
DWORD Holder(const std::string& name, bool anotherUser) {
  world::ProcessSpec program;
  program.image = "C:\\Other\\setup.exe";
  program.heldMutexes.push_back(name);
  program.anotherUser = anotherUser;
  return world::StartProcess(program);
}

TEST_F(MutexesTest, AnotherUsersMutexCannotBeOpenedUntilItsProcessEnds) {
  DWORD other = Holder("Global\\Run", true);
  SetLastError(0);
  // Another user's mutex cannot even be opened. CreateMutexA returns null with ERROR_ACCESS_DENIED
  // instead of a handle with ERROR_ALREADY_EXISTS.
  EXPECT_EQ(nullptr, CreateMutexA(NULL, FALSE, "Global\\Run"));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, other);
  ASSERT_TRUE(TerminateProcess(process, 1));
  CloseHandle(process);
  // Ending the holder removes the mutex entirely, so the next CreateMutexA creates it afresh and
  // reports ERROR_SUCCESS.
  EXPECT_FALSE(world::MutexExists("Global\\Run"));
  HANDLE mine = CreateMutexA(NULL, FALSE, "Global\\Run");
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ((DWORD)ERROR_SUCCESS, GetLastError());
  EXPECT_TRUE(CloseHandle(mine));
}

// A process whose last window closes ends, and abandons what it owned.
TEST_F(MutexesTest, AProcessEndingWithItsWindowAbandonsItsMutex) {
  world::ProcessSpec program;
  program.image = "C:\\Other\\setup.exe";
  program.heldMutexes.push_back("Global\\Run");
  program.windows.push_back(world::ProcessWindow{"Other setup", true, 0, -1});
  DWORD other = world::StartProcess(program);
  HANDLE mine = CreateMutexA(NULL, FALSE, "Global\\Run");
  ASSERT_NE(nullptr, mine);
  // A zero-length wait times out because the other process owns the mutex.
  EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(mine, 0));
  std::pair<DWORD, HWND> search(other, (HWND)NULL);
  EnumWindows(FirstWindowOf, (LPARAM)&search);
  ASSERT_NE(nullptr, search.second);
  EXPECT_TRUE(PostMessageA(search.second, WM_CLOSE, 0, 0));
  // Closing the only window ends the process, so the wait returns WAIT_ABANDONED and this thread
  // becomes the owner. That ownership is why ReleaseMutex must succeed before the handle is
  // closed.
  EXPECT_EQ((DWORD)WAIT_ABANDONED, WaitForSingleObject(mine, 100));
  EXPECT_FALSE(world::ProcessRunning(other));
  EXPECT_TRUE(ReleaseMutex(mine));
  EXPECT_TRUE(CloseHandle(mine));
}

TEST_F(MutexesTest, Windows95HasNoNamespacesAndLocalIsTheSessionsOwn) {
  // "Run" and "Local\Run" name the same session mutex, so the second call reports
  // ERROR_ALREADY_EXISTS. "Global\Run" is a separate, new mutex.
  HANDLE plain = CreateMutexA(NULL, FALSE, "Run");
  ASSERT_NE(nullptr, plain);
  HANDLE local = CreateMutexA(NULL, FALSE, "Local\\Run");
  ASSERT_NE(nullptr, local);
  EXPECT_EQ((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
  HANDLE global = CreateMutexA(NULL, FALSE, "Global\\Run");
  ASSERT_NE(nullptr, global);
  EXPECT_EQ((DWORD)ERROR_SUCCESS, GetLastError());

  // On the 95 family a namespace prefix is refused with ERROR_INVALID_NAME. The three handles
  // opened before the switch still close normally.
  world::SetWindows95Family(true);
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateMutexA(NULL, FALSE, "Global\\Other"));
  EXPECT_EQ((DWORD)ERROR_INVALID_NAME, GetLastError());
  for (HANDLE handle : {plain, local, global}) EXPECT_TRUE(CloseHandle(handle));
}

TEST_F(MutexesTest, AnEndlessWaitOnAMutexOwnedElsewhereIsRefused) {
  Holder("Global\\Run", false);
  HANDLE mine = CreateMutexA(NULL, FALSE, "Global\\Run");
  ASSERT_NE(nullptr, mine);
  SetLastError(0);
  // An INFINITE wait on a mutex that another live process holds could never end in the model. So
  // it is refused with WAIT_FAILED and ERROR_INVALID_PARAMETER, and it does not block.
  EXPECT_EQ((DWORD)WAIT_FAILED, WaitForSingleObject(mine, INFINITE));
  EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_TRUE(CloseHandle(mine));
  // Closing this handle leaves the holder's mutex in place, because the holder still runs.
  EXPECT_TRUE(world::MutexExists("Global\\Run"));
}

}  // namespace
