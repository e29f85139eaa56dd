// The Shell Link (.lnk) binary format: a 76-byte header, LinkInfo naming the target by its
// volume and local path (or by network share), the string data, and the terminal block.
#include <string>

#include "platform/host/shell/shell.h"

namespace {

// LinkFlags.
const DWORD kHasLinkTargetIdList = 0x00000001;
const DWORD kHasLinkInfo = 0x00000002;
const DWORD kHasName = 0x00000004;
const DWORD kHasRelativePath = 0x00000008;
const DWORD kHasWorkingDir = 0x00000010;
const DWORD kHasArguments = 0x00000020;
const DWORD kHasIconLocation = 0x00000040;
// With this flag each StringData count is in UTF-16 units. EncodeShellLink always sets it, while
// DecodeShellLink also accepts byte-counted ANSI entries.
const DWORD kIsUnicode = 0x00000080;

// LinkInfoFlags.
const DWORD kVolumeIdAndLocalBasePath = 0x00000001;
const DWORD kCommonNetworkRelativeLinkAndPathSuffix = 0x00000002;

// The header is 0x4C = 76 bytes; DecodeShellLink requires its first field to equal this.
const DWORD kHeaderSize = 0x4C;
// The fixed part of LinkInfo is seven 32-bit fields (size, header size, flags, four offsets), 7 *
// 4 = 0x1C bytes.
const DWORD kLinkInfoHeaderSize = 0x1C;
const DWORD kDriveFixed = 3;
const DWORD kValidNetType = 0x00000002;
const DWORD kNetworkProviderLanman = 0x00020000;

// Written right after the header size and compared byte for byte by DecodeShellLink.
const unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Little-endian, low byte first: 0x1234 appends 0x34 and then 0x12.
void PutU16(std::string& out, unsigned value) {
  out += (char)(value & 0xFF);
  out += (char)((value >> 8) & 0xFF);
}

void PutU32(std::string& out, DWORD value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, (value >> 16) & 0xFFFF);
}

// Overwrites four bytes already present in out. The caller must have reserved them, as
// EncodeLinkInfo does with its zero-filled header.
void PutU32At(std::string& out, size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) out[at + i] = (char)((value >> (8 * i)) & 0xFF);
}

void PutFileTime(std::string& out, const FILETIME& time) {
  PutU32(out, time.dwLowDateTime);
  PutU32(out, time.dwHighDateTime);
}

void PutCString(std::string& out, const std::string& text) {
  out += text;
  out += '\0';
}

// One StringData entry: its length in characters, then UTF-16 without a terminator.
void PutCountedString(std::string& out, const std::string& ansi) {
  // Text longer than 65535 units is cut to fit the 16-bit count.
  std::u16string wide = world::internal::AnsiToWide(ansi);
  if (wide.size() > 0xFFFF) wide.resize(0xFFFF);
  PutU16(out, (unsigned)wide.size());
  for (char16_t unit : wide) PutU16(out, unit);
}

