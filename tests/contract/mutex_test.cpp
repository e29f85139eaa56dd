// Named mutexes as the one-run guard uses them, and the error mode. "Elsewhere" is another
// owner: on Windows a thread of this test, on the model a simulated program; ending it
// without a release abandons the mutex.
#include <string>

#include "contract_fixture.h"

#ifndef _WIN32
#include "platform/host/world.h"
#endif

namespace {

// A name in the namespace the setup uses.
std::string MutexName(const char* what) { return std::string("Global\\VelmoraContract.") + what; }

// Another owner of a named mutex, until End() (which does not release it).
struct Elsewhere {
#ifdef _WIN32
  HANDLE thread = NULL;
  HANDLE taken = NULL;
  HANDLE stop = NULL;
  std::string name;

  static DWORD WINAPI Hold(LPVOID self) {
    Elsewhere* holder = static_cast<Elsewhere*>(self);
    HANDLE mutex = CreateMutexA(NULL, TRUE, holder->name.c_str());
    SetEvent(holder->taken);
    WaitForSingleObject(holder->stop, 60000);
    CloseHandle(mutex);  // closed, never released: the thread's end abandons it
    return 0;
  }
  explicit Elsewhere(const std::string& mutexName) : name(mutexName) {
    taken = CreateEventA(NULL, TRUE, FALSE, NULL);
    stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    thread = CreateThread(NULL, 0, Hold, this, 0, NULL);
    WaitForSingleObject(taken, 10000);
  }
  void End() {
    if (thread == NULL) return;
    SetEvent(stop);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    thread = NULL;
  }
  ~Elsewhere() {
    End();
    CloseHandle(taken);
    CloseHandle(stop);
  }
#else
  DWORD processId = 0;

  explicit Elsewhere(const std::string& mutexName) {
    world::ProcessSpec holder;
    holder.image = "C:\\Windows\\System32\\other.exe";
    holder.heldMutexes.push_back(mutexName);
    processId = world::StartProcess(holder);
  }
  void End() {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
    if (process == NULL) return;
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
#endif
};

class Mutex : public ContractTest {};

// Made with ownership, the mutex is the caller's and counts each wait; a second handle to the
// name says so with ERROR_ALREADY_EXISTS; releases end at the count; the last close removes
// the name, so that it is made anew.
TEST_F(Mutex, ANamedMutexIsOwnedByItsMakerAndCountsItsWaits) {
  const std::string name = MutexName("own");
  SetLastError(ERROR_INVALID_DATA);
  HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, first);
  EXPECT_EQ((DWORD)ERROR_SUCCESS, GetLastError());

  HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_NE(first, second);

  EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(second, 0));
  EXPECT_TRUE(ReleaseMutex(second));  // the wait's count
  EXPECT_TRUE(ReleaseMutex(first));   // the initial ownership's
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(first));
  EXPECT_EQ((DWORD)ERROR_NOT_OWNER, GetLastError());

  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, again);
  EXPECT_EQ((DWORD)ERROR_SUCCESS, GetLastError());
  EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(again, 0));
  EXPECT_TRUE(ReleaseMutex(again));
  EXPECT_TRUE(CloseHandle(again));
}

// Owned elsewhere: opening it does not take it, a wait times out, a release is refused. When
// the owner ends without releasing, the next wait takes it as abandoned, once.
TEST_F(Mutex, OneOwnedElsewhereTimesOutAndIsTakenAsAbandonedWhenItsOwnerEnds) {
  const std::string name = MutexName("elsewhere");
  Elsewhere holder(name);
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(mutex, 0));
  EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(mutex, 50));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ((DWORD)ERROR_NOT_OWNER, GetLastError());

  holder.End();
  EXPECT_EQ((DWORD)WAIT_ABANDONED, WaitForSingleObject(mutex, 0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

// An owner that ends when no one else has the name open leaves nothing: the name is new.
TEST_F(Mutex, ANameNoOneHasOpenIsGoneWithItsOwner) {
  const std::string name = MutexName("gone");
  Elsewhere holder(name);
  holder.End();
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ((DWORD)ERROR_SUCCESS, GetLastError());
  EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(Mutex, AClosedHandleIsNoLongerValid) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, MutexName("closed").c_str());
  ASSERT_NE(nullptr, mutex);
  EXPECT_TRUE(CloseHandle(mutex));
  SetLastError(0);
  EXPECT_EQ((DWORD)WAIT_FAILED, WaitForSingleObject(mutex, 0));
  EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
}

// The mode is the process's: each call returns the one before.
TEST_F(Mutex, SetErrorModeReturnsTheModeBefore) {
  const UINT mode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
  UINT original = SetErrorMode(mode);
  EXPECT_EQ(mode, SetErrorMode(0));
  EXPECT_EQ(0u, SetErrorMode(original));
}

}  // namespace
