// Damaged packages installed silently: bit flips, truncation, size fields set to extremes,
// names without their zero. The run never writes outside the install folder, and ends with
// 0 only when every file it installed holds what the package gives for it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "robustness/robust_run.h"

namespace {

// Every path the run may write must equal this folder or start with it plus a backslash, so a
// sibling such as "C:\Program Files\Velmora2" counts as outside.
const char kFolder[] = "C:\\Program Files\\Velmora";

// Reads four bytes at `at` as a little-endian unsigned value, the byte at `at` being the lowest.
// The caller must leave four bytes in range.
uint32_t Word(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= (uint32_t)(unsigned char)bytes[at + i] << (8 * i);
  return value;
}

// Writes `value` little-endian into the four bytes at `at`, the inverse of Word. The string must
// already hold them.
void SetWord(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = (char)(value >> (8 * i));
}

// One-shot inflate of exactly `size` bytes (zlib or gzip); false unless the stream ends there.
bool Inflate(const std::string& stored, uint32_t size, std::string* out) {
  // Sizes above 64 MiB are refused before the buffer is allocated, so a header word such as
  // 0xFFFFFFFF cannot make the walk reserve gigabytes.
  if (size > (64u << 20)) return false;
  out->assign(size, '\0');
  z_stream stream = {};
  // A window of 15 plus 32 lets zlib detect a zlib or gzip header by itself.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
  stream.next_in = (Bytef*)stored.data();
  stream.avail_in = (uInt)stored.size();
  stream.next_out = (Bytef*)&(*out)[0];
  stream.avail_out = size;
  int status = inflate(&stream, Z_FINISH);
  // Both checks are needed: a stream that ends early leaves total_out short, and one that would
  // run longer stops with output full but without Z_STREAM_END.
  bool good = status == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  return good;
}

// What the package format gives for each name, walking as a reader must: the entries up to
// the end marker or to the first one that runs past the directory or the resource. A name
// maps to its bytes, or to "" with `good` false when its data cannot be had.
struct Yielded {
  std::string bytes;
  bool good;
};
std::map<std::string, Yielded> Walk(const std::string& package) {
  std::map<std::string, Yielded> entries;
  // Eight bytes of header come first: the word at 0 is the compressed directory's length and the
  // word at 4 is its decoded length.
  if (package.size() < 8) return entries;
  uint32_t storedSize = Word(package, 0), directorySize = Word(package, 4);
  // The sum is taken in 64 bits, so a stored size of 0xFFFFFFFF cannot wrap round and pass.
  if (8ull + storedSize > package.size()) return entries;
  std::string directory;
  if (!Inflate(package.substr(8, storedSize), directorySize, &directory)) return entries;
  // Data begins after the compressed directory, padded to a multiple of four. For example, a
  // stored size of 13 gives 8 + 16 = 24. The offset is capped at the package size, so a cut
  // package yields empty data instead of a throw.
  size_t dataStart = std::min<size_t>(package.size(), 8 + ((storedSize + 3ull) & ~3ull));
  std::string data = package.substr(dataStart);
  uint64_t at = 0, dataAt = 0;
  while (at + 4 <= directory.size()) {
    uint32_t size = Word(directory, at);
    // A zero size word is the end marker. An entry needs its 16-byte fixed part plus at least one
    // name byte.
    if (size == 0 || at + 17 > directory.size()) break;
    uint32_t stored = Word(directory, at + 4);
    size_t nameEnd = directory.find('\0', at + 16);
    if (nameEnd == std::string::npos) break;
    std::string name = directory.substr(at + 16, nameEnd - (at + 16));
    // The stored size picks the case. A value between 1 and size-1 means deflated data. Zero or
    // exactly size means raw bytes occupying size. A larger value means raw bytes, but the entry
    // occupies the stored length.
    bool compressed = stored > 0 && stored < size;
    uint64_t occupied = compressed || stored > size ? stored : size;
    if (dataAt + occupied > data.size()) break;
    Yielded yielded{"", false};
    if (compressed)
      yielded.good = Inflate(data.substr(dataAt, stored), size, &yielded.bytes);
    else
      yielded = {data.substr(dataAt, size), true};
    // Only the first entry with a given name counts; later duplicates are dropped.
    if (!entries.count(name)) entries[name] = yielded;
    // The next entry starts after the name's zero, rounded up to four. For example, at 0 with the
    // zero at 27 gives (28 + 3) & ~3 = 28.
    at = (nameEnd + 1 + 3) & ~3ull;
    // The data cursor moves by the stored size rounded up to four, capped at the data's end.
    dataAt = std::min<uint64_t>(data.size(), dataAt + ((stored + 3ull) & ~3ull));
  }
  return entries;
}

// A package whose decoded directory is changed by `mutate` before it is compressed again.
template <typename Mutate>
std::string WithDirectory(Mutate mutate) {
  std::vector<fixture::FixtureEntry> entries = fixture::EntriesOf(ProductFiles());
  std::string directory = fixture::DirectoryOf(entries);
  mutate(directory);
  return fixture::PackageOf(directory, fixture::DataOf(entries));
}

// Offsets of the entries in the decoded directory of the product.
std::vector<size_t> EntryOffsets() {
  std::string directory = fixture::DirectoryOf(fixture::EntriesOf(ProductFiles()));
  std::vector<size_t> offsets;
  size_t at = 0;
  // Stops at the zero size word that ends the directory, the same marker Walk stops on. The
  // undamaged directory is assumed to hold one.
  while (Word(directory, at) != 0) {
    offsets.push_back(at);
    at = (directory.find('\0', at + 16) + 1 + 3) & ~(size_t)3;
  }
  return offsets;
}

struct Damage {
  std::string what;
  std::string package;
};

std::vector<Damage> Damages() {
  std::vector<Damage> damages;
  const std::string good = fixture::Package(ProductFiles());
  // 150 seeds, each flipping one to three single bits at random positions. Any failure names the
  // seed, so it can be replayed.
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    Random random(seed);
    std::string bytes = good;
    int flips = 1 + (int)random.Below(3);
    for (int i = 0; i < flips; ++i) bytes[random.Below((uint32_t)bytes.size())] ^= (char)(1 << random.Below(8));
    damages.push_back({"bit flips, seed " + std::to_string(seed), bytes});
  }
  // Truncations in four-byte steps, from the empty package up to the last multiple of four below
  // the full size.
  for (size_t length = 0; length < good.size(); length += 4)
    damages.push_back({"cut to " + std::to_string(length) + " bytes", good.substr(0, length)});
  const uint32_t extremes[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x10000000u, 4096u};
  // Each extreme goes into the header's stored directory size (word 0) and its decoded size (word
  // 4).
  for (uint32_t value : extremes)
    for (size_t field : {0, 4}) {
      std::string bytes = good;
      SetWord(bytes, field, value);
      damages.push_back({"header word " + std::to_string(field) + " = " + std::to_string(value), bytes});
    }
  std::vector<size_t> offsets = EntryOffsets();
  for (size_t e = 0; e < offsets.size(); ++e) {
    const size_t entry = offsets[e];
    const std::string which = "entry " + std::to_string(e);
    for (uint32_t value : extremes)
      for (size_t field : {0, 4}) {
        damages.push_back({which + (field ? " stored size = " : " size = ") + std::to_string(value),
                           WithDirectory([&](std::string& d) { SetWord(d, entry + field, value); })});
      }
    damages.push_back({which + " stored size above size", WithDirectory([&](std::string& d) {
                         // A stored size above the size makes Walk treat the entry as raw, yet it
                         // occupies five or more bytes beyond its data.
                         SetWord(d, entry + 4, Word(d, entry) + 5);
                       })});
    damages.push_back({which + " size one above stored", WithDirectory([&](std::string& d) {
                         // A size one above the stored size turns a raw entry, whose two sizes
                         // were equal, into one that claims to be deflated.
                         SetWord(d, entry, Word(d, entry + 4) + 1);
                       })});
    damages.push_back({which + " name without zero", WithDirectory([&](std::string& d) {
                         // Overwriting everything from the name to the directory's end with 'N'
                         // leaves no zero, so the name has no end.
                         for (size_t i = entry + 16; i < d.size(); ++i) d[i] = 'N';
                       })});
    damages.push_back({which + " name runs into the next entry", WithDirectory([&](std::string& d) {
                         // Fills the name's zero and its padding up to the next multiple of four,
                         // so the name only ends inside the next entry. When the zero already lies
                         // on a multiple of four, the directory is left as it was.
                         size_t zero = d.find('\0', entry + 16);
                         while (zero < d.size() && zero % 4 != 0) d[zero++] = 'n';
                       })});
    // The undamaged product is packed again with entry e renamed to a path that escapes the
    // folder. The forms are relative, absolute, rooted, drive-relative, UNC and dotted, plus a
    // blank folder part.
    for (const char* name : {"..\\..\\Windows\\evil.dll", "C:\\evil.dll", "\\evil.dll", "a\\..\\..\\evil.dll",
                             "D:evil.dll", "\\\\server\\share\\evil.dll", "...\\evil.dll", "Help\\ \\x"}) {
      std::vector<fixture::PackagedFile> files = ProductFiles();
      files[e].name = name;
      damages.push_back({which + " named " + name, fixture::Package(files)});
    }
  }
  return damages;
}