// Only the "X:\" form with an ASCII letter qualifies; "C:" or "C:foo" do not.
bool IsDrivePath(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
  char letter = path[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Needs two leading backslashes and at least one more character.
bool IsUncPath(const std::string& path) {
  return path.size() > 2 && path[0] == '\\' && path[1] == '\\';
}

// LinkInfo for a drive path: VolumeID (a fixed drive with no label) and the full path as
// LocalBasePath; for "\\server\share\rest": the share as NetName and "rest" as suffix.
std::string EncodeLinkInfo(const std::string& target) {
  // The fixed header is zero-filled first and patched at the end, once every offset is known. Each
  // offset counts from the start of LinkInfo.
  std::string info(kLinkInfoHeaderSize, '\0');
  DWORD flags = 0;
  DWORD volumeIdOffset = 0, localBaseOffset = 0, networkOffset = 0, suffixOffset = 0;
  std::string suffix;
  if (IsDrivePath(target)) {
    flags = kVolumeIdAndLocalBasePath;
    volumeIdOffset = (DWORD)info.size();
    // A lower-case drive letter is made upper case; the letter goes into the serial number below.
    char letter = target[0] >= 'a' ? (char)(target[0] - 'a' + 'A') : target[0];
    // Sixteen bytes of fields plus the label's single zero give 0x11.
    PutU32(info, 0x10 + 1);            // VolumeIDSize, the empty label included
    PutU32(info, kDriveFixed);
    PutU32(info, 0x56E10000u | (DWORD)(unsigned char)letter);  // DriveSerialNumber
    PutU32(info, 0x10);                // VolumeLabelOffset
    PutCString(info, "");
    localBaseOffset = (DWORD)info.size();
    PutCString(info, target);
  } else {
    // Every target that is not a drive path takes this branch; EncodeShellLink only gets here for
    // UNC paths.
    flags = kCommonNetworkRelativeLinkAndPathSuffix;
    // Finds where the share ends. For "\\srv\pub\a\b.exe" the backslash after "srv" is skipped and
    // the one after "pub" ends the share, so NetName is "\\srv\pub" and the suffix is "a\b.exe".
    // With no such second backslash the whole target is NetName and the suffix stays empty.
    size_t shareEnd = target.find('\\', 2);
    if (shareEnd != std::string::npos) shareEnd = target.find('\\', shareEnd + 1);
    std::string netName = shareEnd == std::string::npos ? target : target.substr(0, shareEnd);
    if (shareEnd != std::string::npos) suffix = target.substr(shareEnd + 1);
    networkOffset = (DWORD)info.size();
    // 0x14 bytes of fields precede NetName, plus the name and its zero.
    PutU32(info, (DWORD)(0x14 + netName.size() + 1));  // CommonNetworkRelativeLinkSize
    PutU32(info, kValidNetType);
    PutU32(info, 0x14);                                  // NetNameOffset
    PutU32(info, 0);                                     // DeviceNameOffset
    PutU32(info, kNetworkProviderLanman);
    PutCString(info, netName);
  }
  // The suffix is written in both branches; for a drive path it is empty, since LocalBasePath
  // already holds the full path.
  suffixOffset = (DWORD)info.size();
  PutCString(info, suffix);
  PutU32At(info, 0, (DWORD)info.size());
  PutU32At(info, 4, kLinkInfoHeaderSize);
  PutU32At(info, 8, flags);
  PutU32At(info, 12, volumeIdOffset);
  PutU32At(info, 16, localBaseOffset);
  PutU32At(info, 20, networkOffset);
  PutU32At(info, 24, suffixOffset);
  return info;
}

// Bounds-checked little-endian reads over a byte string.
struct Reader {
  // Holds only a reference to the caller's bytes, so the Reader must not outlive them.
  const std::string& bytes;
  // Once any read falls outside the data, ok stays false and reads give 0 or "". Callers therefore
  // check ok once after a group of reads.
  bool ok = true;
  explicit Reader(const std::string& data) : bytes(data) {}
  DWORD U16(size_t at) {
    if (at + 2 > bytes.size()) return ok = false, 0;
    return (DWORD)(unsigned char)bytes[at] | ((DWORD)(unsigned char)bytes[at + 1] << 8);
  }
  DWORD U32(size_t at) {
    if (at + 4 > bytes.size()) return ok = false, 0;
    return U16(at) | (U16(at + 2) << 16);
  }
  // A zero-terminated string that lies within [at, end).
  std::string CString(size_t at, size_t end) {
    // Fails on an empty range, a range past the data, or no zero before end.
    if (end > bytes.size() || at >= end) return ok = false, std::string();
    size_t zero = bytes.find('\0', at);
    if (zero == std::string::npos || zero >= end) return ok = false, std::string();
    return bytes.substr(at, zero - at);
  }
};

// UTF-16 read from a link made elsewhere: what 1252 cannot hold becomes '?', as the ANSI
// interfaces of Windows give it.
std::string WideToAnsiOrQuestionMarks(const std::u16string& wide) {
  // Converts one unit at a time, so a single unit outside 1252 becomes one '?' and the rest still
  // converts.
  std::string ansi;
  for (char16_t unit : wide) {
    std::string one;
    ansi += world::internal::WideToAnsi(std::u16string(1, unit), &one) ? one : std::string("?");
  }
  return ansi;
}

// start and size come from the LinkInfo's own size field, which the caller reads.
bool DecodeLinkInfo(Reader& reader, size_t start, size_t size, std::string* target) {
  size_t end = start + size;
  if (size < kLinkInfoHeaderSize || end > reader.bytes.size()) return false;
  DWORD headerSize = reader.U32(start + 4);
  DWORD flags = reader.U32(start + 8);
  DWORD localBaseOffset = reader.U32(start + 16);
  DWORD networkOffset = reader.U32(start + 20);
  DWORD suffixOffset = reader.U32(start + 24);
  // The header size must be at least the fixed part and may not exceed the block.
  if (headerSize < kLinkInfoHeaderSize || headerSize > size) return false;
  std::string suffix;
  // A zero suffix offset means there is no suffix.
  if (suffixOffset != 0) suffix = reader.CString(start + suffixOffset, end);
  // When both flags are set, the local path wins, and the target is the base path followed by the
  // suffix.
  if (flags & kVolumeIdAndLocalBasePath) {
    std::string base = reader.CString(start + localBaseOffset, end);
    *target = base + suffix;
  } else if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
    // The network offset counts from the start of LinkInfo, and the block's own size bounds the
    // NetName read; its NetName offset sits 8 bytes in.
    size_t network = start + networkOffset;
    DWORD networkSize = reader.U32(network);
    if (!reader.ok || networkSize < 0x14 || network + networkSize > end) return false;
    std::string netName = reader.CString(network + reader.U32(network + 8), network + networkSize);
    *target = suffix.empty() ? netName : netName + "\\" + suffix;
  }
  // With neither flag set, *target is left as it was, and the result depends only on whether every
  // read stayed in range.
  return reader.ok;
}

}  // namespace

