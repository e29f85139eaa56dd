// The setup program as a user drives it: clicks, typing, answers, the folder picker, and
// the options of unattended runs. Asserts on files, registry values, the transcript and the
// exit code.
#include <gtest/gtest.h>

#include "resources/resource.h"
#include "whole_program/setup_run.h"

namespace {

// The completion message when the desktop box stays checked; the case without it (next line) is
// what an unchecked box leads to.
const char kCompletionWithDesktop[] = "A shortcut to the Start menu and to your desktop has been created.";
const char kCompletionWithoutDesktop[] = "A shortcut to the Start menu has been created.";
// Offered after the first folder is refused; answering Yes moves the install to DocumentsFolder().
const char kDocumentsQuestion[] = "Would you like to try installing Velmora into the folder 'My Documents' instead?";

// Started commands are recorded with the program path in double quotes, so expectations wrap the
// path the same way.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Builds the four bytes a REG_DWORD holds, lowest byte first, by cutting each shift to its low
// eight bits: Dword(9) gives "\x09\0\0\0" and Dword(1) gives "\x01\0\0\0".
std::string Dword(DWORD value) {
  return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

// The values deployment tools read from the uninstall entry, with their types.
void ExpectUninstallEntry(const std::string& folder, DWORD kib) {
  // Each REG_SZ expectation carries its terminating NUL, because the world returns the stored
  // bytes and the program writes strings with it.
  struct Expected {
    const char* name;
    DWORD type;
    std::string data;
  } values[] = {
      {"UninstallString", REG_SZ, folder + "\\Uninstall.exe" + '\0'},
      {"DisplayName", REG_SZ, std::string("Velmora 2.5.4.1") + '\0'},
      {"DisplayVersion", REG_SZ, std::string("2.5.4.1") + '\0'},
      {"InstallLocation", REG_SZ, folder + '\0'},
      {"EstimatedSize", REG_DWORD, Dword(kib)},
      {"NoModify", REG_DWORD, Dword(1)},
      {"NoRepair", REG_DWORD, Dword(1)},
  };
  // Each value is checked for presence, type and bytes separately, and every failure is tagged
  // with the value's name, so one missing value does not hide the others.
  for (const Expected& v : values) {
    world::RegistryValue value = world::ReadValue(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, v.name);
    EXPECT_TRUE(value.present) << v.name;
    EXPECT_EQ(v.type, value.type) << v.name;
    EXPECT_EQ(v.data, value.data) << v.name;
  }
}

// ---- accepting and installing ----------------------------------------------------------

struct CompletionCase {
  // Used as the test-name suffix by the instantiation's name generator.
  const char* name;
  bool desktop;
  // The exact sentence the completion box must show once.
  const char* completion;
};

// Each case runs the whole install once: one with the desktop box left checked, one with it
// cleared.
class AcceptAndInstall : public SetupRun, public ::testing::WithParamInterface<CompletionCase> {};

// Clicks are queued before Run and consumed in order by the world as the program's windows ask for
// input.
TEST_P(AcceptAndInstall, InstallsFilesLogRegistryLinksAndTellsTheUser) {
  const CompletionCase& c = GetParam();
  world::Click(IDC_ACCEPT);
  // The desktop box starts checked, so one click clears it.
  if (!c.desktop) world::Click(IDC_DESKTOP_SHORTCUT);
  world::Click(IDC_LAUNCH);  // starts checked; unchecked the user gets the completion message
  world::Click(IDOK);
  world::Answer("Installation Complete!", IDOK);

  // ExpectUninstallEntry and the log checks below read the state this run leaves behind.
  EXPECT_EQ(0, Run()) << TranscriptText();
  const std::string folder = DefaultFolder();
  EXPECT_EQ(1, Saw(c.completion)) << TranscriptText();
  // Only the completion box is shown; any other box would mean a warning or an error on the way.
  EXPECT_EQ(1, MessageBoxes());
  EXPECT_GE(Saw("Installing Help\\Guide.txt..."), 1);
  EXPECT_GE(Saw("Creating shortcut..."), 1);

  EXPECT_EQ("MZ product", world::FileBytes(folder + "\\Velmora.exe"));
  EXPECT_EQ("How to draw a tree.", world::FileBytes(folder + "\\Help\\Guide.txt"));
  // Installed files are left read-only.
  EXPECT_TRUE(world::Attributes(folder + "\\Velmora.exe") & FILE_ATTRIBUTE_READONLY);

  // The log names the folder first, then each file in package order, with a subfolder's line just
  // before its first file and the shortcuts last.
  std::vector<std::string> expected = {"d" + folder,
                                       "f" + folder + "\\Velmora.exe",
                                       "f" + folder + "\\Uninstall.exe",
                                       "d" + folder + "\\Help",
                                       "f" + folder + "\\Help\\Guide.txt",
                                       "f" + Link(CSIDL_COMMON_PROGRAMS)};
  // The desktop link is logged only when it was created.
  if (c.desktop) expected.push_back("f" + Link(CSIDL_COMMON_DESKTOPDIRECTORY));
  EXPECT_EQ(expected, LogLines(folder));

  world::ShellLinkInfo programs = world::ReadShellLink(Link(CSIDL_COMMON_PROGRAMS));
  ASSERT_TRUE(programs.valid);
  EXPECT_EQ(folder + "\\Velmora.exe", programs.target);
  EXPECT_EQ(folder, programs.workingFolder);
  EXPECT_EQ(c.desktop, world::FileExists(Link(CSIDL_COMMON_DESKTOPDIRECTORY)));
  // With all-users folders writable, no link goes to the current user's Programs folder.
  EXPECT_FALSE(world::FileExists(Link(CSIDL_PROGRAMS)));
  // Every shell-link object the program created has been released by the end of the run.
  EXPECT_EQ(0, world::ShellLinkObjectsAlive());

  EXPECT_EQ(folder, VendorString("InstallPath"));
  EXPECT_EQ("Y", VendorString("UserAcceptedAgreement"));
  world::RegistryValue flags = world::ReadValue(HKEY_CURRENT_USER, SETTINGS_KEY, "LicenseAgreement");
  EXPECT_EQ(REG_DWORD, flags.type);
  // The stored flags are the DWORD 3, the same bytes Dword(3) would give.
  EXPECT_EQ(std::string("\x03\0\0\0", 4), flags.data);
  EXPECT_EQ(folder + "\\Uninstall.exe" + '\0',
            world::ReadValue(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString").data);
  // "MZ product" (10) + "MZ uninstaller" (14) + "How to draw a tree." (19) = 43 bytes, which
  // rounds up to 1 KiB.
  ExpectUninstallEntry(folder, 1);  // 43 bytes of files
  EXPECT_EQ(std::string("Velmora.Document") + '\0',
            world::ReadValue(HKEY_LOCAL_MACHINE, ASSOCIATION_KEY, "").data);
  // The product runs once, told that it was just installed.
  EXPECT_EQ(std::vector<std::string>{Quoted(folder + "\\Velmora.exe") + " /install"},
            world::StartedCommands());
}

INSTANTIATE_TEST_SUITE_P(DesktopBox, AcceptAndInstall,
                         ::testing::Values(CompletionCase{"Checked", true, kCompletionWithDesktop},
                                           CompletionCase{"Unchecked", false, kCompletionWithoutDesktop}),
                         [](const ::testing::TestParamInfo<CompletionCase>& info) {
                           return std::string(info.param.name);
                         });

// Unlike the test above, the launch box is left as it starts: the product is started without
// "/install" and no completion box appears.
TEST_F(SetupRun, LaunchBoxCheckedStartsTheProductWithoutArgumentsAndSaysNothing) {
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  EXPECT_EQ(0, Run()) << TranscriptText();
  EXPECT_EQ(0, MessageBoxes()) << TranscriptText();
  EXPECT_EQ(std::vector<std::string>{Quoted(DefaultFolder() + "\\Velmora.exe")},
            world::StartedCommands());
}

// ---- leaving without installing ------------------------------------------------------------

struct CancelCase {
  const char* name;
  // The user's gesture, queued before the run starts.
  void (*act)();
};

class CancelGestures : public SetupRun, public ::testing::WithParamInterface<CancelCase> {};

// ERROR_CANCELLED is 1223; each gesture must leave no folder and store neither the path nor the
// agreement choice.
TEST_P(CancelGestures, EndWith1223AndTouchNothing) {
  GetParam().act();
  EXPECT_EQ((int)ERROR_CANCELLED, Run()) << TranscriptText();
  EXPECT_FALSE(world::FolderExists(DefaultFolder()));
  EXPECT_EQ("<absent>", VendorString("InstallPath"));
  EXPECT_EQ("<absent>", VendorString("UserAcceptedAgreement"));
}

INSTANTIATE_TEST_SUITE_P(Gestures, CancelGestures,
                         ::testing::Values(CancelCase{"CancelButton", [] { world::Click(IDCANCEL); }},
                                           CancelCase{"Escape", [] { world::PressKey(VK_ESCAPE); }},
                                           CancelCase{"CloseBox", [] { world::CloseWindow(); }}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                           return std::string(info.param.name);
                         });

// One way the main window can come up, or be brought, with Install disabled.
struct DisabledCase {
  const char* name;
  std::vector<std::string> options;
  // Written as UserAcceptedAgreement before the run.
  const char* storedChoice;  // NULL: nothing stored
  std::vector<int> clicks;   // before Install is tried
  const char* typed;         // typed into the folder box before Install; NULL: nothing
};

class InstallDisabled : public SetupRun, public ::testing::WithParamInterface<DisabledCase> {};

// The world refuses a click on a disabled control and ends the run there: that refusal is
// what shows the Install button disabled.
TEST_P(InstallDisabled, InstallCannotBePressed) {
  const DisabledCase& c = GetParam();
  if (c.storedChoice) StoreVendorString("UserAcceptedAgreement", c.storedChoice);
  std::string stall;
  // Here the stall is the expected outcome, so it is captured for the checks below instead of
  // failing the test.
  world::SetStallHandler([&stall](const std::string& what) { stall = what; });
  for (int id : c.clicks) world::Click(id);
  if (c.typed) world::Type(IDC_FOLDER, c.typed);
  world::Click(IDOK);
  // The return value is not checked: the world ends the run at the refused click.
  Run(c.options);
  // IDOK is control 1 and the main window is 115, so this is the refusal of the Install click.
  EXPECT_NE(std::string::npos, stall.find("clicks 1 but control 1 of window 115")) << stall;
  EXPECT_NE(std::string::npos, stall.find("is disabled")) << stall;
  // Window 103 is the one each install attempt shows; it never appearing means no install began.
  EXPECT_EQ(0, Saw("window 103 shown")) << TranscriptText();
  EXPECT_EQ("<absent>", VendorString("InstallPath"));
}

INSTANTIATE_TEST_SUITE_P(
    WindowStart, InstallDisabled,
    ::testing::Values(DisabledCase{"NothingStored", {}, NULL, {}, NULL},
                      DisabledCase{"StoredNo", {}, "N", {}, NULL},
                      DisabledCase{"StoredLongerValue", {}, "YES", {}, NULL},
                      DisabledCase{"DoNotAcceptChosen", {}, NULL, {IDC_DECLINE}, NULL},
                      DisabledCase{"AcceptedThenDeclined", {}, NULL, {IDC_ACCEPT, IDC_DECLINE}, NULL},
                      DisabledCase{"FolderCleared", {}, NULL, {IDC_ACCEPT}, ""},
                      DisabledCase{"EmptyPathDespiteStoredYes", {"/Path", ""}, "Y", {}, NULL}),
    [](const ::testing::TestParamInfo<DisabledCase>& info) { return std::string(info.param.name); });

// No accept click is queued: the stored "Y" alone enables Install, and the run keeps it stored.
TEST_F(SetupRun, StoredYesStartsAcceptedWithInstallEnabled) {
  StoreVendorString("UserAcceptedAgreement", "Y");
  world::Click(IDOK);
  EXPECT_EQ(0, Run()) << TranscriptText();
  EXPECT_TRUE(world::FileExists(DefaultFolder() + "\\Velmora.exe"));
  EXPECT_EQ("Y", VendorString("UserAcceptedAgreement"));
}

TEST_F(SetupRun, RetypingAClearedFolderEnablesInstall) {
  world::Click(IDC_ACCEPT);
  // Clearing the box disables Install; typing a folder again enables it, so the one Install click
  // starts exactly one attempt.
  world::Type(IDC_FOLDER, "");
  world::Type(IDC_FOLDER, "D:\\Apps");
  world::Click(IDOK);
  EXPECT_EQ(0, Run()) << TranscriptText();
  EXPECT_EQ(1, Saw("window 103 shown")) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes("D:\\Apps\\Velmora.exe"));
  EXPECT_EQ("D:\\Apps", VendorString("InstallPath"));
  // Nothing is created in the default folder once the user typed another.
  EXPECT_FALSE(world::FolderExists(DefaultFolder()));
}

// ---- the folder picker ---------------------------------------------------------------------

struct BrowseCase {
  const char* name;
  void (*pick)();
  // Where the product must land; a cancelled or virtual pick leaves the box at the default folder.
  const char* expectedFolder;  // NULL: the default folder
};

class Browse : public SetupRun, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(Browse, ChosenFolderBecomesTheInstallFolderUnchanged) {
  const BrowseCase& c = GetParam();
  // The folder must exist for the picker to return it.
  world::MakeFolder("D:\\Picked");
  world::Click(IDC_ACCEPT);
  world::Click(IDC_BROWSE);
  c.pick();
  world::Click(IDOK);
  EXPECT_EQ(0, Run()) << TranscriptText();
  // The installed folder is the picked one exactly, with no "\Velmora" added.
  std::string expected = c.expectedFolder ? c.expectedFolder : DefaultFolder();
  EXPECT_EQ("MZ product", world::FileBytes(expected + "\\Velmora.exe")) << TranscriptText();
  EXPECT_EQ(expected, VendorString("InstallPath"));
}

INSTANTIATE_TEST_SUITE_P(
    Picker, Browse,
    ::testing::Values(BrowseCase{"Chosen", [] { world::PickFolder("D:\\Picked"); }, "D:\\Picked"},
                      BrowseCase{"Cancelled", [] { world::CancelPicker(); }, NULL},
                      BrowseCase{"VirtualFolder", [] { world::PickVirtualFolder(); }, NULL}),
    [](const ::testing::TestParamInfo<BrowseCase>& info) { return std::string(info.param.name); });

// ---- folder problems -----------------------------------------------------------------------

TEST_F(SetupRun, AccessDeniedAndYesInstallsIntoTheDocumentsFolder) {
  // Denying Program Files makes the default folder fail with Access Denied before the documents
  // question.
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAM_FILES));
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  world::Answer(kDocumentsQuestion, IDYES);
  EXPECT_EQ(0, Run()) << TranscriptText();
  const std::string documents = DocumentsFolder();
  // The refusal of the first folder is reported once, in the transcript, even though the run goes
  // on.
  EXPECT_EQ(1, Saw("Error installing Velmora in folder '" + DefaultFolder() + "': Access Denied."));
  EXPECT_EQ("MZ product", world::FileBytes(documents + "\\Velmora.exe"));
  EXPECT_EQ("d" + documents, LogLines(documents).at(0));
  EXPECT_EQ(documents, VendorString("InstallPath"));
  // The entry names the folder the product went to, not the one first asked for.
  ExpectUninstallEntry(documents, 1);
  // The checked product is started from the documents folder, without "/install" since the launch
  // box stayed checked.
  EXPECT_EQ(Quoted(documents + "\\Velmora.exe"), world::StartedCommands().at(0));
  // The folder box shows where the product went.
  EXPECT_GE(Saw("\"" + documents + "\""), 1) << TranscriptText();
}

TEST_F(SetupRun, AccessDeniedAndNoLeavesEverythingAsItWas) {
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAM_FILES));
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  // No stops the attempt; the window stays open until the queued Cancel.
  world::Answer(kDocumentsQuestion, IDNO);
  world::Click(IDCANCEL);
  EXPECT_EQ((int)ERROR_CANCELLED, Run()) << TranscriptText();
  EXPECT_EQ(1, MessageBoxes()) << TranscriptText();
  EXPECT_FALSE(world::FolderExists(DocumentsFolder()));
  // The first folder is remembered even though nothing was installed.
  EXPECT_EQ(DefaultFolder(), VendorString("InstallPath"));
}

