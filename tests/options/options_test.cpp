// Command-line options and the initial install folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/common.h"
#include "setup/options.h"
#include "support/world_fixture.h"
#include "system/registry.h"

namespace {

// A mutable argument vector like the C run-time's, ending with a null entry.
struct Arguments {
  explicit Arguments(std::vector<std::string> words) : storage(std::move(words)) {
    for (std::string& word : storage) pointers.push_back(&word[0]);
    pointers.push_back(nullptr);
  }
  char** argv() { return pointers.data(); }
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

std::string Text(const char* value) { return value == nullptr ? "<none>" : value; }

class OptionsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    FreshRun();
  }
  // A run as the entry starts it, before its options are parsed.
  void FreshRun() { InitRunState(&run, GetModuleHandleA(NULL)); }
  // Parses a fresh command line and returns the initial folder. The arguments are kept
  // until the next call, since the option fields point into them.
  std::string DefaultFolderFor(std::vector<std::string> words) {
    FreshRun();
    kept_.reset(new Arguments(std::move(words)));
    ParseOptions(&run.options, kept_->argv());
    char folder[PATH_CAPACITY];
    memset(folder, 'X', sizeof folder);
    result_ = ResolveDefaultFolder(&run.options, folder);
    return folder;
  }
  ResultCode result_ = 0;
  std::unique_ptr<Arguments> kept_;
  RunState run;
};

TEST_F(OptionsTest, CommandLinesSetTheRunState) {
  struct Case {
    std::vector<std::string> words;
    std::string folder;  // "<none>" when absent
    int forced;
    std::string saveAs;
    int unattended, silent, hidden, noDesktop, allUsers;
  } cases[] = {
      {{"setup.exe"}, "<none>", 0, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "/path", "D:\\X"}, "D:\\X", 1, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "-PATH", "D:\\X"}, "D:\\X", 1, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "/PathDefault", "D:\\Y"}, "D:\\Y", 0, "<none>", 0, 0, 0, 0, 1},
      // The last folder option gives the folder; /Path anywhere forces it.
      {{"setup.exe", "/Path", "D:\\X", "/PathDefault", "D:\\Y"}, "D:\\Y", 1, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "/Path", "D:\\X", "/PathDefault"}, "<none>", 1, "<none>", 0, 0, 0, 0, 1},
      // A value is taken whatever it looks like.
      {{"setup.exe", "/Path", "/U"}, "/U", 1, "<none>", 0, 0, 0, 0, 1},
      // A value-taking option at the end stops parsing and keeps what came before.
      {{"setup.exe", "/U", "/ND", "/PathSaveAs"}, "<none>", 0, "<none>", 1, 0, 0, 1, 1},
      {{"setup.exe", "/Path"}, "<none>", 0, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "/PathSaveAs", "E:\\Docs", "/u"}, "<none>", 0, "E:\\Docs", 1, 0, 0, 0, 1},
      {{"setup.exe", "/USilent"}, "<none>", 0, "<none>", 1, 1, 0, 0, 1},
      {{"setup.exe", "/Hidden"}, "<none>", 0, "<none>", 1, 1, 1, 0, 1},
      {{"setup.exe", "-cu", "/nd"}, "<none>", 0, "<none>", 0, 0, 0, 1, 0},
      // Words without a leading - or /, unknown options and near misses are skipped.
      {{"setup.exe", "U", "/Unattended", "/", "-", "\\U", "/US"}, "<none>", 0, "<none>", 0, 0, 0, 0, 1},
      {{"/U"}, "<none>", 0, "<none>", 1, 0, 0, 0, 1},  // element 0 counts too
      // The form many installers take: the value joined to its option by "=".
      {{"setup.exe", "/Path=C:\\Apps"}, "C:\\Apps", 1, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "-path=D:\\Velmora", "/U"}, "D:\\Velmora", 1, "<none>", 1, 0, 0, 0, 1},
      {{"setup.exe", "/PathDefault=E:\\x=y"}, "E:\\x=y", 0, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "/PathSaveAs=C:\\Trees", "/Path", "C:\\P"}, "C:\\P", 1, "C:\\Trees", 0, 0, 0, 0, 1},
      {{"setup.exe", "/Path="}, "", 1, "<none>", 0, 0, 0, 0, 1},
      {{"setup.exe", "/U=1", "/Pathx=C:\\no"}, "<none>", 0, "<none>", 0, 0, 0, 0, 1},
  };
  for (Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    SCOPED_TRACE(line);
    FreshRun();
    Arguments arguments(c.words);
    ParseOptions(&run.options, arguments.argv());
    EXPECT_EQ(c.folder, Text(run.options.folderOption));
    EXPECT_EQ(c.forced, run.options.pathForced);
    EXPECT_EQ(c.saveAs, Text(run.options.saveAsPath));
    EXPECT_EQ(c.unattended, run.options.unattended);
    EXPECT_EQ(c.silent, run.options.silent);
    EXPECT_EQ(c.hidden, run.options.hidden);
    EXPECT_EQ(c.noDesktop, run.options.noDesktop);
    EXPECT_EQ(c.allUsers, run.options.allUsers);
  }
}

TEST_F(OptionsTest, OptionFieldsPointIntoTheArguments) {
  Arguments arguments({"setup.exe", "/Path", "D:\\X", "/PathSaveAs", "E:\\Y"});
  ParseOptions(&run.options, arguments.argv());
  EXPECT_EQ(arguments.pointers[2], run.options.folderOption);
  EXPECT_EQ(arguments.pointers[4], run.options.saveAsPath);
}

TEST_F(OptionsTest, NoArgumentsAtAllChangeNothing) {
  ParseOptions(&run.options, nullptr);
  char* empty[] = {nullptr};
  ParseOptions(&run.options, empty);
  EXPECT_EQ(nullptr, run.options.folderOption);
  EXPECT_EQ(0, run.options.unattended);
}

