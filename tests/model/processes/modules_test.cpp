// The module loader: which names load which system library, psapi's GetModuleFileNameExA on
// the simulated programs, psapi missing, and the DLL search restriction.
#include <string>
#include <vector>

#include "platform/host/world.h"
#include "support/world_fixture.h"

namespace {

typedef DWORD(WINAPI* ImageNameFunction)(HANDLE, HMODULE, LPSTR, DWORD);
typedef BOOL(WINAPI* SetDllDirectoriesFunction)(DWORD);

// The only full path under which psapi is accepted. The letter-case variants of it are listed in
// kLoadCases.
const char kSystemPsapi[] = "C:\\Windows\\System32\\psapi.dll";
const char kImage[] = "C:\\Program Files\\Velmora\\Velmora.exe";

class ModulesTest : public WorldTest {};

// One LoadLibraryA probe: the name passed and whether the model must return a module for it.
struct LoadCase {
  const char* name;
  bool loads;
};

const LoadCase kLoadCases[] = {
    {"C:\\Windows\\System32\\psapi.dll", true},
    {"c:\\WINDOWS\\system32\\PSAPI.DLL", true},
    {"C:\\Windows\\System32\\kernel32.dll", true},
    {"psapi.dll", true},
    {"PSAPI", true},
    {"user32.dll", true},
    {"C:\\Users\\user\\Downloads\\psapi.dll", false},  // never from beside the program
    {"C:\\Windows\\psapi.dll", false},
    {"C:\\Windows\\System32\\sub\\psapi.dll", false},
    {"shell32x.dll", false},
    {"", false},
};

TEST_F(ModulesTest, LoadLibraryKnowsTheSystemLibrariesOnly) {
  std::vector<std::string> asked;
  for (const LoadCase& test : kLoadCases) {
    SCOPED_TRACE(test.name);
    // Cleared first so a refused load is seen to set ERROR_MOD_NOT_FOUND itself, rather than
    // passing on a value left by an earlier case.
    SetLastError(0);
    HMODULE module = LoadLibraryA(test.name);
    // Every name is recorded, accepted or refused, because the model's LoadedLibraries log lists
    // each request in order with refused ones included.
    asked.push_back(test.name);
    if (test.loads) {
      EXPECT_NE(module, (HMODULE)NULL);
      // Each successful load is released at once, so the next case starts with no extra reference
      // held.
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_EQ(module, (HMODULE)NULL);
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    }
  }
  // The log keeps each name exactly as asked, not a normalized path. So "PSAPI" and the mixed-case
  // path appear as written, and the empty string appears too.
  EXPECT_EQ(world::LoadedLibraries(), asked);
}

// A handle stands for the library, not for the spelling. The full path and "Psapi.dll" give one
// handle, while kernel32 gets a different one.
TEST_F(ModulesTest, SameLibraryBySpellingGivesTheSameHandle) {
  HMODULE byPath = LoadLibraryA(kSystemPsapi);
  HMODULE byName = LoadLibraryA("Psapi.dll");
  EXPECT_NE(byPath, (HMODULE)NULL);
  EXPECT_EQ(byPath, byName);
  EXPECT_NE(byPath, LoadLibraryA("kernel32.dll"));
}

TEST_F(ModulesTest, PsapiIsLoadedOnlyWhileReferenced) {
  SetLastError(0);
  // Before any load, psapi is not resident and GetModuleHandleA fails. kernel32, user32 (named
  // without extension) and the NULL name for the running program are present from the start.
  EXPECT_EQ(GetModuleHandleA("psapi.dll"), (HMODULE)NULL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_NE(GetModuleHandleA("kernel32.dll"), (HMODULE)NULL);
  EXPECT_NE(GetModuleHandleA("USER32"), (HMODULE)NULL);
  EXPECT_NE(GetModuleHandleA(NULL), (HMODULE)NULL);

  // Two loads take two references on one module, and GetModuleHandleA now finds it under its bare
  // name.
  HMODULE first = LoadLibraryA(kSystemPsapi);
  HMODULE second = LoadLibraryA(kSystemPsapi);
  EXPECT_EQ(GetModuleHandleA("psapi.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  // After the first FreeLibrary one reference remains, so exports can still be looked up through
  // the other handle.
  EXPECT_NE(GetProcAddress(second, "GetModuleFileNameExA"), (FARPROC)NULL);
  EXPECT_TRUE(FreeLibrary(second));
  SetLastError(0);
  // The second FreeLibrary dropped the last reference. The handle is now stale, so GetProcAddress
  // reports the module itself as not found and a third FreeLibrary fails.
  EXPECT_EQ(GetProcAddress(second, "GetModuleFileNameExA"), (FARPROC)NULL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(second));
}

TEST_F(ModulesTest, PsapiMissing) {
  // Simulates a system without psapi. Both the full path and the bare name fail with
  // ERROR_MOD_NOT_FOUND, nothing becomes resident, and kernel32 still loads.
  world::SetPsapiAvailable(false);
  const char* names[] = {kSystemPsapi, "psapi.dll"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), (HMODULE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  }
  EXPECT_EQ(GetModuleHandleA("psapi.dll"), (HMODULE)NULL);
  EXPECT_NE(LoadLibraryA("kernel32.dll"), (HMODULE)NULL);
  // Turning availability back on makes the same path load again, so the switch can be flipped both
  // ways within one world.
  world::SetPsapiAvailable(true);
  EXPECT_NE(LoadLibraryA(kSystemPsapi), (HMODULE)NULL);
}

// Each case fails with ERROR_PROC_NOT_FOUND: a psapi function asked of kernel32, a kernel32
// function asked of psapi, an exact name in the wrong case, an ordinal, and a user32 function the
// model does not hand out through GetProcAddress.
TEST_F(ModulesTest, GetProcAddressOfUnknownExports) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  HMODULE psapi = LoadLibraryA(kSystemPsapi);
  struct {
    HMODULE module;
    const char* name;
  } cases[] = {
      {kernel, "GetModuleFileNameExA"},  // psapi's, not kernel32's
      {psapi, "SetDefaultDllDirectories"},
      {psapi, "getmodulefilenameexa"},   // export names are case-sensitive
      {psapi, MAKEINTRESOURCEA(5)},
      {GetModuleHandleA("user32.dll"), "EnumWindows"},
  };
  for (const auto& test : cases) {
    // An ordinal made by MAKEINTRESOURCEA is a small integer in a pointer, not a string, so it
    // must not be given to SCOPED_TRACE as text.
    SCOPED_TRACE(IS_INTRESOURCE(test.name) ? "ordinal" : test.name);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(test.module, test.name), (FARPROC)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  }
  SetLastError(0);
  // A handle value that no load returned counts as a missing module (ERROR_MOD_NOT_FOUND), not as
  // a missing export.
  EXPECT_EQ(GetProcAddress((HMODULE)(uintptr_t)0x1234, "GetModuleFileNameExA"), (FARPROC)NULL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
}

// By default the model resolves these kernel32 exports. SetKernel32ExportAvailable can remove each
// one to imitate a system that lacks it, and can put it back.
TEST_F(ModulesTest, Kernel32ExportsOlderWindowsLacksAreFoundUntilMadeMissing) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  typedef DWORD(WINAPI * LongPathFunction)(LPCSTR, LPSTR, DWORD);
  LongPathFunction longPath = (LongPathFunction)GetProcAddress(kernel, "GetLongPathNameA");
  ASSERT_NE(longPath, (LongPathFunction)NULL);
  world::PutFile("C:\\Program Files\\Velmora\\Velmora Data.bin", "x");
  char buffer[MAX_PATH];
  // The short 8.3 form of each path component is expanded to the long name of the file PutFile
  // created, including the space inside the file name.
  ASSERT_NE(0u, longPath("C:\\PROGRA~1\\Velmora\\VELMOR~1.BIN", buffer, sizeof buffer));
  EXPECT_STREQ("C:\\Program Files\\Velmora\\Velmora Data.bin", buffer);
  // The pointer returned for MoveFileExA and GetFileInformationByHandle is the same function the
  // test links against, so a dynamic call and a direct call reach one implementation.
  EXPECT_EQ(GetProcAddress(kernel, "MoveFileExA"), (FARPROC)(void (*)(void))MoveFileExA);
  EXPECT_EQ(GetProcAddress(kernel, "GetFileInformationByHandle"), (FARPROC)(void (*)(void))GetFileInformationByHandle);

  for (const char* name : {"GetLongPathNameA", "MoveFileExA", "GetFileInformationByHandle", "SetDefaultDllDirectories"}) {
    SCOPED_TRACE(name);
    world::SetKernel32ExportAvailable(name, false);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(kernel, name), (FARPROC)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    // Each export is restored right after its check, so the next name starts from the default.
    world::SetKernel32ExportAvailable(name, true);
    EXPECT_NE(GetProcAddress(kernel, name), (FARPROC)NULL);
  }
}

// Recorded flags start at 0. A call with 0 is refused with ERROR_INVALID_PARAMETER, and so is 0x1.
// 0x800 is accepted and stored unchanged in DllSearchFlags.
TEST_F(ModulesTest, SetDefaultDllDirectoriesRecordsItsFlags) {
  EXPECT_EQ(world::DllSearchFlags(), 0u);
  SetDllDirectoriesFunction restrict = (SetDllDirectoriesFunction)GetProcAddress(
      GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  ASSERT_NE(restrict, (SetDllDirectoriesFunction)NULL);
  SetLastError(0);
  EXPECT_FALSE(restrict(0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(restrict(0x1));
  // A refused call leaves the recorded flags untouched.
  EXPECT_EQ(world::DllSearchFlags(), 0u);
  EXPECT_TRUE(restrict(0x800));
  EXPECT_EQ(world::DllSearchFlags(), 0x800u);
}

// ---- GetModuleFileNameExA ---------------------------------------------------------------------

class ImageNameTest : public ModulesTest {
 protected:
  // Every ImageNameTest starts with psapi loaded, GetModuleFileNameExA resolved into imageName_,
  // and one program at kImage started with a single default window. Its id is kept in pid_.
  void SetUp() override {
    ModulesTest::SetUp();
    HMODULE psapi = LoadLibraryA(kSystemPsapi);
    ASSERT_NE(psapi, (HMODULE)NULL);
    imageName_ = (ImageNameFunction)GetProcAddress(psapi, "GetModuleFileNameExA");
    ASSERT_NE(imageName_, (ImageNameFunction)NULL);
    world::ProcessSpec programSpec;
    programSpec.image = kImage;
    programSpec.windows.push_back(world::ProcessWindow());
    pid_ = world::StartProcess(programSpec);
  }
  ImageNameFunction imageName_ = NULL;
  DWORD pid_ = 0;
};

TEST_F(ImageNameTest, ReadsTheImagePathOfAProgram) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid_);
  ASSERT_NE(process, (HANDLE)NULL);
  char name[MAX_PATH];
  memset(name, 'x', sizeof name);
  // The return is the path length without the terminator, and the whole path is copied over the
  // 'x' fill.
  EXPECT_EQ(imageName_(process, NULL, name, MAX_PATH), strlen(kImage));
  EXPECT_STREQ(name, kImage);

  // A short buffer gets as much as fits, terminated, and never more.
  char small[12];
  // The 'x' fill makes any byte written past the allowed size visible.
  memset(small, 'x', sizeof small);
  // With a size of 8, the seven characters of "C:\Prog" and a terminator are written, and the
  // return is 7, the count copied rather than the full length.
  EXPECT_EQ(imageName_(process, NULL, small, 8), 7u);
  EXPECT_STREQ(small, "C:\\Prog");
  // small[8] still holding 'x' shows nothing beyond the 8 allowed bytes was touched.
  EXPECT_EQ(small[8], 'x');
  SetLastError(0);
  // A size of zero copies nothing, returns 0 and reports ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(imageName_(process, NULL, small, 0), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  CloseHandle(process);
}

TEST_F(ImageNameTest, FailsWithoutTheRightsOrTheProcess) {
  char name[MAX_PATH] = "untouched";
  HANDLE terminateOnly = OpenProcess(PROCESS_TERMINATE, FALSE, pid_);
  SetLastError(0);
  // A handle opened with PROCESS_TERMINATE alone lacks the query and read rights, so reading the
  // name is refused with ERROR_ACCESS_DENIED.
  EXPECT_EQ(imageName_(terminateOnly, NULL, name, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  SetLastError(0);
  // A value never returned by OpenProcess fails with ERROR_INVALID_HANDLE rather than access
  // denied.
  EXPECT_EQ(imageName_((HANDLE)(uintptr_t)0x4444, NULL, name, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  HANDLE query = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid_);
  // The query handle was opened while the program ran. Once the program is terminated, reading
  // through that handle fails with some error, and the buffer keeps its old contents.
  EXPECT_TRUE(TerminateProcess(terminateOnly, 1223));
  SetLastError(0);
  EXPECT_EQ(imageName_(query, NULL, name, MAX_PATH), 0u);
  EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
  EXPECT_STREQ(name, "untouched");
  CloseHandle(query);
  CloseHandle(terminateOnly);
}

TEST_F(ImageNameTest, OwnProcessReadsAsTheSetupProgram) {
  char own[MAX_PATH] = "";
  // GetModuleFileNameA with NULL gives the test program's own image path, which process 1000 must
  // report too.
  ASSERT_GT(GetModuleFileNameA(NULL, own, MAX_PATH), 0u);
  // The setup's own process (id 1000 on the simulated machine) is reachable like any other,
  // since the guard enumerates the program's own dialogs too.
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, 1000);
  ASSERT_NE(process, (HANDLE)NULL);
  char name[MAX_PATH] = "";
  EXPECT_EQ(imageName_(process, NULL, name, MAX_PATH), strlen(own));
  EXPECT_STREQ(name, own);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  // Process 1000 is still running, so its exit code reads STILL_ACTIVE.
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  CloseHandle(process);
}

}  // namespace