// With both folders denied, the second failure is only warned about; the folder box keeps the
// documents folder, while InstallPath keeps the first.
TEST_F(SetupRun, SecondFailureInDocumentsKeepsTheBoxThereButTheFirstFolderRemembered) {
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAM_FILES));
  world::DenyFolder(world::SpecialFolder(CSIDL_PERSONAL));
  const std::string documents = DocumentsFolder();
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  world::Answer(kDocumentsQuestion, IDYES);
  world::Answer("Error installing Velmora in folder '" + documents + "': Access Denied", IDOK);
  world::Click(IDCANCEL);
  EXPECT_EQ((int)ERROR_CANCELLED, Run()) << TranscriptText();
  EXPECT_EQ(2, MessageBoxes()) << TranscriptText();
  EXPECT_EQ(DefaultFolder(), VendorString("InstallPath"));
  // The folder box of window 115 was set to the documents folder exactly once.
  EXPECT_EQ(1, Saw("text 115/" + std::to_string(IDC_FOLDER) + " \"" + documents + "\""));
}

// A second Install with the documents folder already in the box gets the warning again but no
// second question, and only then is that folder remembered.
TEST_F(SetupRun, SecondInstallFromTheDocumentsFolderOnlyWarns) {
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAM_FILES));
  world::DenyFolder(world::SpecialFolder(CSIDL_PERSONAL));
  const std::string documents = DocumentsFolder();
  const std::string warning = "Error installing Velmora in folder '" + documents + "': Access Denied";
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  world::Answer(kDocumentsQuestion, IDYES);
  world::Answer(warning, IDOK);
  world::Click(IDOK);  // the box now holds the documents folder
  world::Answer(warning, IDOK);
  world::Click(IDCANCEL);
  EXPECT_EQ((int)ERROR_CANCELLED, Run()) << TranscriptText();
  // The question is asked once over both attempts.
  EXPECT_EQ(1, Saw(kDocumentsQuestion)) << TranscriptText();
  EXPECT_EQ(2, Saw(warning));
  EXPECT_EQ(documents, VendorString("InstallPath"));
}

