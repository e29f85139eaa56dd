// The world's resources: data resources replaced, added and removed; damaged .res files.
#include <fstream>

#include "payload/package_format.h"
#include "resources/resource.h"
#include "support/world_fixture.h"

namespace {

class WorldResources : public WorldTest {
 protected:
  // Returns the bytes of an RT_RCDATA resource, or a text naming the last error, so that a missing
  // resource can be compared as a string.
  std::string Bytes(int id) {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_RCDATA);
    if (!found) return "<error " + std::to_string(GetLastError()) + ">";
    return std::string((const char*)LockResource(LoadResource(nullptr, found)), SizeofResource(nullptr, found));
  }
  // Writes the bytes in binary to a file beside root_, named root_ plus a dash and the name, and
  // returns its path; inside this class the name hides the Win32 WriteFile.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = root_ + "-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(WorldResources, DataResourcesAreReplacedAddedAndRemoved) {
  world::SetDataResource(IDR_AGREEMENT, "first");
  HRSRC old = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_AGREEMENT), RT_RCDATA);
  // The pointer is taken before the resource is replaced, so the check below can show that earlier
  // data stays readable.
  const char* oldData = (const char*)LockResource(LoadResource(nullptr, old));
  // The embedded zero is kept, which makes the data 6 bytes.
  world::SetDataResource(IDR_AGREEMENT, std::string("sec\0nd", 6));
  world::SetDataResource(IDR_PACKAGE, "package");
  EXPECT_EQ(std::string("sec\0nd", 6), Bytes(IDR_AGREEMENT));
  EXPECT_EQ("package", Bytes(IDR_PACKAGE));
  // What the program already holds stays readable.
  EXPECT_EQ("first", std::string(oldData, 5));
  world::RemoveDataResource(IDR_AGREEMENT);
  // The two removals report different errors: 1814 while another data resource is still there,
  // 1813 once none is left.
  EXPECT_EQ("<error 1814>", Bytes(IDR_AGREEMENT));
  world::RemoveDataResource(IDR_PACKAGE);
  EXPECT_EQ("<error 1813>", Bytes(IDR_PACKAGE));
  // The dialogs are untouched.
  EXPECT_NE(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(IDD_MAIN), RT_DIALOG));
}

TEST_F(WorldResources, DamagedResourceFilesLoadNothing) {
  std::ifstream in(VELMORA_DIALOGS_RES, std::ios::binary);
  std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 64u);
  // Every failed load below must leave this resource as it is.
  world::SetDataResource(IDR_AGREEMENT, "kept");
  // Keeps the first 32 bytes and everything from byte 40 of the good file and swaps the eight
  // bytes between for the fixed ones; the case list names the result.
  std::string bigHeader = good.substr(0, 32) + std::string("\x10\0\0\0\xF0\xFF\xFF\xFF", 8) + good.substr(40);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not a .res", "MZ this is an executable, not resources"},
      {"cut in an entry", good.substr(0, good.size() - 7)},
      {"header larger than the file", bigHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every damaged file is refused, and the resource set before survives each attempt.
    EXPECT_FALSE(world::LoadResourceFile(WriteFile("bad.res", c.bytes)));
    EXPECT_EQ("kept", Bytes(IDR_AGREEMENT));
  }
  // A file that does not exist is refused as well, while the untouched good bytes load.
  EXPECT_FALSE(world::LoadResourceFile(root_ + "-no-such.res"));
  EXPECT_TRUE(world::LoadResourceFile(WriteFile("good.res", good)));
}

}  // namespace
