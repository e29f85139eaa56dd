// The shared machine of a fuzz target and the promises every run is checked against.
#include "fuzz/fuzz_world.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <chrono>
#include <filesystem>

#include "common/common.h"
#include "fuzz/disk_watch.h"

namespace fuzz {
namespace {

std::string worldRoot;
void (*addedToEveryMachine)() = nullptr;
std::vector<std::string> stalls;
// Kept at namespace scope so the words WinMain reads through __argv outlive RunSetup; each
// RunSetup replaces it, and the old blocks are freed with the temporary that takes them.
ProgramArguments argumentPointers;

// Uses the error_code overload, so a failed removal does not throw. It is called from atexit, the
// sanitizer's death callback and Broken, and does nothing before StartWorlds sets worldRoot.
void RemoveWorldFolder() {
  std::error_code error;
  if (!worldRoot.empty()) std::filesystem::remove_all(worldRoot, error);
}

bool InsideAny(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (Inside(path, folder)) return true;
  return false;
}

// Keeps a report on one readable line: a line feed becomes \x0A, and a backslash is doubled so it
// cannot be mistaken for the start of such an escape.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += (char)c;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}


}  // namespace

const std::string& WorldFolder() { return worldRoot; }

bool ReadLinuxFile(const std::string& linuxPath, std::string* bytes) {
  bytes->clear();
  int in = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  char chunk[65536];
  ssize_t got;
  while ((got = read(in, chunk, sizeof chunk)) > 0) bytes->append(chunk, (size_t)got);
  close(in);
  return true;
}

void StartWorlds(const char* targetName, void (*addToEveryMachine)()) {
  addedToEveryMachine = addToEveryMachine;
  // Uses /dev/shm when it is writable, then TMPDIR, then /tmp; the process id in the name keeps
  // parallel fuzzing processes apart.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  worldRoot = std::string(base) + "/velmora-fuzz-" + targetName + "-" + std::to_string(getpid());
  // The world folder goes at exit and when a sanitizer ends the process; a broken promise
  // removes it itself.
  atexit(RemoveWorldFolder);
  __sanitizer_set_death_callback(RemoveWorldFolder);
  FreshWorld();
  // VELMORA_FUZZ_RESETS=N: how long a fresh machine takes, averaged over N (tests/fuzz/README.md).
  if (const char* resets = getenv("VELMORA_FUZZ_RESETS")) {
    // A count of zero or an unreadable number skips the loop, and the guards below avoid dividing
    // by zero.
    int count = atoi(resets);
    auto start = std::chrono::steady_clock::now();
    clock_t processorStart = clock();
    for (int i = 0; i < count; ++i) FreshWorld();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double processor = (double)(clock() - processorStart) / CLOCKS_PER_SEC;
    fprintf(stderr, "fuzz: %d fresh machines, %.1f microseconds each (%.1f of processor time)\n", count,
            count > 0 ? seconds * 1e6 / count : 0.0, count > 0 ? processor * 1e6 / count : 0.0);
  }
}

void FreshWorld() {
  // The bystanders and the target's additions are put on the first machine only; KeepAsFresh makes
  // every later world::Create start from them.
  static bool machineKept = false;
  world::Create(worldRoot);
  if (!machineKept) {
    world::AddShare("server", "share");
    // Read-only files outside the allowed folders, each holding its own path, so the disk watch
    // sees any deletion or rewrite. The Velmora.exe and Velmora2 entries sit beside the install
    // folder and share its name as a prefix.
    for (const char* bystander : {"C:\\Windows\\System32\\important.dll", "C:\\Program Files\\Velmora.exe",
                                  "C:\\Program Files\\Other\\keep.exe", "C:\\Program Files\\Velmora2\\x.dll",
                                  "C:\\Users\\user\\Documents\\tree.vlm", "D:\\keep.txt",
                                  "\\\\server\\share\\keep.txt"})
      world::PutFile(bystander, std::string("keep ") + bystander, FILE_ATTRIBUTE_READONLY);
    if (addedToEveryMachine) addedToEveryMachine();
    // Every later machine starts with these.
    world::KeepAsFresh();
    machineKept = true;
  }
  // The dialogs are loaded again on every fresh machine; without them no run can be judged, so the
  // process stops.
  if (!world::LoadResourceFile(VELMORA_DIALOGS_RES)) {
    fprintf(stderr, "fuzz: cannot load the dialogs from %s\n", VELMORA_DIALOGS_RES);
    abort();
  }
  stalls.clear();
  // Stalls are recorded instead of ending the process, and ExpectNoStall reports them after the
  // run.
  world::SetStallHandler([](const std::string& what) { stalls.push_back(what); });
}

int RunSetup(const std::vector<std::string>& options) {
  std::vector<std::string> words(1, "VelmoraSetup.exe");
  words.insert(words.end(), options.begin(), options.end());
  argumentPointers = ProgramArguments(words);
  // The count leaves out the trailing NULL that ProgramArguments appends.
  __argc = argumentPointers.Count();
  __argv = argumentPointers.Vector();
  static char commandLine[] = "";
  return WinMain(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOWNORMAL);
}

int RunCheckedSilentInstall(const std::string& folder) {
  // The same list goes to BeginRun, ExpectChangesOnlyInside and the log check, as the disk watch
  // requires.
  std::vector<std::string> allowed = ShortcutFolders();
  allowed.push_back(folder);
  BeginRun(allowed);
  int exitCode = RunSetup({"/USilent"});
  ExpectNoStall();
  ExpectChangesOnlyInside(allowed);
  ExpectSoundLog(folder + "\\Uninstall.cfg", allowed);
  return exitCode;
}

void Broken(const std::string& promise, const std::string& detail) {
  fprintf(stderr, "\n==== broken promise: %s\n%s\n==== transcript:\n", promise.c_str(), Printable(detail).c_str());
  for (const std::string& line : world::Transcript()) fprintf(stderr, "  %s\n", world::AnsiToUtf8(line).c_str());
  fflush(stderr);
  // abort skips atexit handlers, so the world folder is removed here first.
  RemoveWorldFolder();
  abort();
}

void ExpectNoStall() {
  if (!stalls.empty()) Broken("the program never waits for a user who is not there", stalls.front());
}

ProgramArguments::ProgramArguments(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // Exactly size plus one bytes, so that ASan reports a read past the zero.
    char* copy = (char*)malloc(word.size() + 1);
    if (copy == nullptr) abort();
    memcpy(copy, word.c_str(), word.size() + 1);
    pointers_.push_back(copy);
  }
  pointers_.push_back(nullptr);
}