struct FolderWarningCase {
  const char* name;
  // Only the NULL and non-empty forms are passed with /Path; "" installs into the default folder
  // without the option.
  const char* path;  // given with /Path; NULL: the documents folder's "Velmora"; "": none
  bool documentsMissing;
  const char* reason;
  // A default member initializer, so only the RelativeName case names it.
  bool remembered = true;  // a folder that is no full path is not remembered
};

class FolderWarning : public SetupRun, public ::testing::WithParamInterface<FolderWarningCase> {};

TEST_P(FolderWarning, ShowsOnlyTheWarningAndStaysOpen) {
  const FolderWarningCase& c = GetParam();
  world::DenyFolder(world::SpecialFolder(CSIDL_PERSONAL));
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAM_FILES));
  // NULL picks DocumentsFolder(), "" picks DefaultFolder(), anything else is used as given.
  std::string folder = c.path == NULL ? DocumentsFolder() : c.path[0] ? c.path : DefaultFolder();
  std::vector<std::string> options;
  if (c.path == NULL || c.path[0]) options = {"/Path", folder};
  // An empty documents folder leaves no place to offer, so the denied default folder gets only the
  // warning.
  if (c.documentsMissing) world::SetSpecialFolder(CSIDL_PERSONAL, "");
  const std::string warning = "Error installing Velmora in folder '" + folder + "': " + c.reason;
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  world::Answer(warning, IDOK);
  world::Click(IDCANCEL);
  EXPECT_EQ((int)ERROR_CANCELLED, Run(options)) << TranscriptText();
  // Exactly one box: the warning, with no documents question before it.
  EXPECT_EQ(1, MessageBoxes()) << TranscriptText();
  EXPECT_EQ(1, Saw(warning)) << TranscriptText();
  // "Apps\Velmora" is no full path, so InstallPath stays absent for that case.
  EXPECT_EQ(c.remembered ? folder : "<absent>", VendorString("InstallPath"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderWarning,
    ::testing::Values(FolderWarningCase{"AlreadyTheDocumentsFolder", NULL, false, "Access Denied"},
                      FolderWarningCase{"NoDocumentsFolder", "", true, "Access Denied"},
                      FolderWarningCase{"MissingDrive", "Q:\\Nowhere", false, "Invalid Folder Name"},
                      FolderWarningCase{"RelativeName", "Apps\\Velmora", false, "Invalid Folder Name", false}),
    [](const ::testing::TestParamInfo<FolderWarningCase>& info) { return std::string(info.param.name); });

// A silent run that could not prepare its folder ends with that folder's error, not with 0.
struct SilentFolderCase {
  const char* name;
  const char* path;  // "": the default folder, denied
  int exitCode;
  int messages;
};

class SilentFolderFailure : public SetupRun, public ::testing::WithParamInterface<SilentFolderCase> {};

TEST_P(SilentFolderFailure, ClosesWithTheFolderError) {
  const SilentFolderCase& c = GetParam();
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAM_FILES));
  std::vector<std::string> options = {"/USilent"};
  // An empty path means the default folder, refused as Access Denied without any box; a relative
  // path is refused by name.
  if (c.path[0]) {
    options.push_back("/Path");
    options.push_back(c.path);
    // The invalid-name box appears even in a silent run, which is why that case counts one
    // message.
    world::Answer("Invalid Folder Name", IDOK);  // shown in silent runs too
  }
  EXPECT_EQ(c.exitCode, Run(options)) << TranscriptText();
  EXPECT_EQ(c.messages, MessageBoxes()) << TranscriptText();
  // A silent run never offers the documents folder.
  EXPECT_EQ(0, Saw(kDocumentsQuestion));
  // A run that failed to prepare its folder starts nothing.
  EXPECT_TRUE(world::StartedCommands().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SilentFolderFailure,
    ::testing::Values(SilentFolderCase{"AccessDenied", "", (int)ERROR_ACCESS_DENIED, 0},
                      SilentFolderCase{"InvalidName", "Apps\\Velmora", (int)ERROR_INVALID_NAME, 1}),
    [](const ::testing::TestParamInfo<SilentFolderCase>& info) { return std::string(info.param.name); });

