// velmora-pack: layouts written, order, names, times, determinism, refusals and listing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pack.h"
#include "product_folder.h"
#include "support/package_writer.h"

namespace {

// Holds the status returned by pack::Run, together with everything it wrote to its output and
// error streams.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// The packer runs in-process on string streams, so tests can search its messages without starting
// a separate program.
RunResult RunPacker(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  int status = pack::Run(arguments, out, err);
  return {status, out.str(), err.str()};
}

// Reads a little-endian 32-bit word, so at + 4 must not exceed bytes.size(). The top byte is
// widened to uint32_t before the shift by 24, so a value of 0x80 or above does not shift into the
// sign bit of an int.
uint32_t WordAt(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
         static_cast<unsigned char>(bytes[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

class PackerTest : public ::testing::Test {
 public:
  // Each test starts in a fresh folder that holds an empty product folder and a one-line license.
  // The out folder is not created here; Pack is expected to create it.
  void SetUp() override {
    root_ = FreshFolder();
    product_ = root_ + "/product";
    license_ = root_ + "/license.txt";
    out_ = root_ + "/out";
    fs::create_directories(product_);
    WriteFile(license_, "Terms\n");
  }
  // Adds the three required arguments ahead of any extra ones, so a test only passes what it is
  // checking.
  RunResult Pack(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--product", product_, "--license", license_, "--out", out_};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunPacker(arguments);
  }
  // Decoding failures are reported through EXPECT, and the test goes on with whatever entries were
  // decoded.
  std::vector<pack::Entry> PackedEntries() {
    std::vector<pack::Entry> entries;
    std::string error;
    EXPECT_TRUE(pack::DecodePackage(ReadFile(out_ + "/package.bin"), &entries, &error)) << error;
    return entries;
  }
  std::string root_, product_, license_, out_;
};

TEST_F(PackerTest, PacksEveryFileWithBackslashNamesTimesAndTheSmallerEncoding) {
  const std::string text(4000, 'x');
  const std::string noise = NoiseBytes(2000, 7);
  // The four-argument WriteFile sets the modification time in seconds and nanoseconds. The packer
  // must carry that time into each entry as FileTimeOf of the same pair.
  WriteFile(product_ + "/Velmora.exe", noise, 1600000000, 987654300);
  WriteFile(product_ + "/help/guide.txt", text, 1500000000, 0);
  WriteFile(product_ + "/a.dat", "abc", 1400000000, 100);

  RunResult result = Pack();
  ASSERT_EQ(0, result.status) << result.err;

  std::vector<pack::Entry> entries = PackedEntries();
  ASSERT_EQ(3u, entries.size());
  // Byte order of the package names: stable whatever order the folder lists.
  EXPECT_EQ("Velmora.exe", entries[0].name);
  EXPECT_EQ("a.dat", entries[1].name);
  EXPECT_EQ("help\\guide.txt", entries[2].name);

  EXPECT_EQ(noise, entries[0].bytes);
  // Random bytes do not compress, so the stored size equals the 2000-byte file size, and the entry
  // is stored raw.
  EXPECT_EQ(2000u, entries[0].storedSize) << "noise must be stored raw";
  EXPECT_EQ(FileTimeOf(1600000000, 987654300), entries[0].time);

  EXPECT_EQ("abc", entries[1].bytes);
  EXPECT_EQ(3u, entries[1].storedSize);
  EXPECT_EQ(FileTimeOf(1400000000, 100), entries[1].time);

  EXPECT_EQ(text, entries[2].bytes);
  EXPECT_EQ(4000u, entries[2].size);
  EXPECT_GT(entries[2].storedSize, 0u);
  // 4000 identical bytes compress to well under 100, which shows that the compressed encoding was
  // chosen for this file.
  EXPECT_LT(entries[2].storedSize, 100u);
  EXPECT_EQ(FileTimeOf(1500000000, 0), entries[2].time);

  // Without --extra, no extra.bin may appear.
  EXPECT_FALSE(fs::exists(out_ + "/extra.bin"));
}

TEST_F(PackerTest, DirectoryAndDataFollowTheLayoutByteForByte) {
  // The zero times keep the bytes of the output independent of when the test runs.
  WriteFile(product_ + "/abc", "1234567", 0, 0);  // 3-character name, stored size 7
  WriteFile(product_ + "/b", "Z", 0, 0);
  ASSERT_EQ(0, Pack().status);
  const std::string package = ReadFile(out_ + "/package.bin");
  const uint32_t storedSize = WordAt(package, 0);
  const uint32_t directorySize = WordAt(package, 4);
  // abc: 16 + 4 bytes; b: 16 + 2 + 2 padding; end marker 4.
  EXPECT_EQ(20u + 20u + 4u, directorySize);
  // Rounds the first word up to a multiple of four and skips the two-word header.
  const size_t dataStart = 8 + ((storedSize + 3) & ~3u);
  // Each file's data is also padded to four bytes. "1234567" takes 8 and "Z" takes 4, so 12 bytes
  // follow dataStart.
  ASSERT_EQ(dataStart + 8 + 4, package.size());
  EXPECT_EQ(std::string("1234567\0", 8), package.substr(dataStart, 8));
  EXPECT_EQ(std::string("Z\0\0\0", 4), package.substr(dataStart + 8, 4));
}

TEST_F(PackerTest, SameInputGivesTheSameBytes) {
  WriteFile(product_ + "/x/y.txt", std::string(3000, 'q'));
  WriteFile(product_ + "/z.bin", NoiseBytes(500, 3));
  WriteFile(root_ + "/extra.src", "EXTRA\x01\x02");
  ASSERT_EQ(0, Pack({"--extra", root_ + "/extra.src"}).status);
  const std::string first = ReadFile(out_ + "/package.bin");
  const std::string firstText = ReadFile(out_ + "/agreement.bin");
  // The second run writes into a new folder. A match therefore shows that the same input produces
  // the same bytes; it cannot come from files left behind by the first run.
  out_ = root_ + "/again";
  ASSERT_EQ(0, Pack({"--extra", root_ + "/extra.src"}).status);
  EXPECT_EQ(first, ReadFile(out_ + "/package.bin"));
  EXPECT_EQ(firstText, ReadFile(out_ + "/agreement.bin"));
  EXPECT_EQ("EXTRA\x01\x02", ReadFile(out_ + "/extra.bin"));
  // The record from the first run is still in root_/out, so the two integrity files can be
  // compared directly.
  EXPECT_EQ(ReadFile(root_ + "/out/integrity.bin"), ReadFile(out_ + "/integrity.bin"));
}

// The record names each resource written, with its size and zlib's CRC-32, in the layout of
// payload/package_format.h; without --extra it says there is no extra file.
TEST_F(PackerTest, TheIntegrityRecordDescribesTheResourcesWritten) {
  WriteFile(product_ + "/a.txt", std::string(3000, 'a'));
  WriteFile(root_ + "/extra.src", "EXTRA");
  // Computes the same zlib CRC-32, starting from 0, that the record must hold for each resource.
  auto crc = [](const std::string& bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  };
  for (bool withExtra : {true, false}) {
    SCOPED_TRACE(withExtra ? "with an extra file" : "without");
    // Both runs share one out folder, so the second run must also drop what the first run wrote
    // about the extra file.
    ASSERT_EQ(0, withExtra ? Pack({"--extra", root_ + "/extra.src"}).status : Pack().status);
    const std::string record = ReadFile(out_ + "/integrity.bin");
    const std::string package = ReadFile(out_ + "/package.bin");
    const std::string agreement = ReadFile(out_ + "/agreement.bin");
    // The record is 32 bytes. After the "VLI1" tag and a word whose value depends on --extra,
    // three size and CRC pairs follow, for the package, the extra file and the agreement.
    ASSERT_EQ(32u, record.size());
    EXPECT_EQ("VLI1", record.substr(0, 4));
    EXPECT_EQ(withExtra ? 7u : 5u, WordAt(record, 4));
    EXPECT_EQ(package.size(), WordAt(record, 8));
    EXPECT_EQ(crc(package), WordAt(record, 12));
    EXPECT_EQ(withExtra ? 5u : 0u, WordAt(record, 16));
    // Without an extra file, both its size and its CRC are 0.
    EXPECT_EQ(withExtra ? crc("EXTRA") : 0u, WordAt(record, 20));
    EXPECT_EQ(agreement.size(), WordAt(record, 24));
    EXPECT_EQ(crc(agreement), WordAt(record, 28));
  }
}

TEST_F(PackerTest, ManifestGivesTheOrderAndAcceptsEitherSeparator) {
  WriteFile(product_ + "/a.txt", "a");
  WriteFile(product_ + "/sub/b.txt", "b");
  WriteFile(product_ + "/c.txt", "c");
  // The manifest mixes a CRLF line end, a backslash separator and a blank line. The blank line
  // adds no entry, and the entries follow the manifest's order, not byte order.
  WriteFile(root_ + "/order.txt", "c.txt\r\nsub\\b.txt\n\na.txt\n");
  ASSERT_EQ(0, Pack({"--order", root_ + "/order.txt"}).status);
  std::vector<pack::Entry> entries = PackedEntries();
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("c.txt", entries[0].name);
  EXPECT_EQ("sub\\b.txt", entries[1].name);
  EXPECT_EQ("a.txt", entries[2].name);
}

TEST_F(PackerTest, LicenseGetsCrlfLineEndsAndCodePage1252) {
  WriteFile(product_ + "/a.txt", "a");
  struct Case {
    std::string input;
    std::string shown;
  } cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"one\r\ntwo\rthree", "one\r\ntwo\r\nthree"},
      {"\xEF\xBB\xBFVelmora\xC2\xAE \xE2\x82\xAC\n", "Velmora\xAE \x80\r\n"},  // UTF-8 with mark
      {"caf\xE9\n", "caf\xE9\r\n"},  // already code page 1252
      {"", ""},
      {std::string(5000, 'L') + "\n", std::string(5000, 'L') + "\r\n"},
  };
  for (const Case& c : cases) {
    // The same license path is overwritten for each case, and the out folder is reused between
    // runs.
    WriteFile(license_, c.input);
    ASSERT_EQ(0, Pack().status);
    std::string text, error;
    const std::string packed = ReadFile(out_ + "/agreement.bin");
    ASSERT_TRUE(pack::DecodePackedText(packed, &text, &error)) << error;
    EXPECT_EQ(c.shown, text);
    // Long text is compressed (positive length), short text stored raw (negative length).
    const int32_t length = static_cast<int32_t>(WordAt(packed, 0));
    // A text of 100 bytes or fewer is expected raw. Only the 5002-byte case is over that bound.
    // The empty case expects -0, which is 0.
    if (c.shown.size() > 100)
      EXPECT_EQ(static_cast<int32_t>(c.shown.size()), length);
    else
      EXPECT_EQ(-static_cast<int32_t>(c.shown.size()), length);
  }
}

TEST_F(PackerTest, AnExtraBinOfAnEarlierRunIsRemovedWhenNoExtraIsGiven) {
  WriteFile(product_ + "/a.txt", "a");
  WriteFile(root_ + "/extra.src", "E");
  ASSERT_EQ(0, Pack({"--extra", root_ + "/extra.src"}).status);
  ASSERT_TRUE(fs::exists(out_ + "/extra.bin"));
  // The second run, without --extra, must delete the file the first run wrote.
  ASSERT_EQ(0, Pack().status);
  EXPECT_FALSE(fs::exists(out_ + "/extra.bin"));
}

// Each case makes one input the format or Windows cannot carry; the refusal names it.
TEST_F(PackerTest, RefusesWhatThePackageCannotCarry) {
  struct Case {
    const char* label;
    std::function<void(PackerTest*)> setUp;
    std::vector<std::string> extraArguments;
    std::string namedFile;   // must appear in the message
    std::string reason;      // must appear in the message
  };
  // 200 characters, a separator and the 60-character file name make 261 characters, which is over
  // the 256-character limit shown by ANameOf256CharactersIsTheLongestAccepted.
  const std::string longPart(200, 'n');
  std::vector<Case> cases = {
      {"empty file", [](PackerTest* t) { WriteFile(t->product_ + "/empty.txt", ""); }, {},
       "empty.txt", "empty"},
      {"name over the path bound",
       [&](PackerTest* t) { WriteFile(t->product_ + "/" + longPart + "/" + std::string(60, 'm'), "x"); },
       {}, std::string(60, 'm'), "characters long"},
      {"name outside code page 1252",
       [](PackerTest* t) { WriteFile(t->product_ + "/\xCE\xB1\xCE\xB2.txt", "x"); }, {},
       "\xCE\xB1\xCE\xB2.txt", "code page 1252"},
      {"name that is not UTF-8", [](PackerTest* t) { WriteFile(t->product_ + "/bad\xFF.txt", "x"); },
       {}, "bad", "code page 1252"},
      {"dot-dot part in the manifest",
       [](PackerTest* t) {
         WriteFile(t->root_ + "/outside.txt", "secret");
         WriteFile(t->root_ + "/order.txt", "../outside.txt\n");
       },
       {"--order", "@root/order.txt"}, "outside.txt", "\"..\""},
      {"manifest names a missing file", [](PackerTest* t) { WriteFile(t->root_ + "/order.txt", "gone.txt\n"); },
       {"--order", "@root/order.txt"}, "gone.txt", "missing input"},
      {"missing manifest", [](PackerTest*) {}, {"--order", "@root/no-order.txt"}, "no-order.txt",
       "missing input"},
      {"missing license", [](PackerTest* t) { fs::remove(t->license_); }, {}, "license.txt",
       "missing input"},
      {"missing extra file", [](PackerTest*) {}, {"--extra", "@root/no-extra.bin"}, "no-extra.bin",
       "missing input"},
      {"missing product folder", [](PackerTest* t) { fs::remove_all(t->product_); }, {}, "product",
       "missing input"},
      {"names equal but for case",
       [](PackerTest* t) {
         WriteFile(t->product_ + "/Readme.txt", "1");
         WriteFile(t->product_ + "/README.TXT", "2");
       },
       {}, "README.TXT", "same Windows file"},
      {"backslash inside a Linux file name",
       [](PackerTest* t) { WriteFile(t->product_ + "/a\\b.txt", "x"); }, {}, "a\\b.txt",
       "Windows does not allow"},
      {"trailing dot", [](PackerTest* t) { WriteFile(t->product_ + "/notes.", "x"); }, {}, "notes.",
       "dot or a space"},
      {"device name", [](PackerTest* t) { WriteFile(t->product_ + "/sub/aux.txt", "x"); }, {},
       "aux.txt", "device name"},
      {"colon", [](PackerTest* t) { WriteFile(t->product_ + "/a:b.txt", "x"); }, {}, "a:b.txt",
       "Windows does not allow"},
      {"wildcard", [](PackerTest* t) { WriteFile(t->product_ + "/what?.txt", "x"); }, {}, "what?.txt",
       "Windows does not allow"},
      {"absolute name in the manifest",
       [](PackerTest* t) { WriteFile(t->root_ + "/order.txt", "/etc/hostname\n"); },
       {"--order", "@root/order.txt"}, "hostname", "absolute"},
      {"name starting with a backslash in the manifest",
       [](PackerTest* t) { WriteFile(t->root_ + "/order.txt", "\\fine.txt\n"); },
       {"--order", "@root/order.txt"}, "fine.txt", "absolute"},
      {"empty part in the manifest",
       [](PackerTest* t) {
         WriteFile(t->product_ + "/sub/b.txt", "b");
         WriteFile(t->root_ + "/order.txt", "sub//b.txt\n");
       },
       {"--order", "@root/order.txt"}, "b.txt", "empty part"},
      {"trailing space", [](PackerTest* t) { WriteFile(t->product_ + "/notes ", "x"); }, {}, "notes ",
       "dot or a space"},
      {"device name without extension", [](PackerTest* t) { WriteFile(t->product_ + "/CON", "x"); }, {},
       "CON", "device name"},
      {"device name as a folder, two extensions",
       [](PackerTest* t) { WriteFile(t->product_ + "/lpt9.tar.gz/x.txt", "x"); }, {}, "lpt9.tar.gz",
       "device name"},
      {"port with a superscript digit",
       [](PackerTest* t) { WriteFile(t->product_ + "/COM\xC2\xB9.txt", "x"); }, {}, "COM\xC2\xB9.txt",
       "device name"},
      {"device name before a space and an extension",
       [](PackerTest* t) { WriteFile(t->product_ + "/nul .txt", "x"); }, {}, "nul .txt", "device name"},
      {"the install log's name", [](PackerTest* t) { WriteFile(t->product_ + "/uninstall.CFG", "x"); }, {},
       "uninstall.CFG", "writes itself"},
      {"the log's temporary name", [](PackerTest* t) { WriteFile(t->product_ + "/Uninstall.tmp", "x"); },
       {}, "Uninstall.tmp", "writes itself"},
      {"the extra file's name", [](PackerTest* t) { WriteFile(t->product_ + "/VELMORA.DRL", "x"); }, {},
       "VELMORA.DRL", "writes itself"},
      {"accented names equal but for case",
       [](PackerTest* t) {
         WriteFile(t->product_ + "/Caf\xC3\xA9/\xC5\x93uvre.txt", "1");
         WriteFile(t->product_ + "/CAF\xC3\x89/\xC5\x92UVRE.TXT", "2");
       },
       {}, "CAF\xC3\x89", "same Windows file"},
      {"one file twice in the manifest, same spelling",
       [](PackerTest* t) { WriteFile(t->root_ + "/order.txt", "fine.txt\nfine.txt\n"); },
       {"--order", "@root/order.txt"}, "fine.txt", "same Windows file"},
      // Sparse: the size is refused before a byte is read.
      {"file larger than a 32-bit program can decode",
       [](PackerTest* t) {
         WriteFile(t->product_ + "/huge.bin", "");
         // resize_file makes 0x80000000 bytes, which is one more than 2147483647, so only the size
         // check can refuse the file.
         fs::resize_file(t->product_ + "/huge.bin", 0x80000000ull);
       },
       {}, "huge.bin", "2147483647 bytes (2 GiB - 1)"},
      {"license with characters 1252 lacks",
       [](PackerTest* t) { WriteFile(t->license_, "\xE2\x9C\x93 accepted\n"); }, {}, "license.txt",
       "code page 1252"},
  };
  // Each case rebuilds root_ from nothing, so files left by an earlier case cannot cause or hide a
  // refusal. fine.txt keeps the product folder from being empty, so the refusal can only come from
  // the case's own input.
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_);
    fs::create_directories(product_);
    WriteFile(license_, "Terms\n");
    WriteFile(product_ + "/fine.txt", "fine");
    c.setUp(this);
    for (std::string& argument : c.extraArguments)
      if (argument.rfind("@root", 0) == 0) argument = root_ + argument.substr(5);
    RunResult result = Pack(c.extraArguments);
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.err.find(c.namedFile)) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.reason)) << result.err;
    // A refusal must leave no partial output, because both package.bin and integrity.bin are
    // checked to be absent.
    EXPECT_FALSE(fs::exists(out_ + "/package.bin")) << "a refused run writes nothing";
    EXPECT_FALSE(fs::exists(out_ + "/integrity.bin")) << "a refused run writes nothing";
  }
}

