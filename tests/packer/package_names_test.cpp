// The one rule for package names that the packer and the setup program share: what each name
// is refused for, the case folding against the code page's own table, and the doubled names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/cp1252.h"
#include "payload/package_format.h"
#include "payload/package_names.h"

namespace {

// Each name is checked with 1 as the second argument. The table shows which check wins when a name
// breaks more than one rule: "C:\\x" reports BAD_CHARACTER and not ABSOLUTE, "..." reports
// TRAILING_DOT_OR_SPACE and not DOTS_PART, and "" reports EMPTY_PART. It also pins the edges of
// the device rule. COM0, COM10, CONSOLE and NULL.txt pass. CON, con.txt, Prn.a.b and "CON .txt"
// are refused, and so is a device name in any folder part ("x\\aux", "nUl\\x").
TEST(PackageNames, EachNameGetsItsProblem) {
  struct Case {
    std::string name;
    PackageNameProblem problem;
  } cases[] = {
      {"Velmora.exe", PACKAGE_NAME_SAFE},
      {"Help\\Guide.txt", PACKAGE_NAME_SAFE},
      {"..Hidden", PACKAGE_NAME_SAFE},
      {" Leading.txt", PACKAGE_NAME_SAFE},
      {"COM10", PACKAGE_NAME_SAFE},
      {"COM0", PACKAGE_NAME_SAFE},
      {"CONSOLE", PACKAGE_NAME_SAFE},
      {"NULL.txt", PACKAGE_NAME_SAFE},
      {"Help\\Uninstall.cfg", PACKAGE_NAME_SAFE},
      {"Velmora.drl.old", PACKAGE_NAME_SAFE},
      {"\xE9t\xE9.txt", PACKAGE_NAME_SAFE},
      {"\\evil.dll", PACKAGE_NAME_ABSOLUTE},
      {"\\\\server\\share\\x", PACKAGE_NAME_ABSOLUTE},
      {"", PACKAGE_NAME_EMPTY_PART},
      {"a\\\\b", PACKAGE_NAME_EMPTY_PART},
      {"a\\", PACKAGE_NAME_EMPTY_PART},
      {"..", PACKAGE_NAME_DOTS_PART},
      {"a\\..\\b", PACKAGE_NAME_DOTS_PART},
      {".\\a", PACKAGE_NAME_DOTS_PART},
      {"C:\\x", PACKAGE_NAME_BAD_CHARACTER},
      {"C:x", PACKAGE_NAME_BAD_CHARACTER},
      {"file.txt:stream", PACKAGE_NAME_BAD_CHARACTER},
      {"a/b", PACKAGE_NAME_BAD_CHARACTER},
      {"a\tb", PACKAGE_NAME_BAD_CHARACTER},
      {"a*", PACKAGE_NAME_BAD_CHARACTER},
      {"a?", PACKAGE_NAME_BAD_CHARACTER},
      {"<a>", PACKAGE_NAME_BAD_CHARACTER},
      {"a|b", PACKAGE_NAME_BAD_CHARACTER},
      {"\"a\"", PACKAGE_NAME_BAD_CHARACTER},
      {"...", PACKAGE_NAME_TRAILING_DOT_OR_SPACE},
      {"a.", PACKAGE_NAME_TRAILING_DOT_OR_SPACE},
      {"a \\b", PACKAGE_NAME_TRAILING_DOT_OR_SPACE},
      {" ", PACKAGE_NAME_TRAILING_DOT_OR_SPACE},
      {"CON", PACKAGE_NAME_DEVICE},
      {"con.txt", PACKAGE_NAME_DEVICE},
      {"Prn.a.b", PACKAGE_NAME_DEVICE},
      {"x\\aux", PACKAGE_NAME_DEVICE},
      {"nUl\\x", PACKAGE_NAME_DEVICE},
      {"COM1", PACKAGE_NAME_DEVICE},
      {"com9.log", PACKAGE_NAME_DEVICE},
      {"LPT1", PACKAGE_NAME_DEVICE},
      {"lpt9.x", PACKAGE_NAME_DEVICE},
      {"COM\xB9", PACKAGE_NAME_DEVICE},
      {"LPT\xB2.txt", PACKAGE_NAME_DEVICE},
      {"LPT\xB3", PACKAGE_NAME_DEVICE},
      {"CON .txt", PACKAGE_NAME_DEVICE},
      {"Uninstall.cfg", PACKAGE_NAME_RESERVED},
      {"uninstall.CFG", PACKAGE_NAME_RESERVED},
      {"Uninstall.tmp", PACKAGE_NAME_RESERVED},
      {"VELMORA.DRL", PACKAGE_NAME_RESERVED},
      {std::string(MAX_NAME_LENGTH, 'n'), PACKAGE_NAME_SAFE},
      {std::string(MAX_NAME_LENGTH + 1, 'n'), PACKAGE_NAME_TOO_LONG},
  };
  // The name is streamed after a failure because the table has more than fifty rows and the
  // failure must show which one broke.
  for (const Case& c : cases) EXPECT_EQ(c.problem, CheckPackageName(c.name.c_str(), 1)) << c.name;
  // The setup writes its own names through the same guard.
  EXPECT_EQ(PACKAGE_NAME_SAFE, CheckPackageName(RESERVED_EXTRA_FILE_NAME, 0));
}

TEST(PackageNames, CaseIsFoldedAsTheCodePageTableFoldsIt) {
  // Every pair of one-character strings is tried, which is 255 × 255 comparisons. Byte 0 is
  // skipped because it would end the string. ASSERT stops at the first mismatch, so a broken fold
  // table gives one failure instead of thousands.
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const char x[2] = {(char)a, 0}, y[2] = {(char)b, 0};
      // The expected answer comes only from cp1252::Upper. CompareFoldedNames must return 0
      // exactly when both bytes map to the same upper-case byte, and non-zero otherwise.
      const bool same = cp1252::Upper((unsigned char)a) == cp1252::Upper((unsigned char)b);
      ASSERT_EQ(same, CompareFoldedNames(x, y) == 0) << a << " " << b;
    }
  }
}

TEST(PackageNames, DoubledNamesAreFoundAmongThousands) {
  std::vector<std::string> storage;
  // The 4000 names are spread over 20 folders by i % 20, and each file number is used once, so no
  // two names collide under any case folding.
  for (int i = 0; i < 4000; ++i) storage.push_back("Module" + std::to_string(i % 20) + "\\file" + std::to_string(i) + ".dat");
  std::vector<const char*> names;
  for (const std::string& name : storage) names.push_back(name.c_str());
  const char* first = nullptr;
  const char* second = nullptr;
  // With no colliding pair, FindSameNames returns 0.
  EXPECT_EQ(0, FindSameNames(names.data(), names.size(), &first, &second));

  // 1207 % 20 is 7, so "Module7\\file1207.dat" is already in the list, and this spelling differs
  // from it only in case.
  storage.push_back("MODULE7\\FILE1207.DAT");  // file1207 is in Module7
  // The pointers are rebuilt because push_back may reallocate storage, which would leave the
  // earlier c_str() pointers dangling.
  names.clear();
  for (const std::string& name : storage) names.push_back(name.c_str());
  ASSERT_EQ(1, FindSameNames(names.data(), names.size(), &first, &second));
  EXPECT_EQ(0, CompareFoldedNames(first, "module7\\file1207.dat"));
  EXPECT_EQ(0, CompareFoldedNames(second, "module7\\file1207.dat"));
  // The two reported names must be the two different spellings, not the same entry reported twice.
  EXPECT_NE(std::string(first), std::string(second));
}

}  // namespace
