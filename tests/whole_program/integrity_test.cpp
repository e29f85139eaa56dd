// The package proven whole before the first change. A reinstall over an old installation
// meets a changed byte (with the integrity record), a record that is itself damaged, an
// unsafe name (with or without a record), or a package without a record: whatever is
// refused ends with 13 and leaves drive C: and the registration as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "payload/package_format.h"
#include "resources/resource.h"
#include "support/package_writer.h"
#include "support/programs.h"
#include "whole_program/setup_run.h"

namespace {

// The message box text when the package fails its check; 13 is ERROR_INVALID_DATA, the same code
// the silent runs must end with.
const char kUnreadable[] = "Unable to read the files to install (err=13).";
// One last-write time for every packaged file, so entries differ only where a case changes them.
const uint64_t kTime = 0x01DA000000000000ull;

// Everything on drive C: each path with its attributes and, for a file, its last-write
// time and bytes.
std::map<std::string, std::string> DriveC() {
  // Keyed by path, so two listings compare entry by entry with ==.
  std::map<std::string, std::string> all;
  for (const std::string& path : world::ListTree("C:\\")) {
    const DWORD attributes = world::Attributes(path);
    std::string state = std::to_string(attributes);
    // A directory carries only its attributes; a file adds its last-write time as high:low and its
    // bytes, so any change to content, attributes or write time changes its string.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const FILETIME written = world::Times(path).lastWrite;
      state += " " + std::to_string(written.dwHighDateTime) + ":" + std::to_string(written.dwLowDateTime) +
               " " + world::FileBytes(path);
    }
    all[path] = state;
  }
  return all;
}

// Changed entries of two drive listings, for a readable failure.
std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string out;
  // A path only in `after` is new; one in both with another string is changed.
  for (const auto& [path, state] : after) {
    auto old = before.find(path);
    if (old == before.end()) out += "  new: " + path + "\n";
    else if (old->second != state) out += "  changed: " + path + "\n";
  }
  // A path only in `before` is gone; the map's sorted order keeps the report stable.
  for (const auto& [path, state] : before)
    if (after.count(path) == 0) out += "  gone: " + path + "\n";
  return out;
}

// The new version: a file stored raw (it does not shrink), one compressed, a raw photo and a
// compressed library, then the extra file and the agreement text.
std::vector<fixture::PackagedFile> NewFiles() {
  // Photo.jpg's bytes, forced Raw below, so the stored bytes are the file's own and a raw offset
  // maps straight onto them.
  std::string noise(3000, '\0');
  uint32_t seed = 7;
  // A linear congruential step from seed 7, keeping bits 23 to 30 of each state; the bytes are the
  // same on every call, so NewFiles()[2].bytes equals what was packaged.
  for (char& c : noise) c = (char)((seed = seed * 1103515245u + 12345u) >> 23);
  std::string guide;
  while (guide.size() < 4000) guide += "How to draw a family tree, step by step.\r\n";
  // The order matters: StoredOffset indexes it, with 1 for Guide.txt (compressed) and 2 for
  // Photo.jpg (raw).
  std::vector<fixture::PackagedFile> files(4);
  files[0] = {"Velmora.exe", "MZ new product", kTime, fixture::Storage::Raw, ""};
  files[1] = {"Help\\Guide.txt", guide, kTime, fixture::Storage::Compressed, ""};
  files[2] = {"Data\\Photo.jpg", noise, kTime, fixture::Storage::Raw, ""};
  files[3] = {"New.dll", std::string(2000, 'L'), kTime, fixture::Storage::Compressed, ""};
  return files;
}

// Where entry `index` of the package of `files` keeps its stored bytes.
size_t StoredOffset(const std::vector<fixture::PackagedFile>& files, size_t index) {
  // Rebuilds the same entries Package builds, so the offsets match its layout byte for byte.
  std::vector<fixture::FixtureEntry> entries = fixture::EntriesOf(files);
  // The data area starts after the two header words and the compressed directory, padded.
  size_t at = fixture::PackageHead(fixture::DirectoryOf(entries)).size();
  // Each earlier entry's stored bytes, rounded up to four as PutStored pads them: Velmora.exe's 14
  // raw bytes take 16, so entry 1 starts 16 bytes after the head.
  for (size_t i = 0; i < index; i++) at += (entries[i].stored.size() + 3) & ~(size_t)3;
  return at;
}

