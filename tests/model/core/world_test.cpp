// The world's lifecycle: a fresh machine, saving, reopening.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/world.h"
#include "platform_helpers.h"
#include "support/world_fixture.h"

namespace {

class Lifecycle : public WorldTest {};

TEST_F(Lifecycle, AFreshMachineHasItsFoldersSettingsAndRegistry) {
  for (const char* folder : {"C:\\Program Files", "C:\\Users\\user\\Documents", "C:\\Users\\user\\Start Menu\\Programs",
                             "C:\\ProgramData\\Start Menu\\Programs", "C:\\Users\\user\\Desktop",
                             "C:\\Users\\Public\\Desktop", "C:\\Windows\\System32", "C:\\Users\\user\\Downloads", "D:\\"})
    EXPECT_TRUE(world::FolderExists(folder)) << folder;
  // The default version word; Create and SetWindows95Family(false) both bring it back.
  EXPECT_EQ(0x0A280105u, GetVersion());
  char buffer[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, buffer);
  // The current directory starts in Downloads, so relative paths resolve there.
  EXPECT_STREQ("C:\\Users\\user\\Downloads", buffer);
  GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  EXPECT_STREQ("C:\\Users\\user\\Downloads\\VelmoraSetup.exe", buffer);
  world::RegistryValue programFiles =
      world::ReadValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  EXPECT_EQ((DWORD)REG_SZ, programFiles.type);
  // The 17 bytes include the terminating zero.
  EXPECT_EQ(std::string("C:\\Program Files\0", 17), programFiles.data);
  // The vendor key the program writes is absent on a fresh machine.
  EXPECT_FALSE(world::KeyExists(HKEY_CURRENT_USER, "Software\\Brisbeck"));
}

TEST_F(Lifecycle, CreateEmptiesTheFolderAndResetsEveryPiece) {
  ASSERT_TRUE(WriteToNewFile("C:\\left-over.txt"));
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Old", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
  world::SetAdministrator(false);
  // Each of these changes must be undone by the Create below.
  world::SetWindows95Family(true);
  // Static so the captureless lambda can reach it; reset because the static outlives a single run
  // of the test.
  static int hookCalls;
  hookCalls = 0;
  world::internal::RegisterResetHook([] { hookCalls++; });
  { std::ofstream(root_ + "/stray-file") << "x"; }

  world::Create(root_);
  // Create runs the registered reset hook exactly once.
  EXPECT_EQ(1, hookCalls);
  EXPECT_FALSE(world::FileExists("C:\\left-over.txt"));
  struct stat info;
  // Create empties the root folder, so a file put there straight on Linux is gone.
  EXPECT_NE(0, stat((root_ + "/stray-file").c_str(), &info));
  EXPECT_FALSE(world::KeyExists(HKEY_CURRENT_USER, "Software\\Old"));
  // The version is back from the 95 family.
  EXPECT_EQ(0x0A280105u, GetVersion());
  // Writing under HKEY_LOCAL_MACHINE works again, so administrator rights are restored.
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
}

TEST_F(Lifecycle, ASecondRunSeesRegistryAttributesAndCreationTimesOfTheFirst) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brisbeck\\Velmora", 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &key, nullptr));
  // The 11 bytes are ten characters and the terminating zero.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "InstallPath", 0, REG_SZ, (const BYTE*)"C:\\V\xE9lmora", 11));
  RegCloseKey(key);
  HANDLE file = CreateFileA("C:\\kept.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  FILETIME creation = {0x12345678, 0x01C00000};
  ASSERT_TRUE(SetFileTime(file, &creation, nullptr, nullptr));
  CloseHandle(file);
  world::SetAdministrator(false);
  world::DenyFolder("C:\\Program Files");
  world::SetSpecialFolder(CSIDL_PERSONAL, "");
  // Save captures the value, the read-only file with its creation time, the denied folder, the
  // non-administrator and the missing Documents folder.
  world::Save();

  // Another machine in between, so nothing survives in memory.
  world::Create(root_ + "-other");
  // Open reads back what Save wrote; each check below matches one saved change.
  world::Open(root_);
  world::RegistryValue value = world::ReadValue(HKEY_LOCAL_MACHINE, "software\\brisbeck\\velmora", "installpath");
  EXPECT_EQ(std::string("C:\\V\xE9lmora", 11), value.data);
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesA("C:\\kept.txt") & FILE_ATTRIBUTE_READONLY);
  // The kept read-only attribute still blocks deletion.
  EXPECT_FALSE(DeleteFileA("C:\\kept.txt"));
  EXPECT_EQ(creation.dwLowDateTime, world::Times("C:\\kept.txt").creation.dwLowDateTime);
  EXPECT_EQ(creation.dwHighDateTime, world::Times("C:\\kept.txt").creation.dwHighDateTime);
  // The denied folder is still denied after reopening.
  EXPECT_FALSE(CreateDirectoryA("C:\\Program Files\\Velmora", nullptr));
  EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
  // The user is still not an administrator.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr,
                                                 &key, nullptr));
  LPITEMIDLIST list = nullptr;
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &list)));
  world::Create(root_ + "-other");  // leaves nothing of the first root open
}

