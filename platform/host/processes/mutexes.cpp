// Named mutexes seen by the program and by the simulated programs, and the process's error
// mode. A mutex is owned by one process at a time (the program's ownership counts up, as a
// thread's does); one whose owner ends without releasing it is abandoned, and the next wait
// takes it with WAIT_ABANDONED. A name exists while some process has a handle to it.
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/processes/processes.h"

namespace {

// Mutex handles live in their own range, apart from files and processes.
const uintptr_t kFirstMutexHandle = 0x7E000000u;

struct SimMutex {
  DWORD owner = 0;          // 0 when free
  int ownedCount = 0;       // how often the owner took it
  bool abandoned = false;   // its owner ended while holding it
  bool anotherUser = false; // made by another user's process: the program may not open it
  int programHandles = 0;
  std::vector<DWORD> holders;  // simulated processes with a handle to it
};

struct MutexState {
  std::map<std::string, SimMutex> named;     // by name, namespace resolved
  std::map<uintptr_t, std::string> handles;  // the program's handles
  uintptr_t nextHandle = kFirstMutexHandle;
  UINT errorMode = 0;
};

MutexState& State() {
  static MutexState state;
  return state;
}

// The name a mutex is kept by: "Local\" is the session's own namespace, which a name without
// a prefix is in too; "Global\" names are shared by every session. Names are case-sensitive.
std::string NamespaceKey(const std::string& name) {
  const std::string local = "Local\\";
  if (name.compare(0, local.size(), local) == 0) return name.substr(local.size());
  return name;
}

// Forgets a name no process has a handle to any more.
void DropIfUnused(const std::string& key) {
  auto found = State().named.find(key);
  if (found != State().named.end() && found->second.programHandles == 0 && found->second.holders.empty())
    State().named.erase(found);
}

SimMutex* MutexOfHandle(HANDLE handle, std::string* key) {
  auto found = State().handles.find((uintptr_t)handle);
  if (found == State().handles.end()) return NULL;
  auto mutex = State().named.find(found->second);
  if (mutex == State().named.end()) return NULL;
  if (key != NULL) *key = found->second;
  return &mutex->second;
}

HANDLE NewHandle(const std::string& key) {
  uintptr_t value = State().nextHandle;
  State().nextHandle += 4;
  State().handles[value] = key;
  return (HANDLE)value;
}

}  // namespace

namespace world {

UINT ErrorMode() { return State().errorMode; }

bool MutexExists(const std::string& name) { return State().named.count(NamespaceKey(name)) > 0; }

namespace internal {

void HoldMutexes(DWORD processId, const std::vector<std::string>& names, bool anotherUser) {
  for (const std::string& name : names) {
    SimMutex& mutex = State().named[NamespaceKey(name)];
    mutex.holders.push_back(processId);
    if (mutex.owner == 0) {
      mutex.owner = processId;
      mutex.ownedCount = 1;
      mutex.abandoned = false;
      mutex.anotherUser = anotherUser;
    }
  }
}

void AbandonMutexesOf(DWORD processId) {
  std::vector<std::string> keys;
  for (auto& entry : State().named) {
    SimMutex& mutex = entry.second;
    if (mutex.owner == processId) {
      mutex.owner = 0;
      mutex.ownedCount = 0;
      mutex.abandoned = true;
    }
    for (size_t i = mutex.holders.size(); i-- > 0;)
      if (mutex.holders[i] == processId) mutex.holders.erase(mutex.holders.begin() + i);
    keys.push_back(entry.first);
  }
  for (const std::string& key : keys) DropIfUnused(key);
}

bool CloseMutexHandle(HANDLE handle) {
  auto found = State().handles.find((uintptr_t)handle);
  if (found == State().handles.end()) return false;
  std::string key = found->second;
  State().handles.erase(found);
  auto mutex = State().named.find(key);
  if (mutex != State().named.end() && mutex->second.programHandles > 0) mutex->second.programHandles--;
  DropIfUnused(key);
  return true;
}

}  // namespace internal

namespace processes {
void ResetMutexes() { State() = MutexState(); }
}  // namespace processes
}  // namespace world

// ---- kernel32 ------------------------------------------------------------------------------------

// A handle to the mutex `name`, made when the name is new (owned by the program when
// `initialOwner`, last error 0) or opened when it exists (ERROR_ALREADY_EXISTS, ownership not
// taken). NULL with ERROR_ACCESS_DENIED when another user's process made it, and with
// ERROR_INVALID_NAME for a name with a backslash on the Windows 95 family, which has no
// namespaces. An unnamed mutex is the program's own.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  std::string text = name != NULL ? name : "";
  if (world::internal::FaultFires("CreateMutexA", text)) return NULL;
  if ((world::core::TheMachine().version & 0x80000000u) && text.find('\\') != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return NULL;
  }
  // An unnamed mutex gets a key no name can have.
  std::string key = name != NULL ? NamespaceKey(text) : std::string(1, '\0') + std::to_string(State().nextHandle);
  auto found = State().named.find(key);
  if (found != State().named.end()) {
    if (found->second.anotherUser) {
      SetLastError(ERROR_ACCESS_DENIED);
      return NULL;
    }
    found->second.programHandles++;
    HANDLE handle = NewHandle(key);
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  SimMutex& mutex = State().named[key];
  mutex.programHandles = 1;
  if (initialOwner) {
    mutex.owner = world::internal::OwnProcessId();
    mutex.ownedCount = 1;
  }
  HANDLE handle = NewHandle(key);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// On a mutex: WAIT_OBJECT_0 when the program takes it (free, or its own already: counted
// again), WAIT_ABANDONED when it takes one whose owner ended holding it, WAIT_TIMEOUT when
// another process owns it. A wait with a timeout lets the virtual clock run that long and
// looks once more; INFINITE is refused (WAIT_FAILED, ERROR_INVALID_PARAMETER), since nothing
// on the model would ever end it. Other handles: WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (world::internal::FaultFires("WaitForSingleObject", "")) return WAIT_FAILED;
  SimMutex* mutex = MutexOfHandle(object, NULL);
  if (mutex == NULL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  const DWORD self = world::internal::OwnProcessId();
  if (mutex->owner != 0 && mutex->owner != self && milliseconds != 0) {
    if (milliseconds == INFINITE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    world::Advance(milliseconds);
    mutex = MutexOfHandle(object, NULL);
    if (mutex == NULL) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  if (mutex->owner == self) {
    mutex->ownedCount++;
    return WAIT_OBJECT_0;
  }
  if (mutex->owner != 0) return WAIT_TIMEOUT;
  mutex->owner = self;
  mutex->ownedCount = 1;
  if (mutex->abandoned) {
    mutex->abandoned = false;
    return WAIT_ABANDONED;
  }
  return WAIT_OBJECT_0;
}

// Gives up one count of the program's ownership; ERROR_NOT_OWNER when it does not own it.
BOOL WINAPI ReleaseMutex(HANDLE mutexHandle) {
  if (world::internal::FaultFires("ReleaseMutex", "")) return FALSE;
  std::string key;
  SimMutex* mutex = MutexOfHandle(mutexHandle, &key);
  if (mutex == NULL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mutex->owner != world::internal::OwnProcessId() || mutex->ownedCount == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--mutex->ownedCount == 0) mutex->owner = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Sets the process's error mode and returns the one before.
UINT WINAPI SetErrorMode(UINT mode) {
  UINT previous = State().errorMode;
  State().errorMode = mode;
  return previous;
}