class DamagedPackage : public RobustRun {};

TEST_F(DamagedPackage, NeverWritesOutsideAndNeverReportsWrongFilesAsSuccess) {
  const std::string folder = kFolder;
  for (const Damage& damage : Damages()) {
    FreshWorld(damage.package);
    // The share exists, so a write through a UNC name would show in the listing below.
    world::AddShare("server", "share");
    // Snapshots taken after the fresh world, so only the run's own additions count.
    std::vector<std::string> before = world::ListTree("C:\\"), beforeD = world::ListTree("D:\\");
    world::Answer("Unable to create shortcut to ", IDOK);  // not expected, but allowed
    int exitCode = Run({"/USilent"});
    const std::string& what = damage.what;
    EXPECT_EQ(std::vector<std::string>{}, stalls_) << what;

    // Nothing new on any drive or share except the install folder and the shortcuts.
    std::vector<std::string> shortcutFolders = ShortcutFolders();
    for (const std::string& path : world::ListTree("C:\\")) {
      if (std::find(before.begin(), before.end(), path) != before.end()) continue;
      // The install folder, anything under it, and the Program Files folder that may be created to
      // hold it.
      bool allowed = path == folder || path.compare(0, folder.size() + 1, folder + "\\") == 0 ||
                     path == "C:\\Program Files";
      for (const std::string& shortcuts : shortcutFolders) allowed = allowed || path == shortcuts + "\\Velmora.lnk";
      EXPECT_TRUE(allowed) << what << ": wrote " << path;
    }
    EXPECT_EQ(beforeD, world::ListTree("D:\\")) << what;
    EXPECT_EQ(std::vector<std::string>{}, world::ListTree("\\\\server\\share")) << what;

    std::map<std::string, Yielded> yielded = Walk(damage.package);
    std::vector<std::string> logged;
    // Keeps only "f" lines naming a file under the folder. substr drops the leading 'f', the
    // folder and the backslash, leaving a relative name such as "Help\Guide.txt".
    for (const std::string& line : LogLines(folder))
      if (!line.empty() && line[0] == 'f' && line.compare(1, folder.size() + 1, folder + "\\") == 0)
        logged.push_back(line.substr(folder.size() + 2));
    // Contents are checked only on exit code 0. A failing run may leave partial files, but it must
    // still not report them as success.
    if (exitCode == 0) {
      for (const std::string& name : logged) {
        if (name == "Velmora.drl") continue;  // the extra file, checked below
        auto entry = yielded.find(name);
        // A logged name the package does not give stops the whole test.
        ASSERT_NE(yielded.end(), entry) << what << ": logged " << name << " that the package does not hold";
        EXPECT_TRUE(entry->second.good) << what << ": " << name;
        EXPECT_EQ(entry->second.bytes, world::FileBytes(folder + "\\" + name)) << what << ": " << name;
      }
      EXPECT_EQ(kExtraFileBytes, world::FileBytes(folder + "\\Velmora.drl")) << what;
    }
    // The sweep stops at the first damaged package that fails and prints its transcript, so later
    // cases do not bury it.
    if (HasFailure()) {
      ADD_FAILURE() << TranscriptText();
      break;
    }
  }
}

}  // namespace