// Folders too long for the program's paths: refused as a whole when even the log's name
// does not fit, else the first file whose path does not fit ends a silent run.
TEST_F(SetupRun, FolderTooLongForTheLogIsAnInvalidFolder) {
  // "D:\" plus 250 letters is 253 characters; adding "\Uninstall.cfg" makes 267, past 260, so the
  // folder is refused before it is created.
  const std::string folder = "D:\\" + std::string(250, 'a');
  world::Answer("Invalid Folder Name", IDOK);
  EXPECT_EQ((int)ERROR_INVALID_NAME, Run({"/USilent", "/Path", folder})) << TranscriptText();
  EXPECT_EQ(1, Saw("Error installing Velmora in folder '" + folder + "': Invalid Folder Name"));
  EXPECT_FALSE(world::FolderExists(folder));
}

TEST_F(SetupRun, FileTooLongForItsPathEndsASilentRun) {
  // The folder is 245 characters: "\Velmora.exe" makes 257 and "\Uninstall.exe" 259, but
  // "\Help\Guide.txt" makes 260, the first path to reach that length.
  const std::string folder = "D:\\" + std::string(242, 'b');  // Help\Guide.txt no longer fits
  EXPECT_EQ((int)ERROR_FILENAME_EXCED_RANGE, Run({"/USilent", "/Path", folder})) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes(folder + "\\Velmora.exe"));
  EXPECT_TRUE(world::StartedCommands().empty());
  // Each log line is a one-letter prefix plus a path, so no logged path exceeds 259 characters.
  for (const std::string& line : LogLines(folder)) EXPECT_LE(line.size(), 260u) << line;
}