namespace world {
namespace internal {

// Each byte maps through code page 1252 to one UTF-16 unit, so the output has as many units as the
// input has bytes.
std::u16string AnsiToWide(const std::string& ansi) {
  std::u16string wide;
  wide.reserve(ansi.size());
  for (char c : ansi) {
    wide += (char16_t)cp1252::ToUnicode((unsigned char)c);
  }
  return wide;
}

// Fails at the first unit that has no 1252 byte; *ansi then holds the bytes converted before it.
bool WideToAnsi(const std::u16string& wide, std::string* ansi) {
  ansi->clear();
  for (char16_t unit : wide) {
    unsigned char byte;
    if (!cp1252::FromUnicode(unit, &byte)) return false;
    *ansi += (char)byte;
  }
  return true;
}

std::string EncodeShellLink(const ShellLinkData& link) {
  // Only drive and UNC targets get a LinkInfo. Any other target, empty or relative, is written
  // without one, and decoding it gives an empty target.
  bool hasTarget = IsDrivePath(link.target) || IsUncPath(link.target);
  DWORD flags = kIsUnicode;
  if (hasTarget) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.relativePath.empty()) flags |= kHasRelativePath;
  if (!link.workingFolder.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.iconPath.empty()) flags |= kHasIconLocation;
  int showCommand = link.showCommand;
  // Every show command other than maximised and minimised-without-activation is stored as
  // SW_SHOWNORMAL.
  if (showCommand != SW_SHOWMAXIMIZED && showCommand != 7 /* SW_SHOWMINNOACTIVE */)
    showCommand = SW_SHOWNORMAL;