// The setup's data resources; the two flags say whether the package and the extra file are
// embedded at all, while the agreement always is.
struct Resources {
  std::string package, extra, agreement;
  bool hasPackage = true, hasExtra = true;
};

Resources NewVersion() {
  Resources r;
  r.package = fixture::Package(NewFiles());
  r.extra = "extra file of the new version";
  r.agreement = MakeAgreement("Velmora license, new version.");
  return r;
}

// An absent resource is passed as nullptr, so the record leaves its present bit clear and writes
// zero for its size and CRC.
std::string RecordOf(const Resources& r) {
  return fixture::IntegrityRecord(r.hasPackage ? &r.package : nullptr, r.hasExtra ? &r.extra : nullptr,
                                  &r.agreement);
}

uint32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= (uint32_t)(unsigned char)bytes[at + i] << (8 * i);
  return value;
}

// Each test runs the setup over an old installation in folder_, which PutOldInstallation fills and
// later checks read.
class Integrity : public SetupRun {
 protected:
  // An earlier installation of Velmora in the default folder: files, its log, registration.
  void PutOldInstallation() {
    folder_ = DefaultFolder();
    // The old files are read-only, so replacing or removing them needs their attributes changed
    // first.
    world::PutFile(folder_ + "\\Velmora.exe", "old program", FILE_ATTRIBUTE_READONLY);
    world::PutFile(folder_ + "\\Old.dll", "old library", FILE_ATTRIBUTE_READONLY);
    world::PutFile(folder_ + "\\Help\\Guide.txt", "old guide", FILE_ATTRIBUTE_READONLY);
    // The extra file is not listed in the old log below.
    world::PutFile(folder_ + "\\Velmora.drl", "old extra file");
    // The old log: folders behind d, files behind f, one per CRLF line.
    world::PutFile(folder_ + "\\Uninstall.cfg", "d" + folder_ + "\r\nd" + folder_ + "\\Help\r\nf" + folder_ +
                                                    "\\Velmora.exe\r\nf" + folder_ + "\\Old.dll\r\nf" + folder_ +
                                                    "\\Help\\Guide.txt\r\n");
    // The value ends in its own zero; ExpectRefusedBeforeAnyChange compares through c_str, which
    // drops it.
    world::WriteValue(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString", REG_SZ,
                      "\"" + folder_ + "\\Uninstall.exe\"" + '\0');
    StoreVendorString("InstallPath", folder_);
  }

  // The setup's data resources; record: resource 111, or none.
  static void Embed(const Resources& r, const std::string* record) {
    // Each resource is set or removed explicitly, so its absence is stated by the case itself.
    if (r.hasPackage) world::SetDataResource(IDR_PACKAGE, r.package);
    else world::RemoveDataResource(IDR_PACKAGE);
    if (r.hasExtra) world::SetDataResource(IDR_EXTRA_FILE, r.extra);
    else world::RemoveDataResource(IDR_EXTRA_FILE);
    world::SetDataResource(IDR_AGREEMENT, r.agreement);
    if (record != nullptr) world::SetDataResource(IDR_INTEGRITY, *record);
    else world::RemoveDataResource(IDR_INTEGRITY);
  }