TEST_F(Lifecycle, TheVersionFollowsTheWindowsFamily) {
  world::SetWindows95Family(true);
  EXPECT_EQ(0xC0000A04u, GetVersion());
  // In the 95 family the top bit of the version word is set.
  EXPECT_TRUE(GetVersion() & 0x80000000u);
  world::SetWindows95Family(false);
  EXPECT_EQ(0x0A280105u, GetVersion());
  world::SetVersion(0x23F00206);  // Windows 8, build 9200
  EXPECT_EQ(0x23F00206u, GetVersion());
}

// A second Create in the same folder takes it back to a fresh machine without emptying it;
// whatever the run before did there, nothing of it is left.
struct LeftOver {
  // Suffix for the test name, passed through the name generator of INSTANTIATE_TEST_SUITE_P.
  const char* name;
  // Changes the world after the fresh snapshots are taken; the root folder is passed for changes
  // made straight on Linux.
  std::function<void(const std::string& root)> change;
};

class FreshAgain : public WorldTest, public ::testing::WithParamInterface<LeftOver> {};

TEST_P(FreshAgain, ASecondCreateInTheSameFolderLeavesNothingOver) {
  const std::vector<std::string> freshC = world::ListTree("C:\\"), freshD = world::ListTree("D:\\");
  // Kept because one change sets C:\Windows read-only.
  const DWORD windowsAttributes = world::Attributes("C:\\Windows");
  // Runs the change for this parameter.
  GetParam().change(root_);
  world::Create(root_);
  EXPECT_EQ(freshC, world::ListTree("C:\\"));
  EXPECT_EQ(freshD, world::ListTree("D:\\"));
  EXPECT_EQ(windowsAttributes, world::Attributes("C:\\Windows"));
  struct stat info;
  // A share added by a change creates root_/unc, which must be gone after Create.
  EXPECT_NE(0, stat((root_ + "/unc").c_str(), &info));
  EXPECT_NE(0, stat((root_ + "/stray").c_str(), &info));
  // The folder look-up is right about what is there now.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\Program Files\\Velmora\\a.txt"));
  EXPECT_TRUE(WriteToNewFile("C:\\Program Files\\b.txt"));
  // Writes work again afterwards and are found without regard to case.
  EXPECT_TRUE(world::FileExists("C:\\PROGRAM FILES\\B.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FreshAgain,
    ::testing::Values(
        LeftOver{"FilesAndFoldersTheProgramMade",
                 [](const std::string&) {
                   ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Velmora", nullptr));
                   ASSERT_TRUE(WriteToNewFile("C:\\Program Files\\Velmora\\a.txt"));
                   ASSERT_TRUE(WriteToNewFile("D:\\d.txt"));
                   // Changes an attribute of a fresh folder, which Create must restore.
                   ASSERT_TRUE(SetFileAttributesA("C:\\Windows", FILE_ATTRIBUTE_READONLY));
                 }},
        LeftOver{"WhatATestPutThere",
                 [](const std::string& root) {
                   world::PutFile("C:\\Users\\user\\Desktop\\Velmora.lnk", "link");
                   world::AddShare("server", "share");
                   // A drive added here must not show up after the next Create.
                   world::AddDrive('E');
                   std::ofstream(root + "/stray") << "x";
                 }},
        LeftOver{"AFreshFolderRemoved",
                 [](const std::string&) {
                   ASSERT_TRUE(RemoveDirectoryA("C:\\Users\\Public\\Desktop"));
                   // A file now sits where the fresh folder was.
                   ASSERT_TRUE(WriteToNewFile("C:\\Users\\Public\\Desktop"));
                 }},
        LeftOver{"AFreshFolderRemovedOnLinux",
                 [](const std::string& root) {
                   std::filesystem::remove_all(root + "/c/Windows");
                   // The same swap of folder for file, made on Linux without the layer seeing it.
                   std::ofstream(root + "/c/Windows") << "not a folder";
                 }}),
    [](const ::testing::TestParamInfo<LeftOver>& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, KeptFilesComeBackAsTheyWereKept) {
  world::AddShare("server", "share");
  world::PutFile("C:\\Windows\\keep.dll", "kept", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Program Files\\Other\\keep.exe", "kept too");
  world::PutFile("\\\\server\\share\\keep.txt", "shared");
  // KeepAsFresh makes the current state the one each later Create returns to, share contents
  // included.
  world::KeepAsFresh();
  const std::vector<std::string> kept = world::ListTree("C:\\");

  for (int run = 0; run < 3; ++run) {
    // The read-only attribute must be cleared before the write can open the file.
    ASSERT_TRUE(SetFileAttributesA("C:\\Windows\\keep.dll", FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(WriteToNewFile("C:\\Windows\\keep.dll", "KEPT"));  // same size, new bytes
    ASSERT_TRUE(DeleteFileA("C:\\Program Files\\Other\\keep.exe"));
    ASSERT_TRUE(WriteToNewFile("C:\\Program Files\\Other\\new.txt"));
    // A file added on the share must be gone after Create.
    ASSERT_TRUE(WriteToNewFile("\\\\server\\share\\new.txt"));
    // Three rounds show that a restore still works after an earlier restore.
    world::Create(root_);
    EXPECT_EQ(kept, world::ListTree("C:\\")) << "run " << run;
    EXPECT_EQ("kept", world::FileBytes("C:\\Windows\\keep.dll"));
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, world::Attributes("C:\\Windows\\keep.dll"));
    EXPECT_EQ("kept too", world::FileBytes("C:\\Program Files\\Other\\keep.exe"));
    EXPECT_EQ("shared", world::FileBytes("\\\\server\\share\\keep.txt"));
    EXPECT_FALSE(world::FileExists("\\\\server\\share\\new.txt"));
  }
}

// Kept files changed behind the layer's back, straight on Linux, come back too: written
// over with bytes of the same size, replaced by a rename, removed, turned into a folder.
TEST_F(Lifecycle, KeptFilesChangedOnLinuxComeBack) {
  world::PutFile("C:\\Windows\\a.dll", "aaaa");
  world::PutFile("C:\\Windows\\b.dll", "bbbb");
  world::PutFile("C:\\Windows\\c.dll", "cccc");
  world::PutFile("C:\\Windows\\d.dll", "dddd");
  // The four files are kept, then each is changed on Linux in a different way.
  world::KeepAsFresh();
  const std::string windows = root_ + "/c/Windows";
  for (int run = 0; run < 2; ++run) {
    // in|out opens without truncating, so AAAA overwrites the four bytes in place.
    std::ofstream(windows + "/a.dll", std::ios::binary | std::ios::in | std::ios::out) << "AAAA";
    std::ofstream(windows + "/new.tmp") << "bbbb!";
    // The rename puts a new file in place of b.dll instead of changing the old one.
    std::filesystem::rename(windows + "/new.tmp", windows + "/b.dll");
    std::filesystem::remove(windows + "/c.dll");
    std::filesystem::remove(windows + "/d.dll");
    // A folder now stands where d.dll was.
    std::filesystem::create_directory(windows + "/d.dll");
    world::Create(root_);
    // After Create each file has its kept bytes again, in both rounds.
    EXPECT_EQ("aaaa", world::FileBytes("C:\\Windows\\a.dll")) << "run " << run;
    EXPECT_EQ("bbbb", world::FileBytes("C:\\Windows\\b.dll")) << "run " << run;
    EXPECT_EQ("cccc", world::FileBytes("C:\\Windows\\c.dll")) << "run " << run;
    EXPECT_EQ("dddd", world::FileBytes("C:\\Windows\\d.dll")) << "run " << run;
  }
}

TEST_F(Lifecycle, TestsRemoveWhatTheyMade) {
  // A read-only file inside a folder, for the folder removal below.
  world::PutFile("C:\\Apps\\Velmora\\a.txt", "a", FILE_ATTRIBUTE_READONLY);
  world::PutFile("C:\\Apps\\b.txt", "b");
  world::WriteValue(HKEY_CURRENT_USER, "Software\\Test", "Value", REG_SZ, std::string("v\0", 2));

  EXPECT_FALSE(world::RemoveFile("C:\\Apps\\Velmora"));   // a folder, not a file
  EXPECT_FALSE(world::RemoveFolder("C:\\Apps\\b.txt"));   // a file, not a folder
  EXPECT_FALSE(world::RemoveFolder("C:\\"));               // never a drive
  // Removal matches names without regard to case.
  EXPECT_TRUE(world::RemoveFile("c:\\apps\\B.TXT"));
  EXPECT_FALSE(world::FileExists("C:\\Apps\\b.txt"));
  // Removing a file that is already gone reports false.
  EXPECT_FALSE(world::RemoveFile("C:\\Apps\\b.txt"));
  // Removes the folder together with its read-only file.
  EXPECT_TRUE(world::RemoveFolder("C:\\Apps"));
  EXPECT_FALSE(world::FolderExists("C:\\Apps"));
  // What was kept of the removed file is gone with it: a new one is not read-only.
  world::PutFile("C:\\Apps\\Velmora\\a.txt", "new");
  EXPECT_EQ((DWORD)FILE_ATTRIBUTE_NORMAL, world::Attributes("C:\\Apps\\Velmora\\a.txt"));

  // Value names match without regard to case.
  EXPECT_TRUE(world::RemoveValue(HKEY_CURRENT_USER, "Software\\Test", "VALUE"));
  EXPECT_FALSE(world::ReadValue(HKEY_CURRENT_USER, "Software\\Test", "Value").present);
  EXPECT_FALSE(world::RemoveValue(HKEY_CURRENT_USER, "Software\\Test", "Value"));
  // A value under a missing key is reported as not removed.
  EXPECT_FALSE(world::RemoveValue(HKEY_CURRENT_USER, "Software\\Missing", "Value"));
}

TEST_F(Lifecycle, CreateRefusesToEmptyTheFileSystemRoot) {
  // EXPECT_DEATH matches "refusing" against what the dying process writes to stderr; both the file
  // system root and an empty path are refused.
  EXPECT_DEATH(world::Create("/"), "refusing");
  EXPECT_DEATH(world::Create(""), "refusing");
}

}  // namespace