TEST_F(PackerTest, ANameOf256CharactersIsTheLongestAccepted) {
  const std::string folder(200, 'f');
  // 200 + 1 + 55 = 256, which is the longest package name accepted. The packed name must keep all
  // 256 characters, with the separator as a backslash.
  WriteFile(product_ + "/" + folder + "/" + std::string(55, 'g'), "x");  // 200 + 1 + 55 = 256
  RunResult result = Pack();
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_EQ(256u, PackedEntries()[0].name.size());
}

TEST_F(PackerTest, CommandLineMistakesExitWithStatus2AndUsage) {
  // The lines cover no arguments at all, no --out, --out with no value, an unknown option, and
  // list with no package.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--product", product_, "--license", license_},
      {"--product", product_, "--license", license_, "--out"},
      {"--bogus", "x"},
      {"list"},
  };
  for (const auto& line : lines) {
    RunResult result = RunPacker(line);
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.err.find("usage:")) << result.err;
  }
}

TEST_F(PackerTest, HelpExplainsEveryArgumentAndTheProductFolderAndPacksNothing) {
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-h"}, {"--product", product_, "--help"}, {"--product", product_, "-h", "--out", out_}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.back());
    RunResult result = RunPacker(line);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    for (const char* word : {"usage:", "--product DIR", "--license FILE", "--extra FILE", "--order MANIFEST",
                             "--out DIR", "list PACKAGE", "Velmora.exe", "Uninstall.exe", "Velmora.drl"})
      EXPECT_NE(std::string::npos, result.out.find(word)) << word << "\n" << result.out;
    // Help must not create the out folder.
    EXPECT_FALSE(fs::exists(out_));
  }
}

