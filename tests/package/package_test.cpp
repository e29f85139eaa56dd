// Walking the file package of resource 110, and the extra file of resource 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "support/package_writer.h"
#include "installlog/install_log.h"
#include "payload/package.h"
#include "payload/package_format.h"
#include "support/world_fixture.h"

using namespace fixture;

namespace {

struct Walked {
  std::string name;
  uint32_t size;
  uint32_t storedSize;
  uint64_t time;
  std::string stored;  // the bytes the entry points at: storedSize, or size when raw
};

class PackageTest : public WorldTest {
 protected:
  // Opens resource 110 and walks it to its end; opened is false when OpenPackage refused.
  // whole gets what CheckPackage said before the walk, damaged what the walk found, and
  // loadError why OpenPackage refused.
  std::vector<Walked> Walk(const std::string& resource, bool* opened = nullptr, bool* whole = nullptr,
                           bool* damaged = nullptr, DWORD* loadError = nullptr) {
    world::SetDataResource(110, resource);
    std::vector<Walked> walked;
    PackageView view;
    int open = OpenPackage(GetModuleHandleA(NULL), &view);
    if (opened) *opened = open != 0;
    if (loadError) *loadError = view.loadError;
    if (!open) return walked;
    if (whole) *whole = CheckPackage(&view) == 0;
    PackageEntry entry;
    while (NextEntry(&view, &entry)) {
      FILETIME time;
      memcpy(&time, entry.time, sizeof time);
      const bool compressed = entry.storedSize > 0 && entry.storedSize < entry.size;
      walked.push_back({entry.name, entry.size, entry.storedSize,
                        static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime,
                        std::string(reinterpret_cast<const char*>(entry.data),
                                    compressed ? entry.storedSize : entry.size)});
    }
    if (damaged) *damaged = view.damaged != 0;
    ClosePackage(&view);
    return walked;
  }
};

TEST_F(PackageTest, EntriesComeInOrderWithTheirFieldsAndData) {
  const std::string text(2000, 't');
  const std::string packed = Deflate(text);
  std::vector<FixtureEntry> entries = {
      {7, 7, 0x01D2C3B4A5968778ull, "Velmora.exe", "1234567"},     // stored size 7: next data at 8
      {2000, static_cast<uint32_t>(packed.size()), 42, "help\\guide.txt", packed},
      {4, 4, 0, "abc", "\x78\x9c\x01\x02"},  // 3-character name; raw bytes that look like zlib
      {1, 1, 9, "d.txt", "Z"},
  };
  std::vector<Walked> walked = Walk(PackageOf(entries));
  ASSERT_EQ(4u, walked.size());
  EXPECT_EQ("Velmora.exe", walked[0].name);
  EXPECT_EQ(0x01D2C3B4A5968778ull, walked[0].time);
  EXPECT_EQ("1234567", walked[0].stored);

  EXPECT_EQ("help\\guide.txt", walked[1].name);
  EXPECT_EQ(packed, walked[1].stored);
  std::string decoded(2000, '\0');
  DWORD produced = 0;
  EXPECT_EQ(Z_OK, Decompress(&decoded[0], 2000, walked[1].stored.data(), walked[1].storedSize, &produced));
  EXPECT_EQ(text, decoded);

  EXPECT_EQ("abc", walked[2].name);
  EXPECT_EQ(4u, walked[2].storedSize);
  EXPECT_EQ(std::string("\x78\x9c\x01\x02", 4), walked[2].stored) << "stored size = size: raw";

  EXPECT_EQ("d.txt", walked[3].name);
  EXPECT_EQ(9u, walked[3].time);
  EXPECT_EQ("Z", walked[3].stored);
}

TEST_F(PackageTest, AThreeCharacterNameNeedsNoPadding) {
  // Hand-laid directory: the second entry starts right after "abc\0".
  const std::string directory = Word(1) + Word(1) + Word(0) + Word(0) + std::string("abc\0", 4) +
                                Word(2) + Word(2) + Word(0) + Word(0) + std::string("xy\0\0", 4) + Word(0);
  std::vector<Walked> walked = Walk(PackageOf(directory, std::string("A\0\0\0BB\0\0", 8)));
  ASSERT_EQ(2u, walked.size());
  EXPECT_EQ("abc", walked[0].name);
  EXPECT_EQ("A", walked[0].stored);
  EXPECT_EQ("xy", walked[1].name);
  EXPECT_EQ("BB", walked[1].stored);
}

TEST_F(PackageTest, OnlyTheEndMarkerMeansNoFiles) {
  bool opened = false;
  EXPECT_TRUE(Walk(PackageOf(Word(0), ""), &opened).empty());
  EXPECT_TRUE(opened);
}

TEST_F(PackageTest, PackagesThatAreRefusedWhole) {
  const std::string directory = DirectoryOf({{1, 1, 0, "a", "A"}});
  const std::string packed = Deflate(directory);
  struct Case {
    const char* label;
    std::string resource;
  } cases[] = {
      {"shorter than its header", "\x08\x00\x00"},
      {"directory decodes short", PackageOf(directory, "A\0\0\0", directory.size() + 4)},
      {"directory decodes long", PackageOf(directory, "A\0\0\0", directory.size() - 4)},
      {"directory runs past the end", Word(static_cast<uint32_t>(packed.size() + 1)) +
                                          Word(static_cast<uint32_t>(directory.size())) + packed},
      // Gigabytes stated for a few stored bytes: refused before anything is allocated.
      {"directory size out of proportion", PackageOf(directory, "A\0\0\0", 0xF0000000u)},
      {"directory size zero", PackageOf(directory, "A\0\0\0", 0)},
      {"directory not a stream", Word(8) + Word(20) + "garbage!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool opened = true;
    DWORD loadError = 0;
    EXPECT_TRUE(Walk(c.resource, &opened, nullptr, nullptr, &loadError).empty());
    EXPECT_FALSE(opened);
    // Present but damaged, which fails the install, unlike a missing package.
    EXPECT_EQ(loadError, (DWORD)ERROR_INVALID_DATA);
  }
  world::RemoveDataResource(110);
  PackageView view;
  EXPECT_EQ(0, OpenPackage(GetModuleHandleA(NULL), &view));
  EXPECT_EQ(nullptr, view.directory);
  EXPECT_EQ(view.loadError, 0u);
}

std::string WithoutMarker(const std::string& directory) { return directory.substr(0, directory.size() - 4); }

TEST_F(PackageTest, AnEntryThatRunsPastItsBoundsEndsTheWalk) {
  const FixtureEntry good = {3, 3, 0, "good.txt", "abc"};
  const std::string zlib = Deflate(std::string(100, 'z'));
  struct Case {
    const char* label;
    std::string resource;
    bool damaged = true;
  } cases[] = {
      {"raw data past the resource", PackageOf(DirectoryOf({good, {50, 50, 0, "cut.bin", ""}}),
                                               DataOf({good}) + std::string(49, 'c'))},
      {"stored size past the resource",
       PackageOf(DirectoryOf({good, {10, 400, 0, "cut.bin", ""}}), DataOf({good}) + std::string(20, 'c'))},
      {"raw entry with stored size 0 past the resource",
       PackageOf(DirectoryOf({good, {30, 0, 0, "zero.bin", ""}}), DataOf({good}) + std::string(8, 'c'))},
      {"compressed size out of proportion",
       PackageOf(DirectoryOf({good, {0xFFFFFFF0u, static_cast<uint32_t>(zlib.size()), 0, "huge.bin", zlib}}),
                 DataOf({good, {0, 0, 0, "", zlib}}))},
      {"name without its zero",
       PackageOf(WithoutMarker(DirectoryOf({good})) + Word(1) + Word(1) + Word(0) + Word(0) + "nozero", "abc\0x")},
      {"entry cut inside its fields", PackageOf(WithoutMarker(DirectoryOf({good})) + Word(1) + Word(1), "abc\0x")},
      // The directory ends right after its last entry: nothing is cut off.
      {"no end marker", PackageOf(WithoutMarker(DirectoryOf({good})), "abc\0"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool whole = !c.damaged;
    bool damaged = !c.damaged;
    std::vector<Walked> walked = Walk(c.resource, nullptr, &whole, &damaged);
    // Seen whole before the walk: a damaged package writes no file at all.
    EXPECT_EQ(whole, !c.damaged);
    EXPECT_EQ(damaged, c.damaged);
    ASSERT_EQ(1u, walked.size());
    EXPECT_EQ("good.txt", walked[0].name);
    EXPECT_EQ("abc", walked[0].stored);
  }
}

// The reader passes every name on as stored, so that the installer can refuse an unsafe one
// as a failed file (with its prompt and error code) instead of silently ending the walk.
TEST_F(PackageTest, UnsafeNamesAreReportedNotSwallowed) {
  const FixtureEntry good = {3, 3, 0, "good.txt", "abc"};
  const char* names[] = {"sub\\..\\..\\evil.exe", "\\Windows\\evil.exe", "C:evil.exe", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::vector<Walked> walked = Walk(PackageOf(DirectoryOf({good, {1, 1, 0, name, "e"}, good}),
                                                DataOf({good, {1, 1, 0, "", "e"}, good})));
    ASSERT_EQ(3u, walked.size());
    EXPECT_EQ(name, walked[1].name);
    EXPECT_EQ("e", walked[1].stored);
    EXPECT_EQ("good.txt", walked[2].name);
  }
}

TEST_F(PackageTest, ExtraFileAndResourcePresence) {
  world::SetDataResource(1, std::string("DRL\0data", 8));
  const unsigned char* bytes = nullptr;
  DWORD count = 0;
  ASSERT_EQ(1, OpenExtraFile(GetModuleHandleA(NULL), &bytes, &count));
  EXPECT_EQ(std::string("DRL\0data", 8), std::string(reinterpret_cast<const char*>(bytes), count));
  EXPECT_EQ(1, HasDataResource(GetModuleHandleA(NULL), 1));
  world::RemoveDataResource(1);
  EXPECT_EQ(0, OpenExtraFile(GetModuleHandleA(NULL), &bytes, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(0, HasDataResource(GetModuleHandleA(NULL), 1));
}

// The uninstall entry's EstimatedSize: installed bytes (not stored ones) of the files and the
// extra file, summed first and then rounded up to whole KiB.
TEST_F(PackageTest, InstalledSizeCountsDecodedBytesAndTheExtraFileRoundedUp) {
  const std::string zlib = Deflate(std::string(100000, 'z'));
  const FixtureEntry packed = {100000, static_cast<uint32_t>(zlib.size()), 0, "big.txt", zlib};
  auto raw = [](const char* name, size_t size) {
    return FixtureEntry{static_cast<uint32_t>(size), static_cast<uint32_t>(size), 0, name, std::string(size, 'r')};
  };
  struct Case {
    const char* label;
    bool packaged;        // false: no resource 110
    std::string resource;
    std::string extra;    // empty: no resource 1
    DWORD kib;
  } cases[] = {
      {"no package, the extra file is not installed either", false, "", "x", 0},
      {"only the end marker", true, PackageOf(Word(0), ""), "", 0},
      {"only the end marker and the extra file", true, PackageOf(Word(0), ""), "x", 1},
      {"exactly 1 KiB", true, PackageOf({raw("a", 1024)}), "", 1},
      {"one byte over", true, PackageOf({raw("a", 1025)}), "", 2},
      {"summed before rounding", true, PackageOf({raw("a", 1000), raw("b", 24)}), "", 1},
      {"the extra file tips it over", true, PackageOf({raw("a", 1000), raw("b", 24)}), "e", 2},
      {"a compressed file by its installed size", true, PackageOf({packed}), "", 98},
      {"a damaged entry ends the sum", true,
       PackageOf(DirectoryOf({raw("a", 2048), {50, 50, 0, "cut.bin", ""}}), DataOf({raw("a", 2048)})), "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.packaged)
      world::SetDataResource(110, c.resource);
    else
      world::RemoveDataResource(110);
    if (!c.extra.empty())
      world::SetDataResource(1, c.extra);
    else
      world::RemoveDataResource(1);
    PackageView view;
    OpenPackage(GetModuleHandleA(NULL), &view);
    EXPECT_EQ(c.kib, InstalledSizeKiB(&view, GetModuleHandleA(NULL)));
    // The view is not advanced: the walk after it still sees every file.
    EXPECT_EQ(c.kib, InstalledSizeKiB(&view, GetModuleHandleA(NULL)));
    ClosePackage(&view);
  }
}

}  // namespace

// The packer refuses the names the setup writes itself by the format's list; the setup writes
// them by its own: both must name the same files.
TEST(ReservedNames, TheFormatAndTheLogWriterAgree) {
  EXPECT_STREQ(RESERVED_LOG_NAME, INSTALL_LOG_NAME);
  EXPECT_STREQ(RESERVED_LOG_TEMPORARY_NAME, INSTALL_LOG_TEMPORARY_NAME);
}