void StoreInstallPath(const std::string& folder) {
  world::WriteValue(HKEY_LOCAL_MACHINE, VENDOR_KEY, "InstallPath", REG_SZ, folder + '\0');
}

TEST_F(OptionsTest, ForcedPathWinsOverTheStoredFolder) {
  StoreInstallPath("E:\\Y");
  EXPECT_EQ("D:\\X", DefaultFolderFor({"setup.exe", "/Path", "D:\\X"}));
  EXPECT_EQ("D:\\X", DefaultFolderFor({"setup.exe", "/PathDefault", "D:\\X", "/Path", "D:\\X"}));
}

TEST_F(OptionsTest, StoredFolderWinsOverPathDefault) {
  EXPECT_EQ("D:\\X", DefaultFolderFor({"setup.exe", "/PathDefault", "D:\\X"}));
  StoreInstallPath("E:\\Y");
  EXPECT_EQ("E:\\Y", DefaultFolderFor({"setup.exe", "/PathDefault", "D:\\X"}));
  // A forced path without its folder falls back to the stored one.
  EXPECT_EQ("E:\\Y", DefaultFolderFor({"setup.exe", "/Path", "D:\\X", "/PathDefault"}));
}

TEST_F(OptionsTest, ProgramFilesChainWhenNothingIsGivenOrStored) {
  struct Case {
    const char* label;
    std::string shellFolder;  // "" = missing
    std::string registryValue;  // "" = absent
    std::string expected;
  } cases[] = {
      {"shell folder", "D:\\Programme", "E:\\Other", "D:\\Programme\\Velmora"},
      {"shell folder with a trailing backslash", "D:\\", "", "D:\\Velmora"},
      {"registry value", "", "E:\\Apps", "E:\\Apps\\Velmora"},
      {"neither", "", "", "C:\\Program Files\\Velmora"},
      {"shell folder too long for the name", "D:\\" + std::string(253, 'p'), "E:\\Apps",
       "E:\\Apps\\Velmora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    world::SetSpecialFolder(CSIDL_PROGRAM_FILES, c.shellFolder);
    if (!c.shellFolder.empty()) world::MakeFolder(c.shellFolder);
    if (!c.registryValue.empty())
      world::WriteValue(HKEY_LOCAL_MACHINE, WINDOWS_VERSION_KEY, "ProgramFilesDir", REG_SZ,
                        c.registryValue + '\0');
    else
      world::WriteValue(HKEY_LOCAL_MACHINE, WINDOWS_VERSION_KEY, "ProgramFilesDir", REG_SZ, std::string(1, '\0'));
    EXPECT_EQ(c.expected, DefaultFolderFor({"setup.exe"}));
  }
}

// A folder no Windows path can hold is refused, never cut: a cut folder is another folder.
TEST_F(OptionsTest, FolderOptionsLongerThanAPathAreRefusedNotCut) {
  const std::string longFolder = "D:\\" + std::string(400, 'l');
  for (const char* option : {"/Path", "/PathDefault", "/Path=", "/PathDefault="}) {
    SCOPED_TRACE(option);
    std::string text(option);
    std::vector<std::string> words = {"setup.exe"};
    if (text.back() == '=') words.push_back(text + longFolder);
    else words.insert(words.end(), {text, longFolder});
    EXPECT_EQ("", DefaultFolderFor(words));
    EXPECT_EQ((ResultCode)ERROR_FILENAME_EXCED_RANGE, result_);
    EXPECT_EQ(longFolder, run.options.folderOption) << "the option itself stays whole";
  }
  const std::string longest = "D:\\" + std::string(256, 'l');
  EXPECT_EQ(longest, DefaultFolderFor({"setup.exe", "/Path", longest}));
  EXPECT_EQ(0u, result_);
}

// Words as the setup splits its command line: quotes group and are dropped, backslashes are
// kept, so a quoted folder ending in a backslash keeps it and the options after it are read.
TEST(SplitCommandLine, QuotesGroupAndBackslashesStay) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"setup.exe /USilent", {"setup.exe", "/USilent"}},
      {"\"C:\\Down loads\\setup.exe\"  /Path \"C:\\Apps\\Velmora\\\" /Hidden",
       {"C:\\Down loads\\setup.exe", "/Path", "C:\\Apps\\Velmora\\", "/Hidden"}},
      {"s /Path=\"C:\\Program Files\\Velmora\\\" /ND", {"s", "/Path=C:\\Program Files\\Velmora\\", "/ND"}},
      {"s /Path \"\" /U", {"s", "/Path", "", "/U"}},
      {"s\t/U\t", {"s", "/U"}},
      {"  ", {}},
      {"", {}},
      {"s \"unclosed quote /U", {"s", "unclosed quote /U"}},
      {"s \\\\server\\share\\", {"s", "\\\\server\\share\\"}},
      {"s /Path \"C:\\Apps\\\\\" /U", {"s", "/Path", "C:\\Apps\\", "/U"}},
      {"s /Path \"\\\\server\\share\\\\\" /U", {"s", "/Path", "\\\\server\\share\\", "/U"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char** words = SplitCommandLine(c.line);
    ASSERT_NE(words, nullptr);
    std::vector<std::string> got;
    for (int i = 0; words[i] != nullptr; i++) got.push_back(words[i]);
    FreeBuffer(words);
    EXPECT_EQ(c.words, got);
  }
}

TEST_F(OptionsTest, AnEmptyForcedPathGivesAnEmptyFolder) {
  StoreInstallPath("E:\\Y");
  EXPECT_EQ("", DefaultFolderFor({"setup.exe", "/Path", ""}));
}

}  // namespace