// A second setup run over the first: the old files go, even one the new package lacks, the
// folder lines stay, and the links are logged once: their old lines stay while they are on
// disk, and the new run, placing them again, adds none.
TEST_F(SetupRun, ReinstallReplacesThePreviousInstallation) {
  // The first package has a file in a subfolder the second package lacks, to show the old log
  // drives the removal.
  world::SetDataResource(110, MakePackage({{"Velmora.exe", "MZ old product", kFileTime},
                                           {"Old\\Dropped.txt", "gone in the new version", kFileTime}}));
  ASSERT_EQ(0, Run({"/U"})) << TranscriptText();
  const std::string folder = DefaultFolder();
  ASSERT_TRUE(world::FileExists(folder + "\\Old\\Dropped.txt"));

  world::SetDataResource(110, MakePackage({{"Velmora.exe", "MZ product", kFileTime}}));
  EXPECT_EQ(0, Run({"/U"})) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes(folder + "\\Velmora.exe"));
  EXPECT_FALSE(world::FileExists(folder + "\\Old\\Dropped.txt"));
  // The old folder lines and link lines are kept ahead of the new file line; "d...\Old" stays
  // though the file inside it is gone.
  EXPECT_EQ((std::vector<std::string>{"d" + folder, "d" + folder + "\\Old",
                                      "f" + Link(CSIDL_COMMON_PROGRAMS),
                                      "f" + Link(CSIDL_COMMON_DESKTOPDIRECTORY),
                                      "f" + folder + "\\Velmora.exe"}),
            LogLines(folder));
  // Each /U run starts the product once.
  EXPECT_EQ(2u, world::StartedCommands().size());
}

// Reinstalling while the product runs: a copy that closes when asked goes quietly; one that
// ignores every request is ended from the in-use dialog. Both runs end installed.
struct RunningProductCase {
  const char* name;
  // A copy that closes on request after the given delay; -1 never closes on its own.
  int closesOnCloseAfterMs;  // -1: ignores WM_CLOSE
  bool dialogExpected;
};

class ReinstallWhileRunning : public SetupRun,
                              public ::testing::WithParamInterface<RunningProductCase> {};

TEST_P(ReinstallWhileRunning, TheRunningCopyIsClosedAndTheFilesReplaced) {
  const RunningProductCase& c = GetParam();
  ASSERT_EQ(0, Run({"/U"})) << TranscriptText();
  const std::string product = DefaultFolder() + "\\Velmora.exe";
  world::ProcessSpec programSpec;
  programSpec.image = product;
  world::ProcessWindow window;
  window.title = "Velmora";
  window.closesOnCloseAfterMs = c.closesOnCloseAfterMs;
  programSpec.windows.push_back(window);
  // Holding its own file keeps the new run from replacing Velmora.exe until the process is gone.
  programSpec.heldFiles.push_back(product);
  DWORD running = world::StartProcess(programSpec);
  world::SetDataResource(110, MakePackage({{"Velmora.exe", "MZ new product", kFileTime}}));
  // Clearing here makes the window-116 count below belong to the second run only.
  world::ClearTranscript();
  if (c.dialogExpected) {
    // The in-use dialog (window 116) asks for confirmation before ending the program.
    world::Click(IDC_END_PROGRAM);
    world::Answer("Are you sure you want to terminate Velmora.exe?", IDYES);
  }

  EXPECT_EQ(0, Run({"/U"})) << TranscriptText();
  EXPECT_FALSE(world::ProcessRunning(running));
  EXPECT_EQ("MZ new product", world::FileBytes(product));
  EXPECT_EQ(c.dialogExpected ? 1 : 0, Saw("window 116 shown")) << TranscriptText();
}

INSTANTIATE_TEST_SUITE_P(Products, ReinstallWhileRunning,
                         ::testing::Values(RunningProductCase{"ClosesWhenAsked", 0, false},
                                           RunningProductCase{"EndedFromTheDialog", -1, true}),
                         [](const ::testing::TestParamInfo<RunningProductCase>& info) {
                           return std::string(info.param.name);
                         });

// Command lines as administrators and deployment tools write them: a quoted folder ending in
// a backslash (winget's /Path "<INSTALLPATH>"), the "=" form, and a folder no path can hold.
TEST_F(SetupRun, AQuotedFolderEndingInABackslashKeepsTheOptionsAfterIt) {
  // The backslash before the closing quote must not swallow the quote: /USilent and /ND after it
  // are still read.
  world::SetCommandLine("\"C:\\Users\\user\\Downloads\\VelmoraSetup.exe\" /Path \"D:\\Apps\\Velmora\\\" /USilent /ND");
  EXPECT_EQ(0, Run()) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes("D:\\Apps\\Velmora\\Velmora.exe"));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_DESKTOPDIRECTORY))) << "/ND was read";
  EXPECT_EQ(0, MessageBoxes()) << "/USilent was read";
}

TEST_F(SetupRun, TheEqualsFormSetsTheFolder) {
  StoreVendorString("InstallPath", "C:\\Remembered");
  // The folder given on the command line wins over the remembered InstallPath.
  EXPECT_EQ(0, Run({"/Path=D:\\Apps", "/USilent"})) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes("D:\\Apps\\Velmora.exe"));
  EXPECT_FALSE(world::FolderExists("C:\\Remembered"));
}