  std::string out;
  PutU32(out, kHeaderSize);
  out.append((const char*)kLinkClsid, sizeof kLinkClsid);
  PutU32(out, flags);
  PutU32(out, link.targetAttributes);
  PutFileTime(out, link.targetCreation);
  PutFileTime(out, link.targetLastAccess);
  PutFileTime(out, link.targetLastWrite);
  PutU32(out, link.targetSize);
  // A negative icon index goes out in two's complement and comes back through the int cast in
  // DecodeShellLink.
  PutU32(out, (DWORD)link.iconIndex);
  PutU32(out, (DWORD)showCommand);
  PutU16(out, link.hotkey);
  PutU16(out, 0);  // Reserved1
  PutU32(out, 0);  // Reserved2
  PutU32(out, 0);  // Reserved3
  // No ID list is ever written, so kHasLinkTargetIdList stays clear.
  if (hasTarget) out += EncodeLinkInfo(link.target);
  // The StringData order is name, relative path, working folder, arguments, icon; DecodeShellLink
  // reads the entries in the same order.
  if (flags & kHasName) PutCountedString(out, link.description);
  if (flags & kHasRelativePath) PutCountedString(out, link.relativePath);
  if (flags & kHasWorkingDir) PutCountedString(out, link.workingFolder);
  if (flags & kHasArguments) PutCountedString(out, link.arguments);
  if (flags & kHasIconLocation) PutCountedString(out, link.iconPath);
  PutU32(out, 0);  // TerminalBlock
  return out;
}

bool DecodeShellLink(const std::string& bytes, ShellLinkData* link) {
  *link = ShellLinkData();
  Reader reader(bytes);
  // Requires at least the header plus four bytes, and a first field equal to 0x4C.
  if (bytes.size() < kHeaderSize + 4 || reader.U32(0) != kHeaderSize) return false;
  if (bytes.compare(4, 16, std::string((const char*)kLinkClsid, 16)) != 0) return false;
  DWORD flags = reader.U32(20);
  link->targetAttributes = reader.U32(24);
  link->targetCreation = {reader.U32(28), reader.U32(32)};
  link->targetLastAccess = {reader.U32(36), reader.U32(40)};
  link->targetLastWrite = {reader.U32(44), reader.U32(48)};
  link->targetSize = reader.U32(52);
  link->iconIndex = (int)reader.U32(56);
  link->showCommand = (int)reader.U32(60);
  link->hotkey = (WORD)reader.U16(64);
  size_t at = kHeaderSize;
  // An ID list is skipped unread: its 16-bit size plus the two bytes of that size.
  if (flags & kHasLinkTargetIdList) at += 2 + reader.U16(at);
  if (flags & kHasLinkInfo) {
    DWORD size = reader.U32(at);
    // A LinkInfo that is out of range or malformed fails the whole decode; on any failure the
    // record may keep the fields decoded before it.
    if (!reader.ok || !DecodeLinkInfo(reader, at, size, &link->target)) return false;
    at += size;
  }
  std::string* strings[] = {&link->description, &link->relativePath, &link->workingFolder,
                            &link->arguments, &link->iconPath};
  const DWORD stringFlags[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments,
                               kHasIconLocation};
  for (int i = 0; i < 5; ++i) {
    if ((flags & stringFlags[i]) == 0) continue;
    DWORD count = reader.U16(at);
    at += 2;
    if (flags & kIsUnicode) {
      // count is in UTF-16 units here, so 2 * count bytes must still lie within the data.
      if (!reader.ok || at + 2 * (size_t)count > bytes.size()) return false;
      std::u16string wide;
      for (DWORD c = 0; c < count; ++c) wide += (char16_t)reader.U16(at + 2 * c);
      *strings[i] = WideToAnsiOrQuestionMarks(wide);
      at += 2 * (size_t)count;
    } else {
      // ANSI entries are counted in bytes.
      if (!reader.ok || at + count > bytes.size()) return false;
      *strings[i] = bytes.substr(at, count);
      at += count;
    }
  }
  // The final check catches a count read that fell past the end.
  return reader.ok;
}

}  // namespace internal
}  // namespace world
