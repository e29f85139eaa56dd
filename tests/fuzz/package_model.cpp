// The package layout, read the plain way: a header of two sizes, the zlib directory, and the
// data area where each entry's stored bytes start on a multiple of four.
#include "fuzz/package_model.h"

#include <string.h>
#include <zlib.h>

#include "payload/package_names.h"

namespace fuzz {
namespace {

// A deflate stream cannot expand its input more than this much.
const uint64_t kMaxExpansion = 1032;

// Rounds up to the next multiple of four, so Align4(5) is 8 and Align4(8) stays 8; this is the
// data alignment both the header padding and each entry's data use.
uint64_t Align4(uint64_t n) { return (n + 3) & ~3ull; }

// Appends the word least significant byte first, the same order ReadWord reads back.
void PutWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += (char)((value >> (8 * i)) & 0xFF);
}

}  // namespace

uint32_t ReadWord(const std::string& bytes, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Fills `out` to exactly `size` bytes up front and inflates into it in one call, so output longer
// than `size` cannot fit and stops the stream short of its end.
bool InflateExactly(const std::string& stored, size_t size, std::string* out) {
  // A stated size beyond what a deflate stream of this length could produce is refused before any
  // allocation; the 64 leaves room for tiny streams and headers.
  if (size > stored.size() * kMaxExpansion + 64) return false;
  out->assign(size, '\0');
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  // A window of 15 plus 32 lets zlib detect a zlib or a gzip header by itself.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
  stream.next_in = (Bytef*)stored.data();
  stream.avail_in = (uInt)stored.size();
  stream.next_out = (Bytef*)&(*out)[0];
  stream.avail_out = (uInt)size;
  // Z_FINISH with all input given at once: success needs Z_STREAM_END and the byte count to match.
  int status = inflate(&stream, Z_FINISH);
  size_t produced = stream.total_out;
  inflateEnd(&stream);
  return status == Z_STREAM_END && produced == size;
}

std::string DeflateBytes(const std::string& bytes, int level) {
  uLongf capacity = compressBound((uLong)bytes.size());
  std::string out(capacity, '\0');
  compress2((Bytef*)&out[0], &capacity, (const Bytef*)bytes.data(), (uLong)bytes.size(), level);
  out.resize(capacity);
  return out;
}

// The layout is the compressed directory's size, then the decoded directory's size, then the
// stream zero-padded to four, then `data`; for a 10-byte stream the data starts at 8 + 12 = 20.
std::string AssemblePackage(const std::string& directory, const std::string& data, int level) {
  std::string compressed = DeflateBytes(directory, level);
  std::string package;
  PutWord(package, (uint32_t)compressed.size());
  PutWord(package, (uint32_t)directory.size());
  package += compressed;
  while (package.size() % 4 != 0) package += '\0';
  return package + data;
}

ModelPackage ReadPackageModel(const std::string& resource) {
  ModelPackage model;
  if (resource.size() < 8) return model;
  uint64_t storedSize = ReadWord(resource, 0), directorySize = ReadWord(resource, 4);
  // A zero directory size is refused outright, leaving directoryGood false.
  if (8 + storedSize > resource.size() || directorySize == 0) return model;
  if (!InflateExactly(resource.substr(8, storedSize), directorySize, &model.directory)) return model;
  model.directoryGood = true;
  const std::string& directory = model.directory;
  uint64_t dataStart = 8 + Align4(storedSize);
  // Clamped so a stream that ends inside its padding gives an empty data area instead of a
  // negative size.
  if (dataStart > resource.size()) dataStart = resource.size();
  uint64_t dataSize = resource.size() - dataStart;
  uint64_t at = 0, dataAt = 0;
  for (;;) {
    if (at + 4 > directory.size()) {
      model.walkEndedEarly = true;
      break;
    }
    uint32_t size = ReadWord(directory, at);
    // An installed size of zero ends the list of entries normally, without walkEndedEarly.
    if (size == 0) break;
    // Each directory record holds its sizes in its first 16 bytes and a zero-ended name after
    // them; with no terminator the record is incomplete.
    size_t nameEnd = at + 16 < directory.size() ? directory.find('\0', at + 16) : std::string::npos;
    if (nameEnd == std::string::npos) {
      model.walkEndedEarly = true;
      break;
    }
    ModelEntry entry;
    entry.size = size;
    entry.storedSize = ReadWord(directory, at + 4);
    entry.name = directory.substr(at + 16, nameEnd - (at + 16));
    // Only a stored size between 1 and size-1 counts as compressed; zero or at least the installed
    // size means raw bytes.
    bool compressed = entry.storedSize > 0 && entry.storedSize < size;
    // Compressed entries occupy their stored size; raw ones are read for their installed size.
    uint64_t occupied = compressed || entry.storedSize > size ? entry.storedSize : size;
    // The walk stops at the first entry whose data runs past the area, or whose stated expansion
    // no deflate stream could reach.
    if (dataAt + occupied > dataSize || (compressed && size > (uint64_t)entry.storedSize * kMaxExpansion)) {
      model.walkEndedEarly = true;
      break;
    }
    if (compressed)
      entry.decodes = InflateExactly(resource.substr(dataStart + dataAt, entry.storedSize), size, &entry.bytes);
    else {
      entry.bytes = resource.substr(dataStart + dataAt, size);
      entry.decodes = true;
    }
    // The next entry's data starts after this one's stored size rounded up to four, and its
    // directory record after the name's terminator rounded up to four: a name ending at offset 21
    // puts the next record at 24.
    dataAt += Align4(entry.storedSize);
    at = Align4(nameEnd + 1);
    model.entries.push_back(std::move(entry));
  }
  return model;
}

// Refuses on the first name the package rule rejects; only when all pass are the names checked
// against each other.
bool HasRefusedName(const ModelPackage& package) {
  std::vector<const char*> names;
  for (const ModelEntry& entry : package.entries) {
    if (CheckPackageName(entry.name.c_str(), 1) != PACKAGE_NAME_SAFE) return true;
    names.push_back(entry.name.c_str());
  }
  const char* first;
  const char* second;
  return FindSameNames(names.data(), names.size(), &first, &second) != 0;
}

}  // namespace fuzz
