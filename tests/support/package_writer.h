// The tests' and the benchmark's writer of the data resources, in the layouts of
// payload/package_format.h: whole packages from files, the raw pieces (words, padding,
// directory entries with any sizes) from which tests build damaged ones, and the integrity
// record, which a test gives a setup or leaves out.
#ifndef VELMORA_TESTS_SUPPORT_PACKAGE_WRITER_H
#define VELMORA_TESTS_SUPPORT_PACKAGE_WRITER_H

#include <stdint.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "payload/package_format.h"

namespace fixture {

// ---- pieces ------------------------------------------------------------------------------------
// A zlib stream (windowBits 15) or a gzip one (31), optionally with a preset dictionary.
inline std::string Deflate(const std::string& bytes, int windowBits = 15, int level = 9,
                           const std::string& dictionary = "") {
  z_stream stream = {};
  deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (!dictionary.empty())
    deflateSetDictionary(&stream, (const Bytef*)dictionary.data(), (uInt)dictionary.size());
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = (Bytef*)bytes.data();
  stream.avail_in = (uInt)bytes.size();
  stream.next_out = (Bytef*)&out[0];
  stream.avail_out = (uInt)out.size();
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A little-endian 32-bit word.
inline std::string Word(uint32_t value) {
  return std::string{(char)value, (char)(value >> 8), (char)(value >> 16), (char)(value >> 24)};
}

inline void PutWord(std::string& out, uint32_t value) { out += Word(value); }

// Pads to the format's alignment with zero bytes.
inline void Align4(std::string& out) {
  while (out.size() % PACKAGE_ALIGNMENT != 0) out.push_back('\0');
}

// ---- directory entries as written, any sizes ----------------------------------------------------
struct FixtureEntry {
  uint32_t size;
  uint32_t storedSize;
  uint64_t time;
  std::string name;    // written with its zero and padding
  std::string stored;  // the bytes placed in the data area (padded)
};

// One directory entry, padded.
inline void PutEntry(std::string& directory, uint32_t size, uint32_t storedSize, uint64_t time,
                     const std::string& name) {
  directory += Word(size) + Word(storedSize) + Word((uint32_t)time) + Word((uint32_t)(time >> 32));
  directory += name + '\0';
  Align4(directory);
}

inline void PutEndMarker(std::string& directory) { PutWord(directory, 0); }

// One entry's stored bytes in the data area, padded.
inline void PutStored(std::string& data, const std::string& stored) {
  data += stored;
  Align4(data);
}

// The decoded directory of the entries, closed by the end marker.
inline std::string DirectoryOf(const std::vector<FixtureEntry>& entries) {
  std::string directory;
  for (const FixtureEntry& entry : entries)
    PutEntry(directory, entry.size, entry.storedSize, entry.time, entry.name);
  PutEndMarker(directory);
  return directory;
}

inline std::string DataOf(const std::vector<FixtureEntry>& entries) {
  std::string data;
  for (const FixtureEntry& entry : entries) PutStored(data, entry.stored);
  return data;
}

// A file package's header and compressed directory, padded: the data area follows.
// `statedDirectorySize` >= 0 states another decoded size; `damageDirectory` spoils the stream.
inline std::string PackageHead(const std::string& directory, int64_t statedDirectorySize = -1,
                               bool damageDirectory = false) {
  std::string packed = Deflate(directory);
  if (damageDirectory) packed[packed.size() / 2] ^= 0x55, packed.resize(packed.size() - 2);
  uint32_t stated = statedDirectorySize < 0 ? (uint32_t)directory.size() : (uint32_t)statedDirectorySize;
  std::string out = Word((uint32_t)packed.size()) + Word(stated) + packed;
  Align4(out);
  return out;
}

// A file package around a decoded directory and a data area.
inline std::string PackageOf(const std::string& directory, const std::string& data,
                             int64_t statedDirectorySize = -1, bool damageDirectory = false) {
  return PackageHead(directory, statedDirectorySize, damageDirectory) + data;
}

inline std::string PackageOf(const std::vector<FixtureEntry>& entries) {
  return PackageOf(DirectoryOf(entries), DataOf(entries));
}

// ---- whole packages from files -------------------------------------------------------------------
// How a file's bytes are stored: the smaller of raw and compressed (as velmora-pack does),
// raw, a zlib stream, or a gzip stream.
enum class Storage { Smallest, Raw, Compressed, Gzip };

struct PackagedFile {
  std::string name;
  std::string bytes;
  uint64_t time = 0;
  Storage storage = Storage::Smallest;
  // Stored bytes that replace the encoded data (for damaged entries); empty: none.
  std::string storedOverride;
};

inline std::string StoredBytes(const PackagedFile& file) {
  if (!file.storedOverride.empty()) return file.storedOverride;
  if (file.storage == Storage::Raw) return file.bytes;
  std::string packed = Deflate(file.bytes, file.storage == Storage::Gzip ? 31 : 15, 6);
  if (file.storage == Storage::Smallest && packed.size() >= file.bytes.size()) return file.bytes;
  return packed;
}

inline FixtureEntry EntryOf(const PackagedFile& file) {
  std::string stored = StoredBytes(file);
  return FixtureEntry{(uint32_t)file.bytes.size(), (uint32_t)stored.size(), file.time, file.name, stored};
}

inline std::vector<FixtureEntry> EntriesOf(const std::vector<PackagedFile>& files) {
  std::vector<FixtureEntry> entries;
  for (const PackagedFile& file : files) entries.push_back(EntryOf(file));
  return entries;
}

inline std::string Package(const std::vector<PackagedFile>& files, bool damageDirectory = false) {
  std::vector<FixtureEntry> entries = EntriesOf(files);
  return PackageOf(DirectoryOf(entries), DataOf(entries), -1, damageDirectory);
}

// ---- the integrity record ----------------------------------------------------------------------
inline uint32_t Crc32(const std::string& bytes) {
  return (uint32_t)crc32(crc32(0L, Z_NULL, 0), (const Bytef*)bytes.data(), (uInt)bytes.size());
}

// Resource 111 for the given resources' bytes; nullptr: that resource is absent.
inline std::string IntegrityRecord(const std::string* package, const std::string* extra,
                                   const std::string* agreement) {
  std::string out = Word(INTEGRITY_SIGNATURE);
  PutWord(out, (package ? INTEGRITY_HAS_PACKAGE : 0) | (extra ? INTEGRITY_HAS_EXTRA_FILE : 0) |
                   (agreement ? INTEGRITY_HAS_AGREEMENT : 0));
  for (const std::string* resource : {package, extra, agreement}) {
    PutWord(out, resource ? (uint32_t)resource->size() : 0);
    PutWord(out, resource ? Crc32(*resource) : 0);
  }
  return out;
}

// The agreement text: compressed, or raw (a length of minus its size).
inline std::string PackedText(const std::string& text, bool compressed = false) {
  if (!compressed) return Word((uint32_t)-(int32_t)text.size()) + text;
  std::string packed = Deflate(text);
  return Word((uint32_t)text.size()) + Word((uint32_t)packed.size()) + packed;
}

}  // namespace fixture

#endif