  // A silent reinstall that must end with 13 before it changes anything.
  void ExpectRefusedBeforeAnyChange(const std::string& what) {
    SCOPED_TRACE(what);
    const std::map<std::string, std::string> before = DriveC();
    // The silent run must fail with 13 without asking anything.
    EXPECT_EQ((int)ERROR_INVALID_DATA, Run({"/USilent"})) << TranscriptText();
    EXPECT_EQ(0, MessageBoxes()) << TranscriptText();
    // No "Installing " line in the transcript: no file was begun.
    EXPECT_EQ(0, Saw("Installing ")) << TranscriptText();
    const std::map<std::string, std::string> after = DriveC();
    // Drive C: exactly as before, down to attributes, write times and bytes.
    EXPECT_TRUE(before == after) << Differences(before, after);
    EXPECT_EQ("\"" + folder_ + "\\Uninstall.exe\"",
              world::ReadValue(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString").data.c_str());
    // No shortcut was made and no command was started.
    EXPECT_FALSE(world::FileExists(Link(CSIDL_COMMON_PROGRAMS)));
    EXPECT_TRUE(world::StartedCommands().empty());
  }

  std::string folder_;
};

}  // namespace

// ---- with the integrity record ----------------------------------------------------------------

TEST_F(Integrity, WithTheRecordTheNewVersionReplacesTheOld) {
  // The good path, so the refusals below are known to come from the damage alone.
  PutOldInstallation();
  const Resources good = NewVersion();
  const std::string record = RecordOf(good);
  Embed(good, &record);
  EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
  EXPECT_EQ("MZ new product", world::FileBytes(folder_ + "\\Velmora.exe"));
  EXPECT_EQ(NewFiles()[1].bytes, world::FileBytes(folder_ + "\\Help\\Guide.txt"));
  EXPECT_EQ(NewFiles()[2].bytes, world::FileBytes(folder_ + "\\Data\\Photo.jpg"));
  EXPECT_EQ(good.extra, world::FileBytes(folder_ + "\\Velmora.drl"));
  // Old.dll is in the old log and not in the new package, so the reinstall removes it.
  EXPECT_FALSE(world::FileExists(folder_ + "\\Old.dll"));
}

// Every case keeps a record that was made for the undamaged resources, so only the check can catch
// the change.
TEST_F(Integrity, AnyChangedByteEndsTheRunBeforeAnyChange) {
  const std::vector<fixture::PackagedFile> files = NewFiles();
  const Resources good = NewVersion();
  const std::string goodRecord = RecordOf(good);
  struct Case {
    std::string what;
    Resources resources;
    std::string record;
  };
  std::vector<Case> cases;
  // Flips the lowest bit of one byte of one resource.
  auto changed = [&](const std::string& what, std::string Resources::*field, size_t at) {
    Resources r = good;
    (r.*field)[at] ^= 0x01;
    cases.push_back({what, r, goodRecord});
  };
  // Ten bytes into Guide.txt's compressed stream.
  changed("a byte of a compressed entry", &Resources::package, StoredOffset(files, 1) + 10);
  // The middle of Photo.jpg's 3000 raw bytes, which no decoder would notice.
  changed("a byte of an entry stored raw", &Resources::package, StoredOffset(files, 2) + 1500);
  // The package's last byte, possibly padding after New.dll's stream; the record's CRC covers it
  // either way.
  changed("the last byte of the last entry", &Resources::package, good.package.size() - 1);
  // The header is two words, so byte 12 lies inside the directory's compressed stream, which
  // starts at 8.
  changed("a byte of the directory's stored stream", &Resources::package, 12);
  // The low byte of the second header word, the stated decoded size of the directory.
  changed("a byte of the package's header", &Resources::package, 4);
  changed("a byte of the extra file", &Resources::extra, 3);
  changed("a byte of the agreement text", &Resources::agreement, 6);
  {
    // A directory that still decodes: one entry's time, changed before it is compressed.
    std::vector<fixture::FixtureEntry> entries = fixture::EntriesOf(files);
    // The time is changed before compression, so the directory still decodes and only the CRC
    // shows it.
    entries[0].time += 1;
    Resources r = good;
    r.package = fixture::PackageOf(entries);
    cases.push_back({"the directory with another time, whole in itself", r, goodRecord});
  }
  {
    Resources r = good;
    // Cuts the last four bytes of the data area.
    r.package.resize(r.package.size() - 4);
    cases.push_back({"the package four bytes shorter", r, goodRecord});
  }
  {
    Resources r = good;
    // First only the extra file is missing; the next case removes the package as well, both under
    // a record that names them.
    r.hasExtra = false;
    cases.push_back({"the recorded extra file missing", r, goodRecord});
    r.hasPackage = false;
    cases.push_back({"the recorded package missing", r, goodRecord});
  }
  {
    Resources withoutExtra = good;
    withoutExtra.hasExtra = false;
    // The record leaves the extra file out while it is embedded.
    cases.push_back({"an extra file the record does not name", good, RecordOf(withoutExtra)});
  }
  // The record itself damaged.
  cases.push_back({"a record one byte short", good, goodRecord.substr(0, INTEGRITY_RECORD_SIZE - 1)});
  // A trailing zero makes the record one byte longer than INTEGRITY_RECORD_SIZE.
  cases.push_back({"a record one byte long", good, goodRecord + '\0'});
  cases.push_back({"an empty record", good, ""});
  {
    std::string record = goodRecord;
    // One bit of the signature's first byte.
    record[INTEGRITY_SIGNATURE_OFFSET] ^= 0x20;
    cases.push_back({"a record with another signature", good, record});
    record = goodRecord;
    record[INTEGRITY_PRESENT_OFFSET] |= 0x08;
    cases.push_back({"a record with an unknown present bit", good, record});
    record = goodRecord;
    // Each resource's pair is its size, then its CRC, so +4 is the package's CRC.
    record[INTEGRITY_PACKAGE_OFFSET + 4] ^= 0x80;
    cases.push_back({"one bit of the package's CRC", good, record});
    record = goodRecord;
    record[INTEGRITY_PACKAGE_OFFSET] ^= 0x01;
    cases.push_back({"one bit of the package's size", good, record});
    Resources withoutExtra = good;
    withoutExtra.hasExtra = false;
    record = RecordOf(withoutExtra);
    // The extra file is absent and its pair was zero; a CRC of 1 is a claim about nothing.
    record[INTEGRITY_EXTRA_FILE_OFFSET + 4] = 1;
    cases.push_back({"a CRC for an absent extra file", withoutExtra, record});
  }
  for (const Case& c : cases) {
    // A fresh world and run for each case; a fatal failure in it stops the test.
    ASSERT_NO_FATAL_FAILURE(SetUp());
    PutOldInstallation();
    // Always a record, so an empty string embeds an empty resource 111 rather than none.
    Embed(c.resources, &c.record);
    ExpectRefusedBeforeAnyChange(c.what);
  }
}

TEST_F(Integrity, TheUserIsToldAndTheWindowStaysForCancel) {
  PutOldInstallation();
  Resources damaged = NewVersion();
  const std::string record = RecordOf(damaged);
  // Seven bytes into the raw photo, which only the record can catch.
  damaged.package[StoredOffset(NewFiles(), 2) + 7] ^= 0x40;
  Embed(damaged, &record);
  const std::map<std::string, std::string> before = DriveC();
  // Accept and Install, then answer the error with OK; the window stays, and Cancel ends the run.
  world::Click(IDC_ACCEPT);
  world::Click(IDOK);
  world::Answer(kUnreadable, IDOK);
  world::Click(IDCANCEL);
  EXPECT_EQ((int)ERROR_CANCELLED, Run()) << TranscriptText();
  EXPECT_EQ(1, Saw(kUnreadable)) << TranscriptText();
  EXPECT_TRUE(before == DriveC()) << Differences(before, DriveC());
}

// ---- names ------------------------------------------------------------------------------------

TEST_F(Integrity, AnUnsafeNameEndsTheRunBeforeAnyChangeWithOrWithoutTheRecord) {
  // 200 + 1 + (MAX_NAME_LENGTH - 200) characters, one more than MAX_NAME_LENGTH; the case adds
  // another f.
  const std::string tooLong = std::string(200, 'd') + "\\" + std::string(MAX_NAME_LENGTH - 200, 'f');
  struct Case {
    const char* what;
    std::vector<std::string> names;  // after a good Velmora.exe
  } cases[] = {
      {"dot-dot part", {"..\\evil.dll"}},
      {"dot-dot inside", {"Help\\..\\..\\evil.dll"}},
      {"dot part", {"Help\\.\\Guide.txt"}},
      {"drive", {"C:\\evil.dll"}},
      {"drive-relative", {"D:evil.dll"}},
      {"stream", {"Velmora.exe:hidden"}},
      {"forward slash", {"Help/Guide.txt"}},
      {"root", {"\\evil.dll"}},
      {"network", {"\\\\server\\share\\evil.dll"}},
      {"empty part", {"Help\\\\Guide.txt"}},
      {"ends in a separator", {"Help\\"}},
      {"empty name", {""}},
      {"CON", {"CON"}},
      {"device with an extension", {"con.txt"}},
      {"device with two extensions, in a folder", {"Help\\Nul.tar.gz"}},
      {"device folder", {"aux\\Guide.txt"}},
      {"PRN", {"prn.log"}},
      {"COM1", {"COM1"}},
      {"COM9 lower case", {"com9.dat"}},
      {"LPT1", {"LPT1.txt"}},
      {"LPT9", {"Lpt9"}},
      {"COM with a superscript one", {"COM\xB9.txt"}},
      {"device with a space before its extension", {"AUX .txt"}},
      {"part ending in a dot", {"Help.\\Guide.txt"}},
      {"name ending in a dot", {"Guide.txt."}},
      {"part ending in a space", {"Help \\Guide.txt"}},
      {"only dots", {"...\\evil.dll"}},
      {"a wildcard", {"Guide?.txt"}},
      {"a control character", {"Guide\x01.txt"}},
      {"the install log", {"Uninstall.cfg"}},
      {"the install log in another case", {"UNINSTALL.CFG"}},
      {"the log's temporary name", {"uninstall.TMP"}},
      {"the extra file's name", {"velmora.DRL"}},
      {"the same name twice", {"Help\\Guide.txt", "Help\\Guide.txt"}},
      {"the same name in another case", {"Help\\Guide.txt", "HELP\\guide.TXT"}},
      {"the same accented name in another case", {"Caf\xE9\\\x9Cuvre.txt", "CAF\xC9\\\x8CUVRE.TXT"}},
      {"a name too long for any folder", {tooLong + "f"}},
  };
  for (const Case& c : cases) {
    // Each name with and without a record; the record is made over the package as built, so it
    // matches and only the name check can refuse.
    for (bool recorded : {false, true}) {
      ASSERT_NO_FATAL_FAILURE(SetUp());
      PutOldInstallation();
      // A good Velmora.exe first, so the unsafe name is not the package's first entry.
      std::vector<fixture::PackagedFile> files = {{"Velmora.exe", "MZ new product", kTime, fixture::Storage::Raw, ""}};
      for (const std::string& name : c.names)
        files.push_back({name, "payload of " + name, kTime, fixture::Storage::Raw, ""});
      Resources r = NewVersion();
      r.package = fixture::Package(files);
      const std::string record = RecordOf(r);
      Embed(r, recorded ? &record : nullptr);
      ExpectRefusedBeforeAnyChange(std::string(c.what) + (recorded ? ", with the record" : ", without a record"));
    }
  }
}

TEST_F(Integrity, NamesThatOnlyLookUnsafeInstall) {
  const std::vector<std::string> names = {
      "COM10.txt", "CONSOLE.txt", "LPT0", "Help\\Uninstall.cfg", "Velmora.drl.bak", "a.b.c",
      "..Hidden", "Caf\xE9.txt", "Cafe.txt", " Leading space.txt", "NULL"};
  PutOldInstallation();
  std::vector<fixture::PackagedFile> files;
  for (const std::string& name : names) files.push_back({name, "payload of " + name, kTime, fixture::Storage::Raw, ""});
  Resources r = NewVersion();
  r.package = fixture::Package(files);
  const std::string record = RecordOf(r);
  Embed(r, &record);
  EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
  for (const std::string& name : names)
    EXPECT_EQ("payload of " + name, world::FileBytes(folder_ + "\\" + name)) << name;
}

// ---- without the record -----------------------------------------------------------------------
// Checked up front: the directory and the names. A compressed entry's stream is proven as the
// file is written; bytes stored raw and the extra file cannot be proven at all.

TEST_F(Integrity, WithoutTheRecordADamagedDirectoryIsStillRefusedBeforeAnyChange) {
  PutOldInstallation();
  Resources r = NewVersion();
  // Byte 12 is inside the directory's stream; the directory is decoded up front even without a
  // record.
  r.package[12] ^= 0x01;  // inside the directory's stored stream
  Embed(r, nullptr);
  ExpectRefusedBeforeAnyChange("a byte of the directory's stored stream");
}

TEST_F(Integrity, WithoutTheRecordADamagedStreamIsFoundWhenItsFileIsWritten) {
  PutOldInstallation();
  Resources r = NewVersion();
  r.package[StoredOffset(NewFiles(), 1) + 10] ^= 0x01;
  Embed(r, nullptr);
  // Guide.txt is entry 1: its stream fails only while it is being written.
  EXPECT_EQ((int)ERROR_INVALID_DATA, Run({"/USilent"})) << TranscriptText();
  // The old files were removed and the entry before it written: found too late to keep them.
  EXPECT_EQ("MZ new product", world::FileBytes(folder_ + "\\Velmora.exe"));
  EXPECT_FALSE(world::FileExists(folder_ + "\\Old.dll"));
  // Photo.jpg comes after the damaged entry and is never written.
  EXPECT_FALSE(world::FileExists(folder_ + "\\Data\\Photo.jpg"));
}

TEST_F(Integrity, WithoutTheRecordChangedRawBytesAndExtraFileAreInstalledAsTheyAre) {
  PutOldInstallation();
  Resources r = NewVersion();
  // Raw bytes and the extra file have no check without the record, so both are written with the
  // changed byte.
  r.package[StoredOffset(NewFiles(), 2) + 1500] ^= 0x01;
  r.extra[3] ^= 0x01;
  Embed(r, nullptr);
  EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
  std::string photo = NewFiles()[2].bytes;
  photo[1500] ^= 0x01;
  EXPECT_EQ(photo, world::FileBytes(folder_ + "\\Data\\Photo.jpg"));
  EXPECT_EQ(r.extra, world::FileBytes(folder_ + "\\Velmora.drl"));
}

TEST_F(Integrity, AnExtraFileThatCannotBeLoadedEndsTheRunBeforeAnyChange) {
  for (bool recorded : {false, true}) {
    // The calls whose path holds "#10\\#1": the agreement text (for the window), then the
    // record and what it names, the agreement text, the package and the extra file
    // (#107, #111, #107, #110, #1); without a record the package and the extra file (#107,
    // #110, #1). Without a record a control run shows that the call that fails is the extra
    // file's (with one, the package is opened after the check and would take its place).
    const int extraLoad = recorded ? 5 : 3;
    for (bool extraPresent : {true, false}) {
      // With a record and no extra file, the fifth load would be another resource, so this control
      // is run only without one.
      if (recorded && !extraPresent) continue;
      SCOPED_TRACE(std::string(recorded ? "with the record" : "without a record") +
                   (extraPresent ? "" : ", control: no extra file, so no load to fail"));
      ASSERT_NO_FATAL_FAILURE(SetUp());
      PutOldInstallation();
      Resources r = NewVersion();
      r.hasExtra = extraPresent;
      const std::string record = RecordOf(r);
      Embed(r, recorded ? &record : nullptr);
      world::Fault fault;
      fault.function = "LoadResource";
      fault.pathContains = "#10\\#1";
      // Only the nth LoadResource call whose path holds the text fails, with the error below.
      fault.nth = extraLoad;
      fault.error = ERROR_NOT_ENOUGH_MEMORY;
      world::AddFault(fault);
      const std::map<std::string, std::string> before = DriveC();
      // Control: with no extra file there is no third load, so the run succeeds, showing that the
      // fault hits the extra file's load.
      if (!extraPresent) {
        EXPECT_EQ(0, Run({"/USilent"})) << TranscriptText();
        continue;
      }
      // The failed load's error becomes the exit code, with drive C: untouched and no file begun.
      EXPECT_EQ((int)ERROR_NOT_ENOUGH_MEMORY, Run({"/USilent"})) << TranscriptText();
      EXPECT_TRUE(before == DriveC()) << Differences(before, DriveC());
      EXPECT_EQ(0, Saw("Installing ")) << TranscriptText();
    }
  }
}
