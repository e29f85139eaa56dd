// One-shot decoding: both wrappers, and every way a stream can fail.
#include <gtest/gtest.h>

#include <string>

#include "support/package_writer.h"
#include "payload/package.h"

using namespace fixture;

namespace {

// One Decompress call as seen by the caller: its status, the count it reported, and the bytes it
// wrote up to that count.
struct Decoded {
  int status;
  DWORD produced;
  std::string bytes;
};

Decoded Decode(const std::string& stream, DWORD capacity) {
  // The buffer is 16 bytes past the capacity and filled with '#', so a write beyond the capacity
  // shows up as a changed guard byte in the check below.
  std::string out(capacity + 16, '#');
  DWORD produced = 12345;
  int status = Decompress(&out[0], capacity, stream.data(), static_cast<DWORD>(stream.size()), &produced);
  EXPECT_EQ(std::string(16, '#'), out.substr(capacity)) << "nothing written past the capacity";
  // Bytes are kept only when the reported count fits the capacity; a larger count gives an empty
  // string instead of reading into the guard.
  return {status, produced, out.substr(0, produced <= capacity ? produced : 0)};
}

TEST(DecompressTest, StatusForEachKindOfStream) {
  // A 21-byte prefix plus 500 repeats gives 521 bytes, the size used as the exact capacity.
  const std::string text = "Velmora family trees " + std::string(500, 'g');
  const std::string zlib = Deflate(text);
  const std::string gzip = Deflate(text, 31);
  const DWORD size = static_cast<DWORD>(text.size());
  struct Case {
    const char* label;
    std::string stream;
    // A capacity of size - 1 makes an otherwise good stream one byte too large, which must give
    // Z_BUF_ERROR.
    DWORD capacity;
    int status;
  } cases[] = {
      {"zlib wrapper", zlib, size, Z_OK},
      {"gzip wrapper", gzip, size, Z_OK},
      {"room to spare", zlib, size + 100, Z_OK},
      {"decodes to more than the capacity", zlib, size - 1, Z_BUF_ERROR},
      {"cut short", zlib.substr(0, zlib.size() / 2), size, Z_DATA_ERROR},
      {"gzip cut before its trailer", gzip.substr(0, gzip.size() - 4), size, Z_DATA_ERROR},
      {"no input", "", size, Z_DATA_ERROR},
      {"not a stream", "this is plain text", size, Z_DATA_ERROR},
      {"needs a dictionary", Deflate(text, 15, 9, "family"), size, Z_DATA_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Decoded decoded = Decode(c.stream, c.capacity);
    EXPECT_EQ(c.status, decoded.status);
    // Only successful cases check the count and bytes; failing ones check the status alone.
    if (c.status == Z_OK) {
      EXPECT_EQ(size, decoded.produced);
      EXPECT_EQ(text, decoded.bytes);
    }
  }
}

TEST(DecompressTest, ProducedCountsWhatAShortStreamGave) {
  const std::string text = "abc";
  // A capacity of 10 for 3 decoded bytes still succeeds, reporting 3 rather than 10.
  Decoded decoded = Decode(Deflate(text), 10);
  EXPECT_EQ(Z_OK, decoded.status);
  EXPECT_EQ(3u, decoded.produced) << "callers compare produced with the size they expect";
}

}  // namespace