ProgramArguments& ProgramArguments::operator=(ProgramArguments&& other) noexcept {
  // A swap rather than a move: `other` receives the old pointers and frees them in its destructor.
  std::swap(pointers_, other.pointers_);
  return *this;
}

ProgramArguments::~ProgramArguments() {
  for (char* copy : pointers_) free(copy);
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (strncasecmp(path.c_str(), folder.c_str(), folder.size()) != 0) return false;
  std::string rest = path.substr(folder.size());
  if (rest.empty()) return true;
  if (folder.back() != '\\' && rest[0] != '\\') return false;
  // Below the folder: plain names, where Windows reads repeated backslashes as one. Parts
  // that climb or name a stream or device never count as inside.
  size_t start = 0;
  // The <= also checks the part after the last backslash; start then becomes size plus one, which
  // ends the loop.
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    // Repeated backslashes give empty parts, which are skipped.
    if (part.empty()) continue;
    // A part made only of dots and spaces (".", "..", ". ") or holding '/' or ':' fails the whole
    // path. For example, "C:\Program Files\Velmora\..\Other" is not inside.
    if (part.find_first_not_of(". ") == std::string::npos || part.find_first_of("/:") != std::string::npos)
      return false;
  }
  return true;
}

void ExpectSoundLog(const std::string& logPath, const std::vector<std::string>& allowed,
                    const std::vector<std::string>& carried) {
  // A run that wrote no log passes.
  if (!world::FileExists(logPath)) return;
  std::string bytes = world::FileBytes(logPath);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    // A last line without CR LF fails here, since find returns npos.
    if (end == std::string::npos) Broken("every log line ends with CR LF", bytes.substr(start));
    std::string line = bytes.substr(start, end - start);
    start = end + 2;
    // The explicit length of 3 puts the zero byte in the set.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      Broken("a log line holds no line break and no zero byte", line);
    bool wasCarried = false;
    // Carried lines skip the kind check as well as the place check.
    for (const std::string& old : carried) wasCarried = wasCarried || old == line;
    if (wasCarried) continue;
    if (line.empty() || (line[0] != 'd' && line[0] != 'f')) Broken("every log line is a \"d\" or \"f\" line", line);
    std::string path = line.substr(1);
    // The length counted is the path alone, after the one-letter kind.
    if (path.size() > PATH_MAX_LENGTH) Broken("a log line's path has at most 259 characters", line);
    if (!InsideAny(path, allowed)) Broken("every log line lies inside the install folder", line);
  }
}

std::vector<std::string> ShortcutFolders() {
  // Common and per-user Programs folders, then common and per-user desktops, as the simulated
  // machine reports them now.
  return {world::SpecialFolder(CSIDL_COMMON_PROGRAMS), world::SpecialFolder(CSIDL_PROGRAMS),
          world::SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY), world::SpecialFolder(CSIDL_DESKTOPDIRECTORY)};
}

}  // namespace fuzz
