// A command line as the fuzzer writes it, through option parsing and the initial folder.
// The first byte sets the machine: whether an "InstallPath" is stored (with or without its
// zero) and whether Program Files has an awkward length. The rest, split at line feeds, is
// the stored value followed by the arguments. Each run is checked against a plain reading of
// the option rules; the fields must point into the argument vector itself.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "fuzz/fuzz_world.h"
#include "setup/options.h"
#include "system/registry.h"

namespace {

struct Expected {
  const char* folderOption = nullptr;
  const char* saveAsPath = nullptr;
  int pathForced = 0, unattended = 0, silent = 0, hidden = 0, noDesktop = 0, currentUser = 0;
};

// The option rules, read plainly: a value-taking option last on the line sets its field to
// none and ends parsing; one written "/Name=value" takes the rest of its word.
Expected ReadOptions(char** arguments) {
  Expected out;
  for (int i = 0; arguments[i] != nullptr; ++i) {
    const char* argument = arguments[i];
    if (argument[0] != '-' && argument[0] != '/') continue;
    const char* name = argument + 1;
    const char* equals = strchr(name, '=');
    if (equals != nullptr) {
      const std::string joined(name, (size_t)(equals - name));
      const char** field = nullptr;
      if (strcasecmp(joined.c_str(), "Path") == 0) field = &out.folderOption, out.pathForced = 1;
      else if (strcasecmp(joined.c_str(), "PathDefault") == 0) field = &out.folderOption;
      else if (strcasecmp(joined.c_str(), "PathSaveAs") == 0) field = &out.saveAsPath;
      if (field != nullptr) {
        *field = equals + 1;
        continue;
      }
    }
    const char** field = nullptr;
    bool forces = false;
    if (strcasecmp(name, "Path") == 0) field = &out.folderOption, forces = true;
    else if (strcasecmp(name, "PathDefault") == 0) field = &out.folderOption;
    else if (strcasecmp(name, "PathSaveAs") == 0) field = &out.saveAsPath;
    else if (strcasecmp(name, "U") == 0) out.unattended = 1;
    else if (strcasecmp(name, "USilent") == 0) out.unattended = out.silent = 1;
    else if (strcasecmp(name, "CU") == 0) out.currentUser = 1;
    else if (strcasecmp(name, "ND") == 0) out.noDesktop = 1;
    else if (strcasecmp(name, "Hidden") == 0) out.hidden = out.unattended = out.silent = 1;
    if (field == nullptr) continue;
    if (arguments[i + 1] == nullptr) {
      *field = nullptr;
      break;
    }
    *field = arguments[++i];
    if (forces) out.pathForced = 1;
  }
  return out;
}

std::string Cut(const std::string& text) { return text.substr(0, PATH_MAX_LENGTH); }

std::string LongProgramFiles() {
  std::string folder = "C:\\";
  while (folder.size() < 252) folder += folder.size() % 40 == 39 ? '\\' : 'p';
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartWorlds("cmdline", [] { world::MakeFolder(LongProgramFiles()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int stored = data[0] % 3;  // 0 none, 1 with its zero, 2 without
  const bool longProgramFiles = (data[0] / 3) % 2 == 1;
  std::vector<std::string> pieces;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t start = 0;
  for (;;) {
    size_t end = rest.find('\n', start);
    pieces.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string storedPath = pieces[0];
  std::vector<std::string> words = {"VelmoraSetup.exe"};
  words.insert(words.end(), pieces.begin() + 1, pieces.end());
  fuzz::ProgramArguments arguments(words);

  // The same machine serves every input: only what this input set is taken back after it.
  // Both Program Files folders exist from the start; the place is set only when it changes.
  const std::string programFiles = longProgramFiles ? LongProgramFiles() : "C:\\Program Files";
  if (world::SpecialFolder(CSIDL_PROGRAM_FILES) != programFiles) world::SetSpecialFolder(CSIDL_PROGRAM_FILES, programFiles);
  if (stored != 0)
    world::WriteValue(HKEY_LOCAL_MACHINE, VENDOR_KEY, "InstallPath", REG_SZ,
                      stored == 1 ? storedPath + '\0' : storedPath);

  RunState run;
  InitRunState(&run, GetModuleHandleA(NULL));
  const int allUsersAtStart = run.options.allUsers;
  memset(run.installFolder, 'Z', sizeof run.installFolder);
  ParseOptions(&run.options, arguments.Vector());
  const ResultCode folderResult = ResolveDefaultFolder(&run.options, run.installFolder);
  const RunOptions& options = run.options;

  Expected expected = ReadOptions(arguments.Vector());
  if (options.folderOption != expected.folderOption || options.saveAsPath != expected.saveAsPath)
    fuzz::Broken("option fields point at the argument that follows their option", rest);
  if (options.pathForced != expected.pathForced || options.unattended != expected.unattended ||
      options.silent != expected.silent || options.hidden != expected.hidden ||
      options.noDesktop != expected.noDesktop || options.allUsers != (expected.currentUser ? 0 : allUsersAtStart))
    fuzz::Broken("each option sets exactly its flags", rest);
  const char* end = (const char*)memchr(run.installFolder, '\0', sizeof run.installFolder);
  if (end == nullptr) fuzz::Broken("the initial folder is zero-terminated within 260 bytes", rest);
  const std::string folder(run.installFolder);
  // A stored value is read into 260 bytes: a longer one is unreadable and counts as empty.
  // At exactly 260 bytes without a zero either reading is sound.
  const std::string storedData = stored == 1 ? storedPath + '\0' : storedPath;
  const std::string storedText = storedPath.substr(0, storedPath.find('\0'));
  const bool storedReadable =
      stored != 0 && (storedData.size() < PATH_CAPACITY ||
                      (storedData.size() == PATH_CAPACITY && (stored == 1 || folder == Cut(storedText))));
  // A folder option that wins is taken whole, or refused with 206 when no path can hold it.
  auto expectOptionFolder = [&](const char* value, const char* what) {
    const bool fits = strlen(value) <= PATH_MAX_LENGTH;
    if (folderResult != (fits ? 0u : (ResultCode)ERROR_FILENAME_EXCED_RANGE) || folder != (fits ? value : ""))
      fuzz::Broken(what, folder + " (result " + std::to_string(folderResult) + ")");
  };
  if (expected.pathForced && expected.folderOption != nullptr) {
    expectOptionFolder(expected.folderOption, "a forced folder is the /Path value whole, or refused when too long");
  } else if (storedReadable && !storedText.empty()) {
    if (folder != Cut(storedText)) fuzz::Broken("the stored folder is used as stored", folder);
  } else if (expected.folderOption != nullptr) {
    expectOptionFolder(expected.folderOption, "a /PathDefault folder is its value whole, or refused when too long");
  } else {
    // Program Files with the product's name; a Program Files too long to take it counts as
    // missing, and the registry's "C:\Program Files" is used.
    const std::string product = programFiles + "\\Velmora";
    const std::string expectedFolder = product.size() <= PATH_MAX_LENGTH ? product : "C:\\Program Files\\Velmora";
    if (folder != expectedFolder)
      fuzz::Broken("without a given or stored folder, the initial folder is Program Files\\Velmora", folder);
  }
  fuzz::ExpectNoStall();

  world::RemoveValue(HKEY_LOCAL_MACHINE, VENDOR_KEY, "InstallPath");
  return 0;
}