TEST_F(SetupRun, AFolderLongerThanAPathIsRefusedBeforeAnythingChanges) {
  // "D:\" plus 300 letters is longer than any path, so both passes end with
  // ERROR_FILENAME_EXCED_RANGE before the window is shown.
  const std::string folder = "D:\\" + std::string(300, 'f');
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "interactive");
    // Each pass calls SetUp again, and a fatal failure there ends the test.
    ASSERT_NO_FATAL_FAILURE(SetUp());
    const std::vector<std::string> before = world::ListTree("D:\\");
    if (!silent) world::Answer("Invalid Folder Name", IDOK);
    std::vector<std::string> options = {"/Path", folder};
    if (silent) options.push_back("/USilent");
    EXPECT_EQ((int)ERROR_FILENAME_EXCED_RANGE, Run(options)) << TranscriptText();
    EXPECT_EQ(silent ? 0 : 1, MessageBoxes());
    EXPECT_EQ(0, Saw("window 115 shown"));
    EXPECT_EQ(before, world::ListTree("D:\\"));
    EXPECT_EQ("<absent>", VendorString("InstallPath"));
  }
}

// Odd command lines: a value-taking option at the end, an option taken as a folder, unknown
// words and dashes instead of slashes.
TEST_F(SetupRun, PathWithoutItsValueInstallsIntoTheDefaultFolder) {
  // A trailing /Path with no value leaves the default folder in place; /U still applies.
  EXPECT_EQ(0, Run({"/U", "/Path"})) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes(DefaultFolder() + "\\Velmora.exe"));
}

// The word after /Path is taken as the folder even when it looks like an option, so /U is not read
// and the run is interactive.
TEST_F(SetupRun, OptionTakenAsTheFolderIsAnInvalidFolder) {
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  world::Answer("Error installing Velmora in folder '/U': Invalid Folder Name", IDOK);
  world::Click(IDCANCEL);
  EXPECT_EQ((int)ERROR_CANCELLED, Run({"/Path", "/U"})) << TranscriptText();
  EXPECT_EQ(1, MessageBoxes());
}

TEST_F(SetupRun, UnknownWordsAreSkippedAndDashesWork) {
  // Unknown words and options are skipped, and options match with a dash and in lower case:
  // "-usilent" silences, "-nd" skips the desktop link.
  EXPECT_EQ(0, Run({"junk", "/Unknown", "-usilent", "-nd"})) << TranscriptText();
  EXPECT_EQ(0, MessageBoxes());
  EXPECT_TRUE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_DESKTOPDIRECTORY)));
}

// ---- shortcuts ---------------------------------------------------------------------------

TEST_F(SetupRun, DeniedAllUsersProgramsSendsBothLinksToTheUsersFolders) {
  // With the all-users Programs folder denied, both links fall back to the user's folders.
  world::DenyFolder(world::SpecialFolder(CSIDL_COMMON_PROGRAMS));
  EXPECT_EQ(0, Run({"/U"})) << TranscriptText();
  EXPECT_TRUE(world::ReadShellLink(Link(CSIDL_PROGRAMS)).valid);
  EXPECT_TRUE(world::ReadShellLink(Link(CSIDL_DESKTOPDIRECTORY)).valid);
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_DESKTOPDIRECTORY)));
  std::vector<std::string> log = LogLines(DefaultFolder());
  ASSERT_GE(log.size(), 3u);
  // The last three log lines; the size check above keeps log.end() - 3 in range.
  std::vector<std::string> tail(log.end() - 3, log.end());
  // The all-users Programs link is still logged, followed by the two links actually made.
  EXPECT_EQ((std::vector<std::string>{"f" + Link(CSIDL_COMMON_PROGRAMS), "f" + Link(CSIDL_PROGRAMS),
                                      "f" + Link(CSIDL_DESKTOPDIRECTORY)}),
            tail);
}

TEST_F(SetupRun, ProgramsLinkMissingIsReportedAndTheWindowStaysOpen) {
  world::DenyFolder(world::SpecialFolder(CSIDL_COMMON_PROGRAMS));
  // With both Programs folders denied, no Programs link can be made, which is reported while the
  // window stays open.
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAMS));
  const std::string product = DefaultFolder() + "\\Velmora.exe";
  world::Click(IDC_ACCEPT);
  world::Click(IDC_LAUNCH);
  world::Click(IDOK);
  world::Answer("Unable to create shortcut to " + product, IDOK);
  world::Click(IDCANCEL);
  // /PathSaveAs is given so that its absence from the registry below can be checked.
  EXPECT_EQ((int)ERROR_CANCELLED, Run({"/PathSaveAs", "D:\\Trees"})) << TranscriptText();
  EXPECT_EQ(1, MessageBoxes()) << TranscriptText();
  EXPECT_EQ(0, Saw("Installation Complete"));
  // The desktop link still falls back to the user's folder.
  EXPECT_TRUE(world::ReadShellLink(Link(CSIDL_DESKTOPDIRECTORY)).valid);
  // Installed, registered and started all the same; the save-as folder is not stored.
  EXPECT_EQ("MZ product", world::FileBytes(product));
  EXPECT_EQ(1u, world::StartedCommands().size());
  EXPECT_FALSE(world::ReadValue(HKEY_CURRENT_USER, SAVE_AS_KEY, "PathSaveAs").present);
}

// A silent run leaves its windows to the end of the process, except when it still has
// something to say: the progress window is gone before the message about the shortcut.
TEST_F(SetupRun, SilentRunClosesTheProgressWindowBeforeTellingOfAMissingShortcut) {
  world::DenyFolder(world::SpecialFolder(CSIDL_COMMON_PROGRAMS));
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAMS));
  world::Answer("Unable to create shortcut to " + DefaultFolder() + "\\Velmora.exe", IDOK);
  Run({"/USilent"});
  const std::vector<std::string>& lines = world::Transcript();
  // If the close line is missing, closed equals lines.end() and the ordering check below fails,
  // since the box was found.
  auto closed = std::find(lines.begin(), lines.end(), "window 103 closed");
  auto box = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    // 11 is the length of "message box", so only lines starting with it match.
    return line.compare(0, 11, "message box") == 0;
  });
  ASSERT_NE(box, lines.end()) << TranscriptText();
  EXPECT_LT(closed, box) << TranscriptText();
}

