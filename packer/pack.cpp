// velmora-pack: the writer and the checking reader of the setup program's data resources.
#include "pack.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>

#include "codepage/cp1252.h"
#include "payload/package_format.h"
#include "payload/package_names.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

// Appends value as four bytes, least significant first, so 0x01020304 is written as 04 03 02 01;
// every word of the package, packed text and integrity record is laid out this way.
void PutWord(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reverses PutWord: reads the four bytes at `at` with the last one as the most significant. The
// caller must first make sure that at + 4 does not pass the end of bytes, because nothing here
// checks it.
uint32_t GetWord(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Pads with zero bytes until the size is a multiple of PACKAGE_ALIGNMENT, so that the next
// directory entry or file's data starts on a boundary that Align finds again when decoding.
void PadToAlignment(std::string* out) {
  while (out->size() % PACKAGE_ALIGNMENT != 0) out->push_back('\0');
}

// Rounds n up to the next multiple of PACKAGE_ALIGNMENT by adding alignment - 1 and clearing the
// low bits. The mask gives that result only for a power-of-two alignment. A value that is already
// aligned stays unchanged.
uint64_t Align(uint64_t n) { return (n + PACKAGE_ALIGNMENT - 1) & ~uint64_t{PACKAGE_ALIGNMENT - 1}; }

// zlib stream of data at the strongest level: the same bytes for the same input.
std::string Compress(const std::string& data) {
  uLongf capacity = compressBound(static_cast<uLong>(data.size()));
  std::string out(capacity, '\0');
  // When compression fails, the empty result tells callers to store the bytes raw instead. For the
  // packed text, an empty input never gets here.
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &capacity,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return std::string();
  out.resize(capacity);
  return out;
}

// One inflate (zlib or gzip header) that must end its stream with exactly `size` bytes.
bool InflateExactly(const char* src, size_t srcSize, uint32_t size, std::string* out) {
  // With room for size + 1 bytes, a stream that decodes to more than size fills the spare byte.
  // Its total_out then differs from size, so the check below fails even though the output did not
  // overflow.
  out->assign(size + 1, '\0');  // one spare byte shows a stream that decodes to more
  z_stream stream{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
  stream.avail_in = static_cast<uInt>(srcSize);
  stream.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
  stream.avail_out = size + 1;
  // A window value of 15 + 32 lets zlib detect on its own whether the stream has a zlib or a gzip
  // header.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
  // Z_FINISH asks for the whole stream in one call. Only Z_STREAM_END means the stream ended
  // inside the given input and output. Truncated input or a full buffer gives another status and
  // is refused.
  const int status = inflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  // total_out is read before inflateEnd frees the stream's state. The stream is ended on every
  // path once inflateInit2 has succeeded.
  inflateEnd(&stream);
  if (status != Z_STREAM_END || produced != size) return false;
  out->resize(size);
  return true;
}

// The decoded sizes the setup program believes: what deflate can make of the stored bytes.
bool PlausibleDecodedSize(uint64_t decoded, uint64_t stored) {
  // A decoded size is accepted only if it is at most kMaxFileSize and at most MAX_EXPANSION times
  // the stored size. A stored size of 0 therefore allows only a decoded size of 0, and a forged
  // header cannot make the reader allocate a huge buffer.
  return decoded <= kMaxFileSize && decoded <= stored * MAX_EXPANSION;
}

// Reads the whole stream through rdbuf. Only a hard read error (badbit) counts as failure, so an
// empty file gives an empty string.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  *bytes = content.str();
  return true;
}

// Writes through a temporary file so that a failed run leaves no half-written resource.
bool WriteWholeFile(const fs::path& path, const std::string& bytes, std::string* error) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is closed before it is tested, so that errors while flushing buffered data also
    // show up in !out.
    out.close();
    if (!out) {
      *error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
      // The message is built before remove runs, so strerror still reports the errno of the failed
      // write.
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code code;
  fs::rename(temporary, path, code);
  if (code) {
    *error = "cannot write " + path.string() + ": " + code.message();
    fs::remove(temporary, code);
    return false;
  }
  return true;
}

// The file's modification time as a FILETIME.
bool ModificationTime(const std::string& path, uint64_t* fileTime) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  // Converts to 100 ns ticks: whole seconds times 10000000 plus nanoseconds / 100, counted from
  // kUnixEpochAsFileTime. For example, 1 s and 500 ns after the Unix epoch gives
  // kUnixEpochAsFileTime + 10000005. Times before the FILETIME origin are clamped to 0.
  const int64_t ticks = kUnixEpochAsFileTime + static_cast<int64_t>(status.st_mtim.tv_sec) * 10000000 +
                        status.st_mtim.tv_nsec / 100;
  *fileTime = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  return true;
}

// Why the setup program would refuse a package name (payload/package_names.h).
std::string NameProblemText(PackageNameProblem problem, size_t length) {
  // length is used only for the too-long message. PACKAGE_NAME_SAFE falls out of the switch to the
  // text after it.
  switch (problem) {
    case PACKAGE_NAME_SAFE: break;
    case PACKAGE_NAME_ABSOLUTE: return "the name is absolute: it starts with a separator";
    case PACKAGE_NAME_EMPTY_PART: return "the name has an empty part";
    case PACKAGE_NAME_DOTS_PART: return "the name has a \".\" or \"..\" part";
    case PACKAGE_NAME_BAD_CHARACTER:
      return "the name has a character Windows does not allow in file names (: / \\ < > \" | ? * or a control character)";
    case PACKAGE_NAME_TRAILING_DOT_OR_SPACE: return "a part of the name ends in a dot or a space, which Windows drops";
    case PACKAGE_NAME_DEVICE:
      return "a part of the name is a Windows device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension)";
    case PACKAGE_NAME_RESERVED:
      return "the name is one the setup program writes itself into the install folder (" RESERVED_LOG_NAME ", "
             RESERVED_LOG_TEMPORARY_NAME ", " RESERVED_EXTRA_FILE_NAME ")";
    case PACKAGE_NAME_TOO_LONG:
      return "the name is " + std::to_string(length) +
             " characters long; no install path of at most 259 characters can hold more than " +
             std::to_string(kMaxNameLength);
  }
  return "the name is safe";
}

// Rejects a path that is not a regular file. If file_size fails, its error is ignored and the read
// is tried anyway. Only a size that is known and larger than kMaxFileSize is refused before
// reading, so a huge file is never loaded.
bool ReadInput(const std::string& path, const char* what, std::string* bytes, std::string* error) {
  std::error_code code;
  if (!fs::is_regular_file(path, code)) {
    *error = std::string("missing input: ") + what + " " + path + " is not a readable file";
    return false;
  }
  const uintmax_t size = fs::file_size(path, code);
  if (!code && size > kMaxFileSize) {
    *error = std::string(what) + " " + path + " is " + std::to_string(size) + " bytes, more than the " +
             std::to_string(kMaxFileSize) + " bytes (2 GiB - 1) the setup program can install";
    return false;
  }
  if (!ReadWholeFile(path, bytes)) {
    *error = std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The name is checked before the file is read, so a name the setup would refuse fails without
// loading the bytes. Then come, in order, the read, the empty-file check and the time. The first
// failure stops the file.
bool CheckedProductFile(const std::string& productDir, const std::string& relativePath,
                        InputFile* file, std::string* error) {
  const std::string path = (fs::path(productDir) / relativePath).string();
  std::string reason;
  if (!PackageName(relativePath, &file->name, &reason)) {
    *error = "cannot pack " + path + ": " + reason;
    return false;
  }
  if (!ReadInput(path, "product file", &file->bytes, error)) return false;
  // EncodePackage writes the original size as the entry's first word, and DecodePackage stops at a
  // size of 0. An empty file would end the directory early and hide every entry after it.
  if (file->bytes.empty()) {
    *error = "cannot pack " + path + ": the file is empty, and an empty file cannot be carried (a size of 0 ends the package directory)";
    return false;
  }
  if (!ModificationTime(path, &file->time)) {
    *error = "cannot read the time of " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The regular files below productDir, as '/'-separated relative paths.
bool ListProductFolder(const std::string& productDir, std::vector<std::string>* paths,
                       std::string* error) {
  std::error_code code;
  // The order in which directory entries come is not defined, which is why CollectProduct sorts
  // the listing afterwards. Any iterator error stops the loop and is reported after it.
  fs::recursive_directory_iterator it(productDir, code), end;
  for (; !code && it != end; it.increment(code)) {
    const fs::path& path = it->path();
    std::error_code statusCode;
    // Folders are skipped because their files come from the recursion. Anything else that is not a
    // regular file, such as a socket or a dangling link, fails the whole listing.
    if (it->is_directory(statusCode)) continue;
    if (!it->is_regular_file(statusCode)) {
      *error = "cannot pack " + path.string() + ": not a regular file";
      return false;
    }
    // generic_string uses '/' on every platform, so PackageName sees the same separator for listed
    // paths as for manifest lines.
    paths->push_back(path.lexically_relative(productDir).generic_string());
  }
  if (code) {
    *error = "cannot list " + productDir + ": " + code.message();
    return false;
  }
  return true;
}

// Keeps the manifest's order and makes no sorting or duplicate check here. Those are left to
// CollectProduct's FindSameNames.
bool ReadManifest(const std::string& manifestPath, std::vector<std::string>* paths,
                  std::string* error) {
  std::string text;
  if (!ReadInput(manifestPath, "manifest", &text, error)) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A CRLF line arrives from getline with a trailing '\r'. Dropping it lets manifests written on
    // Windows give the same names as LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Manifest paths may use '\\' as a separator. Turning it into '/' before PackageName means a
    // backslash is not refused as a bad character.
    std::replace(line.begin(), line.end(), '\\', '/');
    paths->push_back(line);
  }
  return true;
}

}  // namespace

// Strict: malformed UTF-8, a character 1252 lacks or one of its unassigned bytes fails.
bool Utf8ToCp1252(const std::string& utf8, std::string* out) {
  // Builds into a local string so that *out is left untouched when any character fails.
  std::string converted;
  size_t at = 0;
  while (at < utf8.size()) {
    uint32_t codePoint;
    unsigned char byte;
    // DecodeUtf8 returns the sequence's byte length, or 0 for malformed input, which stops the
    // loop before `at` could fail to advance.
    size_t length = cp1252::DecodeUtf8(utf8, at, &codePoint);
    if (length == 0 || !cp1252::FromUnicode(codePoint, &byte) || !cp1252::IsAssigned(byte)) return false;
    converted.push_back(static_cast<char>(byte));
    at += length;
  }
  *out = converted;
  return true;
}

// The five unassigned bytes show as U+FFFD.
std::string Cp1252ToUtf8(const std::string& ansi) {
  // Used only for messages and listings, so that cp1252 names and text show correctly in UTF-8
  // terminals.
  std::string out;
  for (char c : ansi) {
    const unsigned char u = static_cast<unsigned char>(c);
    cp1252::AppendUtf8(out, cp1252::IsAssigned(u) ? cp1252::ToUnicode(u) : 0xFFFD);
  }
  return out;
}

// A lone CR, a lone LF and a CRLF pair each become a single CRLF, so "a\rb\nc\r\n" gives
// "a\r\nb\r\nc\r\n". Running it twice changes nothing more.
std::string ToCrlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // Skipping the LF of a CRLF pair keeps it from becoming a second line end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The order of steps matters. Conversion comes first, so the checks see the cp1252 bytes the setup
// will see. The backslash test comes before '/' is turned into '\\', because afterwards a literal
// backslash in a Linux name could no longer be told apart from a separator.
bool PackageName(const std::string& relativePath, std::string* name, std::string* reason) {
  std::string converted;
  if (!Utf8ToCp1252(relativePath, &converted)) {
    *reason = "the name is not representable in code page 1252";
    return false;
  }
  // A backslash inside a Linux file name would become a separator.
  if (converted.find('\\') != std::string::npos) {
    *reason = NameProblemText(PACKAGE_NAME_BAD_CHARACTER, 0);
    return false;
  }
  std::string packaged = converted;
  std::replace(packaged.begin(), packaged.end(), '/', '\\');
  const PackageNameProblem problem = CheckPackageName(packaged.c_str(), 1);
  if (problem != PACKAGE_NAME_SAFE) {
    *reason = NameProblemText(problem, packaged.size());
    return false;
  }
  *name = packaged;
  return true;
}

bool CollectProduct(const std::string& productDir, const std::string& manifestPath,
                    std::vector<InputFile>* files, std::string* error) {
  // Checked up front, so that a missing folder gives a missing-input message rather than a listing
  // error.
  std::error_code code;
  if (!fs::is_directory(productDir, code)) {
    *error = "missing input: product folder " + productDir + " is not a folder";
    return false;
  }
  std::vector<std::string> paths;
  // Without a manifest every file below the folder is packed. With one, only the files it lists
  // are packed, and in that order.
  if (manifestPath.empty() ? !ListProductFolder(productDir, &paths, error)
                           : !ReadManifest(manifestPath, &paths, error))
    return false;
  std::vector<InputFile> collected;
  for (const std::string& relativePath : paths) {
    InputFile file;
    // Stops at the first file that cannot be packed. *files stays unchanged because the results
    // are gathered in `collected`.
    if (!CheckedProductFile(productDir, relativePath, &file, error)) return false;
    collected.push_back(std::move(file));
  }
  if (manifestPath.empty()) {
    // Sorts by the cp1252 bytes of the packaged names, with '\\' as separator, so the same folder
    // always gives the same package. Manifest order is kept as given.
    std::sort(collected.begin(), collected.end(),
              [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
  }
  // Windows names are case-insensitive: two such files would overwrite each other.
  std::vector<const char*> names;
  // The pointers point into collected's strings and stay valid because collected is not changed
  // again before the check.
  for (const InputFile& file : collected) names.push_back(file.name.c_str());
  const char* first = nullptr;
  const char* second = nullptr;
  if (FindSameNames(names.data(), names.size(), &first, &second)) {
    *error = "cannot pack " + Cp1252ToUtf8(second) + ": it names the same Windows file as " + Cp1252ToUtf8(first);
    return false;
  }
  // This also covers a manifest with only blank lines, whose message still names the product
  // folder.
  if (collected.empty()) {
    *error = "missing input: product folder " + productDir + " holds no files";
    return false;
  }
  *files = std::move(collected);
  return true;
}

// Two forms. Compressed is the text length, the stored size and then a zlib stream. Raw is the
// negated length as one word and then the text. For example, 10 bytes that do not shrink are
// written as the word 0xFFFFFFF6 and the 10 bytes. Empty text is a single zero word.
std::string EncodePackedText(const std::string& text) {
  std::string out;
  const std::string compressed = text.empty() ? std::string() : Compress(text);
  // Compression is used only when it saves bytes. Otherwise, or when Compress failed, the raw form
  // is written.
  if (!compressed.empty() && compressed.size() < text.size()) {
    PutWord(&out, static_cast<uint32_t>(text.size()));
    PutWord(&out, static_cast<uint32_t>(compressed.size()));
    out += compressed;
  } else {
    PutWord(&out, static_cast<uint32_t>(-static_cast<int64_t>(text.size())));
    out += text;
  }
  return out;
}

// Output layout: two header words (compressed directory size, directory size), the zlib-compressed
// directory, padding, and then each file's stored bytes, each padded to the alignment. Directory
// entries hold size, stored size, low and high time words and a NUL-ended name, and are padded
// too.
std::string EncodePackage(const std::vector<InputFile>& files) {
  std::string directory;
  std::string data;
  for (const InputFile& file : files) {
    const std::string compressed = Compress(file.bytes);
    // A stored size below the original size tells DecodePackage that the entry is compressed.
    // Files that do not shrink are stored with stored size equal to size and read back raw.
    const bool useCompressed = !compressed.empty() && compressed.size() < file.bytes.size();
    const std::string& stored = useCompressed ? compressed : file.bytes;
    PutWord(&directory, static_cast<uint32_t>(file.bytes.size()));
    PutWord(&directory, static_cast<uint32_t>(stored.size()));
    PutWord(&directory, static_cast<uint32_t>(file.time & 0xFFFFFFFFu));
    PutWord(&directory, static_cast<uint32_t>(file.time >> 32));
    directory += file.name;
    directory.push_back('\0');
    PadToAlignment(&directory);
    data += stored;
    PadToAlignment(&data);
  }
  // A zero size word ends the directory. This is why CheckedProductFile refuses empty files.
  PutWord(&directory, 0);
  const std::string compressedDirectory = Compress(directory);
  std::string out;
  PutWord(&out, static_cast<uint32_t>(compressedDirectory.size()));
  PutWord(&out, static_cast<uint32_t>(directory.size()));
  out += compressedDirectory;
  PadToAlignment(&out);
  out += data;
  return out;
}

// Checks everything the setup program relies on: the header, that the directory decodes to its
// exact stated size, each entry's bounds, names and decoded sizes, and names that collide. entries
// is cleared first and may hold a partial list after a failure.
bool DecodePackage(const std::string& package, std::vector<Entry>* entries, std::string* error) {
  entries->clear();
  if (package.size() < PACKAGE_HEADER_SIZE) {
    *error = "shorter than its 8-byte header";
    return false;
  }
  const uint32_t storedSize = GetWord(package, 0);
  const uint32_t directorySize = GetWord(package, 4);
  // The sum is done in 64 bits, so a stored size near 4 GiB cannot wrap around and pass the bounds
  // check.
  if (uint64_t{PACKAGE_HEADER_SIZE} + storedSize > package.size()) {
    *error = "the directory's " + std::to_string(storedSize) + " stored bytes run past the end";
    return false;
  }
  // A directory needs at least the 4-byte end marker, so smaller stated sizes are refused before
  // inflating.
  if (directorySize < 4 || !PlausibleDecodedSize(directorySize, storedSize)) {
    *error = "a directory size of " + std::to_string(directorySize) + " bytes cannot come from " +
             std::to_string(storedSize) + " stored bytes";
    return false;
  }
  std::string directory;
  if (!InflateExactly(package.data() + PACKAGE_HEADER_SIZE, storedSize, directorySize, &directory)) {
    *error = "the directory does not decode to its stated " + std::to_string(directorySize) + " bytes";
    return false;
  }
  // The data starts after the compressed directory padded up to the alignment, just as
  // EncodePackage's PadToAlignment placed it. If that lies past the end, no data bytes are
  // available, and any entry then fails its bounds check.
  const uint64_t dataStart = PACKAGE_HEADER_SIZE + Align(storedSize);
  const uint64_t dataSize = dataStart > package.size() ? 0 : package.size() - dataStart;
  uint64_t entryAt = 0;
  uint64_t dataAt = 0;
  for (size_t index = 1;; ++index) {
    // The end marker is a zero size word, so the only bytes that must remain here are those up to
    // the stored-size field. A full entry is required only after a nonzero size has been read.
    if (entryAt + ENTRY_STORED_SIZE_OFFSET > directory.size()) {
      *error = "the directory has no end marker";
      return false;
    }
    Entry entry;
    entry.size = GetWord(directory, entryAt + ENTRY_SIZE_OFFSET);
    if (entry.size == 0) break;
    const std::string label = "entry " + std::to_string(index);
    if (entryAt + ENTRY_MIN_SIZE > directory.size()) {
      *error = label + " runs past the end of the directory";
      return false;
    }
    entry.storedSize = GetWord(directory, entryAt + ENTRY_STORED_SIZE_OFFSET);
    entry.time = GetWord(directory, entryAt + ENTRY_TIME_OFFSET) |
                 uint64_t{GetWord(directory, entryAt + ENTRY_TIME_OFFSET + 4)} << 32;
    // The name search starts at the entry's name field. A directory without a NUL after it is
    // malformed.
    const size_t nameEnd = directory.find('\0', entryAt + ENTRY_NAME_OFFSET);
    if (nameEnd == std::string::npos) {
      *error = label + "'s name has no end within the directory";
      return false;
    }
    entry.name = directory.substr(entryAt + ENTRY_NAME_OFFSET, nameEnd - (entryAt + ENTRY_NAME_OFFSET));
    const std::string named = label + " (" + Cp1252ToUtf8(entry.name) + ")";
    // The same check the packer applies, so a package edited by hand cannot bring in a name the
    // packer would have refused.
    const PackageNameProblem problem = CheckPackageName(entry.name.c_str(), 1);
    if (problem != PACKAGE_NAME_SAFE) {
      *error = named + ": " + NameProblemText(problem, entry.name.size());
      return false;
    }
    const bool compressed = entry.storedSize > 0 && entry.storedSize < entry.size;
    // The room the entry takes in the data area: the stored size when it is compressed or larger
    // than size, and otherwise size. For example, size 100 and stored 60 takes 60 and is inflated;
    // size 100 and stored 100 takes 100 and is copied.
    const uint64_t occupied = compressed || entry.storedSize > entry.size ? entry.storedSize : entry.size;
    if (dataAt + occupied > dataSize) {
      *error = named + "'s data runs past the end of the package";
      return false;
    }
    const char* stored = package.data() + dataStart + dataAt;
    if (compressed) {
      if (!PlausibleDecodedSize(entry.size, entry.storedSize) ||
          !InflateExactly(stored, entry.storedSize, entry.size, &entry.bytes)) {
        *error = named + " does not decode to its stated " + std::to_string(entry.size) + " bytes";
        return false;
      }
    } else {
      entry.bytes.assign(stored, entry.size);
    }
    entries->push_back(std::move(entry));
    // The next entry begins at the aligned offset after the name's NUL, matching the padding
    // EncodePackage added.
    entryAt = Align(nameEnd + 1);
    dataAt += Align(entries->back().storedSize);
  }
  std::vector<const char*> names;
  for (const Entry& entry : *entries) names.push_back(entry.name.c_str());
  const char* first = nullptr;
  const char* second = nullptr;
  if (FindSameNames(names.data(), names.size(), &first, &second)) {
    *error = "two entries name the same Windows file: " + Cp1252ToUtf8(first) + " and " + Cp1252ToUtf8(second);
    return false;
  }
  return true;
}

std::string EncodeIntegrityRecord(const std::string& package, const std::string* extra,
                                  const std::string& agreement) {
  // crc32 takes a uInt length, so large inputs are fed in pieces of 2^30 bytes. The result equals
  // a single crc32 over the whole string.
  auto crcOf = [](const std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t at = 0; at < bytes.size();) {
      const size_t piece = std::min<size_t>(bytes.size() - at, 1u << 30);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(piece));
      at += piece;
    }
    return static_cast<uint32_t>(crc);
  };
  std::string out;
  PutWord(&out, INTEGRITY_SIGNATURE);
  // Eight words: signature, flags, package size and CRC, extra file size and CRC (both 0 without
  // an extra file), agreement size and CRC. The flags always include package and agreement, and
  // the extra-file bit only when extra is given.
  PutWord(&out, INTEGRITY_HAS_PACKAGE | INTEGRITY_HAS_AGREEMENT | (extra != nullptr ? INTEGRITY_HAS_EXTRA_FILE : 0));
  PutWord(&out, static_cast<uint32_t>(package.size()));
  PutWord(&out, crcOf(package));
  PutWord(&out, extra != nullptr ? static_cast<uint32_t>(extra->size()) : 0);
  PutWord(&out, extra != nullptr ? crcOf(*extra) : 0);
  PutWord(&out, static_cast<uint32_t>(agreement.size()));
  PutWord(&out, crcOf(agreement));
  return out;
}

bool DecodePackedText(const std::string& packed, std::string* text, std::string* error) {
  if (packed.size() < PACKED_TEXT_HEADER_SIZE) {
    *error = "shorter than its 4-byte length";
    return false;
  }
  // The first word is read as signed 32 bits. Zero or a negative value marks raw text of -length
  // bytes, so 0xFFFFFFF6 means 10 raw bytes. A positive value is the decoded length of a
  // compressed stream.
  const int64_t length = static_cast<int32_t>(GetWord(packed, 0));
  if (length <= 0) {
    // Compares against the bytes after the header, so a raw length longer than what follows is
    // refused instead of being silently cut short by substr.
    if (static_cast<uint64_t>(-length) > packed.size() - PACKED_TEXT_HEADER_SIZE) {
      *error = "the raw text runs past the end";
      return false;
    }
    *text = packed.substr(4, static_cast<size_t>(-length));
    return true;
  }
  if (packed.size() < PACKED_TEXT_COMPRESSED_HEADER_SIZE) {
    *error = "shorter than its 8-byte header";
    return false;
  }
  const uint32_t storedSize = GetWord(packed, 4);
  // The three conditions are checked in order: the stored bytes must lie inside packed, the length
  // must be plausible for them, and the stream must decode to exactly that length.
  if (uint64_t{PACKED_TEXT_COMPRESSED_HEADER_SIZE} + storedSize > packed.size() ||
      !PlausibleDecodedSize(length, storedSize) ||
      !InflateExactly(packed.data() + PACKED_TEXT_COMPRESSED_HEADER_SIZE, storedSize,
                      static_cast<uint32_t>(length), text)) {
    *error = "the text does not decode to its stated " + std::to_string(length) + " bytes";
    return false;
  }
  return true;
}

std::string FormatFileTime(uint64_t fileTime) {
  // Seconds since the Unix epoch, rounded toward zero. FILETIMEs before the epoch give negative
  // seconds.
  const int64_t seconds = static_cast<int64_t>(fileTime / 10000000) - kUnixEpochAsFileTime / 10000000;
  int64_t days = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  // C++ division rounds toward zero, so -1 s gives secondOfDay -1. This moves it to 86399 on the
  // previous day so that the time of day is never negative.
  if (secondOfDay < 0) secondOfDay += 86400, --days;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  const int64_t shifted = days + 719468;
  // For negative day counts, the subtraction makes the division round down instead of toward zero,
  // keeping dayOfEra inside its era.
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t dayOfEra = shifted - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60));
  return text;
}

namespace {

// Printed after every argument error, below the specific message.
const char kUsage[] =
    "usage: velmora-pack --product DIR --license FILE [--extra FILE] [--order MANIFEST] --out DIR\n"
    "       velmora-pack list PACKAGE\n";

// What --help prints: every argument, and what the product folder must hold.
const char kHelp[] =
    "velmora-pack makes the data resources of a Velmora setup from a product folder.\n"
    "\n"
    "usage: velmora-pack --product DIR --license FILE [--extra FILE] [--order MANIFEST] --out DIR\n"
    "       velmora-pack list PACKAGE\n"
    "       velmora-pack --help | -h\n"
    "\n"
    "  --product DIR      the product folder: every file below it is installed, at the same\n"
    "                     relative path, into the install folder (the files keep their times)\n"
    "  --license FILE     the license agreement the setup shows, UTF-8 or code page 1252 text;\n"
    "                     it must be writable in code page 1252 (line ends become CRLF)\n"
    "  --extra FILE       optional: a file installed as Velmora.drl beside the product\n"
    "  --order MANIFEST   optional: a text file naming the files to pack (only those), one\n"
    "                     relative path a line, in the order they are installed (default:\n"
    "                     every file below the product folder, sorted by name)\n"
    "  --out DIR          where agreement.bin, package.bin, integrity.bin and (with --extra)\n"
    "                     extra.bin are written; the folder is made when missing\n"
    "  list PACKAGE       shows the files a package.bin holds: name, size, stored size, time\n"
    "\n"
    "The product folder must hold, at its top:\n"
    "  Velmora.exe        the product: the Start menu and desktop shortcuts point at it, and\n"
    "                     the setup starts it once after installing (with /install)\n"
    "  Uninstall.exe      the uninstaller registered in Apps and Features\n"
    "Without one of them the package is still made, with a warning: a setup built from it\n"
    "would make shortcuts or an uninstall entry naming a file that is not there.\n"
    "Names must be valid on Windows: no device names (CON, com1.txt), no part ending in a dot\n"
    "or a space, no two names that differ only in case, at most 256 characters, and none of\n"
    "Uninstall.cfg, Uninstall.tmp, Velmora.drl (the setup writes those itself).\n"
    "\n"
    "Then build the setup with: cmake --preset win32 -B build/product -DVELMORA_RESOURCES=DIR\n"
    "Exit status: 0 packed, 1 an output could not be written, 2 a mistake in the arguments or\n"
    "an input that cannot be packed.\n";

// The programs the setup itself names: a package without them installs, but its shortcuts
// and uninstall entry would point at nothing.
const char* const kProgramsTheSetupNames[] = {"Velmora.exe", "Uninstall.exe"};

// Only names at the top of the package can match, because a name in a subfolder includes its
// folder. CompareFoldedNames is used because Windows names ignore case. A missing program is
// reported as a warning and does not stop the run.
void WarnOfMissingPrograms(const std::vector<InputFile>& files, const std::string& productDir,
                           std::ostream& err) {
  for (const char* program : kProgramsTheSetupNames) {
    bool found = false;
    for (const InputFile& file : files)
      if (CompareFoldedNames(file.name.c_str(), program) == 0) found = true;
    if (!found)
      err << "velmora-pack: warning: " << productDir << " has no " << program << " at its top: "
          << (std::string(program) == "Velmora.exe"
                  ? "the installed shortcuts and the start after installing will point at nothing"
                  : "the uninstall entry will name an uninstaller that is not there")
          << "\n";
  }
}

// Exit status 2 marks a mistake in the arguments or an input that cannot be packed, as the help
// text states. Write failures return 1 instead.
int Refuse(std::ostream& err, const std::string& message) {
  err << "velmora-pack: " << message << "\n";
  return 2;
}

// Decodes with the same checks the setup applies, so a damaged package is refused with status 2
// instead of being listed in part.
int ListPackage(const std::string& path, std::ostream& out, std::ostream& err) {
  std::string bytes;
  std::error_code code;
  if (!fs::is_regular_file(path, code) || !ReadWholeFile(path, &bytes))
    return Refuse(err, "missing input: package " + path + " is not a readable file");
  std::vector<Entry> entries;
  std::string reason;
  if (!DecodePackage(bytes, &entries, &reason))
    return Refuse(err, path + ": damaged package: " + reason);
  // A tab-separated table with a header row. Names are turned into UTF-8 and times are shown in
  // UTC, followed by a count line.
  out << "name\tsize\tstored\ttime\n";
  for (const Entry& entry : entries)
    out << Cp1252ToUtf8(entry.name) << '\t' << entry.size << '\t' << entry.storedSize << '\t'
        << FormatFileTime(entry.time) << '\n';
  out << entries.size() << (entries.size() == 1 ? " file\n" : " files\n");
  return 0;
}

// The license as the setup program shows it: code page 1252 with CRLF line ends. UTF-8 text
// (with or without a byte-order mark) is converted; other text is taken as 1252 already.
bool LicenseText(const std::string& path, std::string* text, std::string* error) {
  std::string bytes;
  if (!ReadInput(path, "license", &bytes, error)) return false;
  // A UTF-8 byte-order mark is dropped before conversion, so it neither fails the check nor ends
  // up in the agreement.
  bool hadMark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (hadMark) bytes.erase(0, 3);
  std::string converted;
  // Strict conversion is tried first. If it fails, the loop below tells apart valid UTF-8 that
  // 1252 cannot hold (refused) from bytes that are not UTF-8 at all (taken as 1252 unless a
  // byte-order mark claimed UTF-8).
  if (Utf8ToCp1252(bytes, &converted)) {
    bytes = converted;
  } else {
    size_t at = 0;
    uint32_t codePoint;
    bool validUtf8 = true;
    // The loop stops at the first malformed sequence. For example, "caf\xE9" without a mark is not
    // valid UTF-8 and is kept as 1252 bytes.
    while (at < bytes.size() && validUtf8) {
      size_t length = cp1252::DecodeUtf8(bytes, at, &codePoint);
      validUtf8 = length > 0;
      at += length;
    }
    if (validUtf8) {
      *error = "cannot pack license " + path + ": it has characters code page 1252 lacks";
      return false;
    }
    if (hadMark) {
      *error = "cannot pack license " + path + ": it starts like UTF-8 but is not valid UTF-8";
      return false;
    }
  }
  *text = ToCrlf(bytes);
  // Checked after the CRLF conversion, which can make the text longer than the file that passed
  // ReadInput's size check.
  if (text->size() > kMaxFileSize) {
    *error = "license " + path + " is " + std::to_string(text->size()) + " bytes, more than the " +
             std::to_string(kMaxFileSize) + " bytes (2 GiB - 1) the setup program can show";
    return false;
  }
  return true;
}

}  // namespace

int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  // "list" only counts as a command in the first position. Anywhere else it is an unknown
  // argument.
  if (!arguments.empty() && arguments[0] == "list") {
    if (arguments.size() != 2) return Refuse(err, std::string("list takes one package\n") + kUsage);
    return ListPackage(arguments[1], out, err);
  }
  std::map<std::string, std::string> options;
  // Arguments are taken in option-and-value pairs. A repeated option keeps its last value, because
  // the map entry is overwritten.
  for (size_t i = 0; i < arguments.size(); i += 2) {
    const std::string& option = arguments[i];
    // Asked for help in place of any option, the packer explains itself and does nothing else.
    if (option == "--help" || option == "-h") {
      out << kHelp;
      return 0;
    }
    if (option != "--product" && option != "--license" && option != "--extra" &&
        option != "--order" && option != "--out")
      return Refuse(err, "unknown argument " + option + "\n" + kUsage);
    if (i + 1 >= arguments.size()) return Refuse(err, option + " needs a value\n" + kUsage);
    options[option] = arguments[i + 1];
  }
  for (const char* required : {"--product", "--license", "--out"})
    if (options.count(required) == 0) return Refuse(err, std::string(required) + " is missing\n" + kUsage);

  std::string error;
  std::string license;
  // All inputs are read and checked before the output folder is touched, so an input error exits
  // with 2 and leaves earlier outputs alone.
  if (!LicenseText(options["--license"], &license, &error)) return Refuse(err, error);
  std::vector<InputFile> files;
  if (!CollectProduct(options["--product"], options.count("--order") ? options["--order"] : "", &files, &error))
    return Refuse(err, error);
  std::string extra;
  const bool hasExtra = options.count("--extra") != 0;
  if (hasExtra && !ReadInput(options["--extra"], "extra file", &extra, &error)) return Refuse(err, error);

  WarnOfMissingPrograms(files, options["--product"], err);

  // The package is encoded fully in memory, so its size can be checked before anything is written.
  const std::string package = EncodePackage(files);
  if (package.size() > 0xFFFFFFF0u) return Refuse(err, "the package would be larger than 4 GiB");

  const fs::path outDir = options["--out"];
  std::error_code code;
  // Creates any missing parent folders too. A folder that already exists is not an error.
  fs::create_directories(outDir, code);
  if (code) {
    err << "velmora-pack: cannot create " << outDir.string() << ": " << code.message() << "\n";
    return 1;
  }
  const std::string agreement = EncodePackedText(license);
  // The record last: a run that fails before it leaves no record of other bytes.
  fs::remove(outDir / "integrity.bin", code);
  // The writes run in order and stop at the first failure. The integrity record comes last and is
  // built from the same bytes that were just written, so a record exists only when every file it
  // describes was written.
  if (!WriteWholeFile(outDir / "agreement.bin", agreement, &error) ||
      !WriteWholeFile(outDir / "package.bin", package, &error) ||
      (hasExtra && !WriteWholeFile(outDir / "extra.bin", extra, &error)) ||
      !WriteWholeFile(outDir / "integrity.bin",
                      EncodeIntegrityRecord(package, hasExtra ? &extra : nullptr, agreement), &error)) {
    err << "velmora-pack: " << error << "\n";
    return 1;
  }
  // An extra.bin of an earlier run would otherwise be embedded as if it were asked for.
  if (!hasExtra) fs::remove(outDir / "extra.bin", code);
  // Success prints the file count and package size. Warnings from WarnOfMissingPrograms do not
  // change the exit status of 0.
  out << "package.bin: " << files.size() << (files.size() == 1 ? " file, " : " files, ")
      << package.size() << " bytes\n";
  return 0;
}

}  // namespace pack