// The setup starts Velmora.exe, links to it and registers Uninstall.exe: a package without one
// of them at its top is still made (exit 0, every file packed) but the packer says so.
TEST_F(PackerTest, AProductWithoutTheProgramsTheSetupNamesIsPackedWithAWarning) {
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::string order;  // manifest lines; empty: the whole folder
    std::vector<std::string> missing;
  } cases[] = {
      {"both", {"Velmora.exe", "Uninstall.exe", "readme.txt"}, "", {}},
      {"both, in another case", {"VELMORA.EXE", "uninstall.Exe"}, "", {}},
      {"no uninstaller", {"Velmora.exe", "readme.txt"}, "", {"Uninstall.exe"}},
      {"no product", {"Uninstall.exe", "readme.txt"}, "", {"Velmora.exe"}},
      {"neither", {"readme.txt"}, "", {"Velmora.exe", "Uninstall.exe"}},
      {"only in a subfolder", {"bin/Velmora.exe", "bin/Uninstall.exe"}, "", {"Velmora.exe", "Uninstall.exe"}},
      {"left out by the manifest", {"Velmora.exe", "Uninstall.exe", "readme.txt"}, "Velmora.exe\nreadme.txt\n",
       {"Uninstall.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(product_);
    fs::remove_all(out_);
    fs::create_directories(product_);
    // The product folder is rebuilt for each case so that files from the earlier cases do not
    // count.
    for (const std::string& file : c.files) WriteFile(product_ + "/" + file, "x");
    std::vector<std::string> more;
    if (!c.order.empty()) {
      WriteFile(root_ + "/order.txt", c.order);
      more = {"--order", root_ + "/order.txt"};
    }
    RunResult result = Pack(more);
    ASSERT_EQ(0, result.status) << result.err;
    // The manifest case lists only two of its three files, so only those two are packed.
    EXPECT_EQ(c.order.empty() ? c.files.size() : 2u, PackedEntries().size());
    EXPECT_TRUE(fs::exists(out_ + "/integrity.bin"));
    for (const char* program : {"Velmora.exe", "Uninstall.exe"}) {
      // The warning names the product folder and the missing program. A program with the same name
      // only inside a subfolder, or only in another case, still counts as the program's presence
      // or absence as the table sets it.
      const bool warned = result.err.find("warning: " + product_ + " has no " + program) != std::string::npos;
      const bool missing = std::find(c.missing.begin(), c.missing.end(), program) != c.missing.end();
      EXPECT_EQ(missing, warned) << program << "\n" << result.err;
    }
    // When both programs are there, the packer writes nothing to the error stream.
    if (c.missing.empty()) EXPECT_EQ("", result.err);
  }
}

TEST_F(PackerTest, ListShowsEachEntry) {
  WriteFile(product_ + "/caf\xC3\xA9.txt", "x", 1700000000, 0);
  WriteFile(product_ + "/sub/big.txt", std::string(1000, 'b'), 0, 0);
  ASSERT_EQ(0, Pack().status);
  RunResult result = RunPacker({"list", out_ + "/package.bin"});
  ASSERT_EQ(0, result.status) << result.err;
  // big.txt compresses, so its stored size is not fixed. Only the name and the size are matched,
  // with tabs between the fields.
  const std::string big = "sub\\big.txt\t1000\t";
  EXPECT_NE(std::string::npos, result.out.find("caf\xC3\xA9.txt\t1\t1\t2023-11-14 22:13:20 UTC\n")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find(big)) << result.out;
  // Entries are listed in byte order, so sub\big.txt, whose time is 0, comes last, and the total
  // count follows right after it.
  EXPECT_NE(std::string::npos, result.out.find("1970-01-01 00:00:00 UTC\n2 files\n")) << result.out;
}

TEST_F(PackerTest, ListReportsADamagedPackage) {
  WriteFile(product_ + "/a.txt", std::string(3000, 'a'));
  WriteFile(product_ + "/b.txt", NoiseBytes(100, 9));
  ASSERT_EQ(0, Pack().status);
  const std::string good = ReadFile(out_ + "/package.bin");
  // Uses the same start-of-data rule as the layout test, so the damage below lands at a known
  // offset.
  const uint32_t dataStart = 8 + ((WordAt(good, 0) + 3) & ~3u);
  std::string badDirectory = good;
  // Byte 10 lies just past the 8-byte header, inside the first directory entry.
  badDirectory[10] ^= 0x55;
  std::string hugeDirectorySize = good;
  // Byte 7 is the top byte of the word at offset 4. Setting it to 0x7F makes that size far larger
  // than the file.
  hugeDirectorySize[7] = 0x7F;
  struct Case {
    const char* label;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"header only", good.substr(0, 5), "header"},
      {"directory cut", good.substr(0, 12), "run past the end"},
      {"directory damaged", badDirectory, "directory"},
      {"directory size out of proportion", hugeDirectorySize, "cannot come from"},
      {"data cut", good.substr(0, good.size() - 10), "runs past the end of the package"},
      {"compressed data damaged",
       good.substr(0, dataStart + 4) + std::string(good.size() - dataStart - 4, '\x11'), "decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(root_ + "/bad.bin", c.bytes);
    RunResult result = RunPacker({"list", root_ + "/bad.bin"});
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.err.find("bad.bin: damaged package")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.reason)) << result.err;
  }
  // Names the setup program would refuse: the same rule, the same words.
  struct Named {
    std::vector<std::string> names;
    std::string reason;
  } named[] = {
      {{"..\\evil.dll"}, "\"..\""},
      {{"C:\\evil.dll"}, "Windows does not allow"},
      {{"Help\\Aux.txt"}, "device name"},
      {{"Velmora.drl"}, "writes itself"},
      {{"Help\\Guide.txt", "help\\GUIDE.txt"}, "same Windows file"},
  };
  // fixture::Package builds packages with names the packer itself would refuse. This tests list's
  // own name check directly, and its message must use the same words as the packer's.
  for (const Named& c : named) {
    SCOPED_TRACE(c.names[0]);
    std::vector<fixture::PackagedFile> files;
    for (const std::string& name : c.names) files.push_back({name, "x", 0, fixture::Storage::Raw, ""});
    WriteFile(root_ + "/bad.bin", fixture::Package(files));
    RunResult result = RunPacker({"list", root_ + "/bad.bin"});
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.err.find("bad.bin: damaged package")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.reason)) << result.err;
  }
  // A path that does not exist also gives status 2, and the message names the file.
  RunResult missing = RunPacker({"list", root_ + "/none.bin"});
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("none.bin")) << missing.err;
}

}  // namespace