TEST_F(SetupRun, Windows95FamilyStartsWithAllUsersClear) {
  // On this family the all-users option starts clear, so links go to the user's folders.
  world::SetWindows95Family(true);
  EXPECT_EQ(0, Run({"/U"})) << TranscriptText();
  EXPECT_TRUE(world::FileExists(Link(CSIDL_PROGRAMS)));
  EXPECT_TRUE(world::FileExists(Link(CSIDL_DESKTOPDIRECTORY)));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_DESKTOPDIRECTORY)));
}

TEST_F(SetupRun, CurrentUserOptionKeepsLinksInTheUsersFolders) {
  // /CU keeps the links in the user's folders on a system that would otherwise use the all-users
  // ones.
  EXPECT_EQ(0, Run({"/U", "/CU"})) << TranscriptText();
  EXPECT_TRUE(world::FileExists(Link(CSIDL_PROGRAMS)));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
}

// An ordinary user: no rights under Program Files, in the all-users folders or in the
// machine's registry. The product still lands in the documents folder with the user's links;
// only the machine-wide values are missing.
TEST_F(SetupRun, NonAdministratorInstallsForThemselves) {
  // Without administrator rights the machine registry is out of reach, so no InstallPath and no
  // uninstall key are written.
  world::SetAdministrator(false);
  world::DenyFolder(world::SpecialFolder(CSIDL_PROGRAM_FILES));
  world::DenyFolder(world::SpecialFolder(CSIDL_COMMON_PROGRAMS));
  world::DenyFolder(world::SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY));
  world::Answer(kDocumentsQuestion, IDYES);
  EXPECT_EQ(0, Run({"/U"})) << TranscriptText();
  const std::string documents = DocumentsFolder();
  EXPECT_EQ("MZ product", world::FileBytes(documents + "\\Velmora.exe"));
  EXPECT_TRUE(world::FileExists(Link(CSIDL_PROGRAMS)));
  EXPECT_TRUE(world::FileExists(Link(CSIDL_DESKTOPDIRECTORY)));
  EXPECT_EQ("<absent>", VendorString("InstallPath"));
  EXPECT_FALSE(world::KeyExists(HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
  // The per-user flags are written as in an ordinary install.
  EXPECT_EQ(std::string("\x03\0\0\0", 4),
            world::ReadValue(HKEY_CURRENT_USER, SETTINGS_KEY, "LicenseAgreement").data);
}

// ---- unattended runs -------------------------------------------------------------------------

// EstimatedSize is what the files take once installed: compressed ones by their decoded size,
// the extra file too, rounded up once over the whole.
TEST_F(SetupRun, UninstallEntrySizeCountsEveryInstalledFileAndTheExtraFile) {
  // Package is called directly rather than through MakePackage, so the files keep PackagedFile's
  // default storage instead of being forced raw.
  world::SetDataResource(110, fixture::Package({{"Velmora.exe", std::string(5000, 'v'), kFileTime},
                                                {"Uninstall.exe", std::string(3000, 'u'), kFileTime}}));
  // Resource 1 is the extra file, installed as Velmora.drl.
  world::SetDataResource(1, std::string(200, 'x'));
  EXPECT_EQ(0, Run({"/USilent", "/Path", "D:\\Apps\\Velmora"})) << TranscriptText();
  EXPECT_EQ(std::string(200, 'x'), world::FileBytes("D:\\Apps\\Velmora\\Velmora.drl"));
  // 5000 + 3000 + 200 = 8200 bytes, just over 8 KiB (8192), so it rounds up to 9; without the
  // extra file 8000 would round to 8.
  ExpectUninstallEntry("D:\\Apps\\Velmora", 9);  // 8200 bytes; 8000 without the extra file
}

TEST_F(SetupRun, UnattendedShowsTheWindowAndInstallsAtOnce) {
  EXPECT_EQ(0, Run({"/U"})) << TranscriptText();
  // /U shows the main window but needs no clicks.
  EXPECT_EQ(1, Saw("window 115 shown")) << TranscriptText();
  EXPECT_EQ(0, MessageBoxes());
  EXPECT_EQ("MZ product", world::FileBytes(DefaultFolder() + "\\Velmora.exe"));
  // The posted Install stores what the accept button said, and the launch box starts clear.
  EXPECT_EQ("N", VendorString("UserAcceptedAgreement"));
  EXPECT_EQ(std::vector<std::string>{Quoted(DefaultFolder() + "\\Velmora.exe") + " /install"},
            world::StartedCommands());
}

TEST_F(SetupRun, HiddenNeverShowsTheMainWindow) {
  EXPECT_EQ(0, Run({"/Hidden"})) << TranscriptText();
  EXPECT_EQ(0, Saw("window 115 shown")) << TranscriptText();
  // The progress window still appears once.
  EXPECT_EQ(1, Saw("window 103 shown"));
  EXPECT_EQ("MZ product", world::FileBytes(DefaultFolder() + "\\Velmora.exe"));
}

TEST_F(SetupRun, FailedSilentInstallClosesWithTheFilesError) {
  world::Fault fault;
  fault.function = "CreateFileA";
  fault.pathContains = "Guide.txt";
  // times -1 fails every attempt, so the file cannot be written and the run ends with its error.
  fault.times = -1;
  fault.error = ERROR_DISK_FULL;
  world::AddFault(fault);
  EXPECT_EQ((int)ERROR_DISK_FULL, Run({"/USilent"})) << TranscriptText();
  EXPECT_EQ(0, MessageBoxes()) << TranscriptText();
  EXPECT_EQ("MZ product", world::FileBytes(DefaultFolder() + "\\Velmora.exe"));
  // The product file before it was written; nothing after the failed file was done.
  EXPECT_FALSE(world::FileExists(DefaultFolder() + "\\Help\\Guide.txt"));
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
  EXPECT_TRUE(world::StartedCommands().empty());
}

TEST_F(SetupRun, FailedInteractiveInstallStaysOpenAndTheNextInstallStartsClean) {
  world::Fault fault;
  fault.function = "CreateFileA";
  fault.pathContains = "Guide.txt";
  // Only the first attempt fails, so the second Install succeeds.
  fault.times = 1;
  fault.error = ERROR_DISK_FULL;
  world::AddFault(fault);
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  // Abort ends the attempt; the window stays open for the queued second Install click.
  world::Answer("Unable to install file", IDABORT);
  world::Click(IDOK);
  EXPECT_EQ(0, Run()) << TranscriptText();
  // One progress window per attempt: the failed one and the retry.
  EXPECT_EQ(2, Saw("window 103 shown")) << TranscriptText();
  EXPECT_EQ("How to draw a tree.", world::FileBytes(DefaultFolder() + "\\Help\\Guide.txt"));
  EXPECT_EQ(1u, world::StartedCommands().size());
}

// ---- what the window starts with ---------------------------------------------------------------

TEST_F(SetupRun, NoDesktopOptionStartsWithTheDesktopBoxClear) {
  world::Click(IDC_ACCEPT);
  world::Click(IDC_LAUNCH);
  world::Click(IDOK);
  world::Answer("Installation Complete!", IDOK);
  // /ND starts with the desktop box clear, and the queued launch click unchecks launch so the
  // completion box appears.
  EXPECT_EQ(0, Run({"/ND"})) << TranscriptText();
  EXPECT_EQ(1, Saw(kCompletionWithoutDesktop)) << TranscriptText();
  EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_DESKTOPDIRECTORY)));
  EXPECT_TRUE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
}

