// The machine's settings: the world's folder, the administrator flag, the Windows version,
// drives and shares, denied folders, the current directory and the special folders' places,
// and how they are saved with the world.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/host/core/core.h"

namespace world {
namespace core {

// The one Machine that every setting below reads and writes, made on first use; ResetMachine swaps
// in a default-built one.
Machine& TheMachine() {
  static Machine machine;
  return machine;
}

void ResetMachine() { TheMachine() = Machine(); }

// Each byte becomes two lower-case hex digits after the leading "x", so "A\n" is written as
// "x410a".
std::string HexEncode(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";  // never empty, so a line always has every field
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Starts after the "x" and turns each pair of digits back into a byte, so "x410a" gives "A\n"; a
// lone trailing digit is dropped and digits are not checked.
std::string HexDecode(const std::string& hex) {
  std::string out;
  auto value = [](char c) { return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0'; };
  for (size_t i = 1; i + 1 < hex.size(); i += 2) out += (char)(value(hex[i]) * 16 + value(hex[i + 1]));
  return out;
}

// One "word value" line per setting; paths are hex-encoded so spaces inside them cannot split a
// line's fields. The root is not written.
std::string SerializeMachine() {
  const core::Machine& machine = core::TheMachine();
  std::string out = "administrator " + std::to_string(machine.administrator ? 1 : 0) + "\n";
  out += "version " + std::to_string(machine.version) + "\n";
  out += "current " + core::HexEncode(machine.currentDirectory) + "\n";
  for (const std::string& denied : machine.deniedFolders) out += "denied " + core::HexEncode(denied) + "\n";
  for (const auto& [letter, share] : machine.mappedDrives)
    out += "mapped " + std::string(1, letter) + " " + core::HexEncode(share.server) + " " + core::HexEncode(share.share) + "\n";
  for (const auto& [csidl, path] : machine.specialFolders)
    out += "folder " + std::to_string(csidl) + " " + core::HexEncode(path) + "\n";
  return out;
}

// Splits at each newline; a final newline adds no empty line, but an empty line in the middle is
// kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void DeserializeMachine(const std::string& text) {
  core::Machine& machine = core::TheMachine();
  // Only denied folders and mapped drives are cleared, so the text replaces them; other settings,
  // special folders included, keep their values unless a line sets them.
  machine.deniedFolders.clear();
  machine.mappedDrives.clear();
  for (const std::string& line : Lines(text)) {
    size_t space = line.find(' ');
    // Lines without a space, empty ones included, are skipped, and unknown words fall through
    // every branch.
    if (space == std::string::npos) continue;
    std::string word = line.substr(0, space), rest = line.substr(space + 1);
    if (word == "administrator") machine.administrator = rest == "1";
    else if (word == "version") machine.version = (DWORD)strtoul(rest.c_str(), nullptr, 10);
    else if (word == "current") machine.currentDirectory = core::HexDecode(rest);
    else if (word == "denied") machine.deniedFolders.push_back(core::HexDecode(rest));
    else if (word == "mapped") {
      // For "mapped Z xAA xBB", first is 1 and second is the space before the share, so the server
      // is rest[2, second). A longer letter field or a missing share leaves the line unused.
      size_t first = rest.find(' '), second = rest.find(' ', first == std::string::npos ? first : first + 1);
      if (first == 1 && second != std::string::npos)
        machine.mappedDrives[rest[0]] = {core::HexDecode(rest.substr(2, second - 2)), core::HexDecode(rest.substr(second + 1))};
    }
    else if (word == "folder") {
      size_t split = rest.find(' ');
      if (split != std::string::npos)
        machine.specialFolders[atoi(rest.substr(0, split).c_str())] = core::HexDecode(rest.substr(split + 1));
    }
  }
}


}  // namespace core

std::string Root() { return core::TheMachine().root; }

void SetAdministrator(bool administrator) { core::TheMachine().administrator = administrator; }

void SetWindows95Family(bool windows95) { core::TheMachine().version = windows95 ? 0xC0000A04u : 0x0A280105u; }

void SetVersion(DWORD version) { core::TheMachine().version = version; }

// Creates the drive folder under the root, named by the lower-case letter that ResolveRoot looks
// for. A failure is left in the error code, never thrown.
void AddDrive(char letter) {
  std::error_code error;
  std::filesystem::create_directories(Root() + "/" + std::string(1, (char)tolower((unsigned char)letter)), error);
}

// HostChild reuses an existing server or share folder spelled in another case instead of making a
// second one.
void AddShare(const std::string& server, const std::string& share) {
  std::error_code error;
  std::filesystem::create_directories(Root() + "/unc", error);
  std::string serverFolder = core::HostChild(Root() + "/unc", server);
  std::filesystem::create_directories(core::HostChild(serverFolder, share), error);
}

// Stores the upper-case canonical key; a path that does not parse gives an empty key and is not
// added.
void DenyFolder(const std::string& folder) {
  std::string key = internal::CanonicalKey(folder);
  if (!key.empty()) core::TheMachine().deniedFolders.push_back(key);
}

// A relative path is resolved against the old current directory before replacing it; an invalid
// path leaves it as it was.
void SetCurrentDirectory(const std::string& path) {
  std::string display = core::DisplayPath(core::ParsePath(path));
  if (!display.empty()) core::TheMachine().currentDirectory = display;
}

void MapDrive(char letter, const std::string& shareRoot) {
  core::ParsedPath share = core::ParsePath(shareRoot);
  // Only a bare share root such as \\server\share is taken; a path below the share, a drive path
  // or a non-letter is ignored.
  if (!isalpha((unsigned char)letter) || !share.valid || !share.unc || !share.parts.empty()) return;
  core::TheMachine().mappedDrives[(char)toupper((unsigned char)letter)] = {share.server, share.share};
}

}  // namespace world