TEST_F(SetupRun, SaveAsOptionIsShownAndStoredForBothUsers) {
  EXPECT_EQ(0, Run({"/U", "/PathSaveAs", "D:\\Trees"})) << TranscriptText();
  // The option is shown in a text of the window as written.
  EXPECT_GE(Saw("\"/PathSaveAs D:\\Trees\""), 1) << TranscriptText();
  // The save-as folder is stored for the current user and, below, for the default user profile
  // under HKEY_USERS.
  EXPECT_EQ(std::string("D:\\Trees") + '\0',
            world::ReadValue(HKEY_CURRENT_USER, SAVE_AS_KEY, "PathSaveAs").data);
  EXPECT_EQ(std::string("D:\\Trees") + '\0',
            world::ReadValue(HKEY_USERS, DEFAULT_USER_SAVE_AS_KEY, "PathSaveAs").data);
}

TEST_F(SetupRun, WindowShowsTheAgreementAndItsTexts) {
  // Cancel ends the run once the window and its texts are shown.
  world::Click(IDCANCEL);
  Run();
  EXPECT_EQ(1, Saw("Velmora license.")) << TranscriptText();
  EXPECT_EQ(1, Saw("Please read carefully the License Agreement before installing Velmora"));
  // The folder box starts with the default folder.
  EXPECT_EQ(1, Saw("\"" + DefaultFolder() + "\""));
}

// A program whose window template cannot be found says so (unless silent) and ends with the
// loader's error instead of waiting for a window that never comes.
struct MissingWindowCase {
  const char* name;
  std::vector<std::string> options;
  int messages;
};

class MissingWindow : public SetupRun, public ::testing::WithParamInterface<MissingWindowCase> {};

TEST_P(MissingWindow, EndsWithTheLoadersError) {
  world::Fault fault;
  fault.function = "FindResourceA";
  // Matches only the lookup of resource 115, the main window, so other resources still load.
  fault.pathContains = "#5\\#115";
  fault.times = -1;
  fault.error = ERROR_RESOURCE_NAME_NOT_FOUND;
  world::AddFault(fault);
  // The box is queued only for the interactive case; a silent run shows none.
  if (GetParam().messages) world::Answer("The setup window could not be created.", IDOK);
  EXPECT_EQ((int)ERROR_RESOURCE_NAME_NOT_FOUND, Run(GetParam().options)) << TranscriptText();
  EXPECT_EQ(GetParam().messages, MessageBoxes()) << TranscriptText();
  EXPECT_FALSE(world::FolderExists(DefaultFolder()));
}

INSTANTIATE_TEST_SUITE_P(Runs, MissingWindow,
                         ::testing::Values(MissingWindowCase{"Interactive", {}, 1},
                                           MissingWindowCase{"Silent", {"/USilent"}, 0}),
                         [](const ::testing::TestParamInfo<MissingWindowCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- entry security ------------------------------------------------------------------------

struct DllSearchCase {
  const char* name;
  DWORD version;
  DWORD expectedFlags;
};

class DllSearch : public SetupRun, public ::testing::WithParamInterface<DllSearchCase> {};

TEST_P(DllSearch, RestrictedToTheSystemFolderExceptOnVista) {
  world::SetVersion(GetParam().version);
  // Cancel ends the run early; the flags are read after it.
  world::Click(IDCANCEL);
  Run();
  // The flags the program passed when restricting DLL search, as the world recorded them; 0 means
  // it set none.
  EXPECT_EQ(GetParam().expectedFlags, world::DllSearchFlags());
}

INSTANTIATE_TEST_SUITE_P(Versions, DllSearch,
                         ::testing::Values(DllSearchCase{"WindowsXP", 0x0A280105u, 0x800u},
                                           DllSearchCase{"WindowsVista", 0x17700006u, 0u},
                                           DllSearchCase{"Windows7", 0x1DB10106u, 0x800u},
                                           DllSearchCase{"Windows10", 0x4A61000Au, 0x800u}),
                         [](const ::testing::TestParamInfo<DllSearchCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
