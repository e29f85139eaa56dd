// The shared machine of a fuzz target and the promises every run is checked against.
#include "fuzz/fuzz_world.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "common/common.h"

namespace fuzz {
namespace {

std::string worldRoot;
void (*addedToEveryMachine)() = nullptr;
std::vector<std::string> stalls;
std::vector<std::string> arguments;
ProgramArguments argumentPointers;

void RemoveWorldFolder() {
  std::error_code error;
  if (!worldRoot.empty()) std::filesystem::remove_all(worldRoot, error);
}

// Every file (with its bytes) and folder below a Linux folder, read straight from the disk.
struct Snapshot {
  std::map<std::string, std::string> entries;  // Linux path -> "folder" or "file:" and the bytes
};

void Walk(const std::string& folder, const std::vector<std::string>& skipped, Snapshot* snapshot) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  std::vector<std::pair<std::string, bool>> children;
  while (struct dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    children.emplace_back(folder + "/" + name, entry->d_type == DT_DIR);
  }
  closedir(directory);
  for (const auto& [path, isFolder] : children) {
    if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) continue;
    if (isFolder) {
      snapshot->entries[path] = "folder";
      Walk(path, skipped, snapshot);
    } else {
      std::string& bytes = snapshot->entries[path];
      bytes = "file:";
      int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (in >= 0) {
        char chunk[4096];
        ssize_t got;
        while ((got = read(in, chunk, sizeof chunk)) > 0) bytes.append(chunk, (size_t)got);
        close(in);
      }
    }
  }
}

bool InsideAny(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (Inside(path, folder)) return true;
  return false;
}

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


// `inner` is the Linux path `outer` or lies below it.
bool Within(const std::string& inner, const std::string& outer) {
  return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// The Linux folders of `allowed`, and whether a path lies in one or on the way to one.
struct AllowedPlaces {
  std::vector<std::string> folders;
  explicit AllowedPlaces(const std::vector<std::string>& allowed) {
    for (const std::string& folder : allowed) folders.push_back(world::HostPath(folder));
  }
  bool Contain(const std::string& path) const {
    for (const std::string& folder : folders)
      if (Within(path, folder)) return true;
    return false;
  }
  bool OnTheWay(const std::string& path) const {
    for (const std::string& folder : folders)
      if (Within(folder, path)) return true;
    return false;
  }
};

Snapshot TakeSnapshot(const AllowedPlaces& allowed) {
  Snapshot snapshot;
  Walk(worldRoot, allowed.folders, &snapshot);
  return snapshot;
}

// The whole disk outside against how it was: the way taken when notices were lost.
void CompareSnapshots(const Snapshot& before, const Snapshot& after, const AllowedPlaces& allowed) {
  const std::string top = worldRoot + "/";
  for (const auto& [path, content] : before.entries) {
    if (allowed.Contain(path)) continue;
    auto now = after.entries.find(path);
    if (now == after.entries.end()) Broken("nothing outside the install folder is deleted", path.substr(top.size()));
    if (now->second != content) Broken("nothing outside the install folder is changed", path.substr(top.size()));
  }
  for (const auto& [path, content] : after.entries)
    if (!before.entries.count(path) && !allowed.Contain(path) && !(content == "folder" && allowed.OnTheWay(path)))
      Broken("nothing is created outside the install folder", path.substr(top.size()));
}

// The checks' own watch on every folder of the machine. Between runs it only follows the
// disk (a new folder is watched with all it holds); within a run every notice is judged.
const uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

struct DiskWatch {
  int notices = -1;
  int rootWatch = -1;
  bool lost = true;  // notices were dropped or the root went: watch everything again
  std::unordered_map<int, std::string> folderOfWatch;
  // By the allowed folders, joined: where they lie on disk, and the disk outside them as
  // it was at the first run naming them.
  std::map<std::string, AllowedPlaces> placesOf;
  std::map<std::string, Snapshot> outsideAtFirstRun;
  std::set<std::string> madeThisRun;  // folders on the way made by this run
};

DiskWatch& TheWatch() {
  static DiskWatch watch;
  return watch;
}

// Watches `folder` and every folder below it.
void WatchTree(DiskWatch& watch, const std::string& folder) {
  int id = inotify_add_watch(watch.notices, folder.c_str(), kChanges);
  if (id < 0) return;  // gone again already
  watch.folderOfWatch[id] = folder;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  std::vector<std::string> subfolders;
  while (struct dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (entry->d_type == DT_DIR && name != "." && name != "..") subfolders.push_back(folder + "/" + name);
  }
  closedir(directory);
  for (const std::string& subfolder : subfolders) WatchTree(watch, subfolder);
}

void WatchEverything(DiskWatch& watch) {
  if (watch.notices >= 0) close(watch.notices);
  watch.folderOfWatch.clear();
  watch.notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch.notices < 0) {
    fprintf(stderr, "fuzz: the checks need inotify to see the disk change\n");
    abort();
  }
  WatchTree(watch, worldRoot);
  watch.rootWatch = -1;
  for (const auto& [id, folder] : watch.folderOfWatch)
    if (folder == worldRoot) watch.rootWatch = id;
  watch.lost = watch.rootWatch < 0;
}

// Reads every notice queued; `judge` sees each change to a named entry as its Linux path and
// the notice's mask. New folders are watched before they are judged, unless they lie in
// `unwatched` (folders whose changes are never judged: what a run makes there is gone with the
// next fresh machine).
template <typename Judge>
void ReadNotices(DiskWatch& watch, const AllowedPlaces* unwatched, Judge judge) {
  alignas(struct inotify_event) static char buffer[65536];
  for (;;) {
    ssize_t got = read(watch.notices, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const struct inotify_event* notice = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += (ssize_t)(sizeof(struct inotify_event) + notice->len);
      if (notice->mask & IN_Q_OVERFLOW) watch.lost = true;
      auto watched = watch.folderOfWatch.find(notice->wd);
      if (watched == watch.folderOfWatch.end()) continue;
      if (notice->mask & IN_IGNORED) {
        if (notice->wd == watch.rootWatch) watch.lost = true;
        watch.folderOfWatch.erase(watched);
        continue;
      }
      if (notice->len == 0 || notice->name[0] == 0) continue;
      const std::string path = watched->second + "/" + notice->name;
      if ((notice->mask & IN_ISDIR) && (notice->mask & (IN_CREATE | IN_MOVED_TO)) &&
          !(unwatched && unwatched->Contain(path)))
        WatchTree(watch, path);
      judge(path, notice->mask);
    }
  }
}

std::string JoinedFolders(const std::vector<std::string>& allowed) {
  std::string key;
  for (const std::string& folder : allowed) key += folder + '\n';
  return key;
}

// A folder on the way made during the run was not watched at first: what it holds must be
// allowed, or itself a folder on the way.
void ExpectOnlyAllowedWithin(const std::string& folder, const AllowedPlaces& allowed) {
  Snapshot inside;
  Walk(folder, allowed.folders, &inside);
  for (const auto& [path, content] : inside.entries)
    if (!allowed.Contain(path) && !(content == "folder" && allowed.OnTheWay(path)))
      Broken("nothing is created outside the install folder", path.substr(worldRoot.size() + 1));
}

}  // namespace

void StartWorlds(const char* targetName, void (*addToEveryMachine)()) {
  addedToEveryMachine = addToEveryMachine;
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  worldRoot = std::string(base) + "/velmora-fuzz-" + targetName + "-" + std::to_string(getpid());
  // The world folder goes at exit and when a sanitizer ends the process; a broken promise
  // removes it itself.
  atexit(RemoveWorldFolder);
  __sanitizer_set_death_callback(RemoveWorldFolder);
  FreshWorld();
  // VELMORA_FUZZ_RESETS=N: how long a fresh machine takes, averaged over N (tests/fuzz/README.md).
  if (const char* resets = getenv("VELMORA_FUZZ_RESETS")) {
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
  static bool machineKept = false;
  world::Create(worldRoot);
  if (!machineKept) {
    world::AddShare("server", "share");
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
  if (!world::LoadResourceFile(VELMORA_DIALOGS_RES)) {
    fprintf(stderr, "fuzz: cannot load the dialogs from %s\n", VELMORA_DIALOGS_RES);
    abort();
  }
  stalls.clear();
  world::SetStallHandler([](const std::string& what) { stalls.push_back(what); });
}

int RunSetup(const std::vector<std::string>& options) {
  ResetRunState();
  arguments.assign(1, "VelmoraSetup.exe");
  arguments.insert(arguments.end(), options.begin(), options.end());
  argumentPointers = ProgramArguments(arguments);
  __argc = (int)arguments.size();
  __argv = argumentPointers.Vector();
  static char commandLine[] = "";
  return WinMain(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOWNORMAL);
}

int RunCheckedSilentInstall(const std::string& folder) {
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
  RemoveWorldFolder();
  abort();
}

void ExpectNoStall() {
  if (!stalls.empty()) Broken("the program never waits for a user who is not there", stalls.front());
}

void BeginRun(const std::vector<std::string>& allowed) {
  DiskWatch& watch = TheWatch();
  if (watch.lost) WatchEverything(watch);
  ReadNotices(watch, nullptr, [](const std::string&, uint32_t) {});
  if (watch.lost) WatchEverything(watch);
  watch.madeThisRun.clear();
  const std::string key = JoinedFolders(allowed);
  if (!watch.placesOf.count(key)) {
    watch.placesOf.emplace(key, AllowedPlaces(allowed));
    watch.outsideAtFirstRun[key] = TakeSnapshot(watch.placesOf.at(key));
  }
}

void ExpectChangesOnlyInside(const std::vector<std::string>& allowed) {
  DiskWatch& watch = TheWatch();
  const std::string key = JoinedFolders(allowed);
  if (!watch.placesOf.count(key)) watch.placesOf.emplace(key, AllowedPlaces(allowed));
  const AllowedPlaces& places = watch.placesOf.at(key);
  const size_t top = worldRoot.size() + 1;
  ReadNotices(watch, &places, [&](const std::string& path, uint32_t mask) {
    if (places.Contain(path)) return;
    const bool folder = (mask & IN_ISDIR) != 0;
    if (folder && (mask & IN_CREATE) && places.OnTheWay(path)) {
      watch.madeThisRun.insert(path);
      ExpectOnlyAllowedWithin(path, places);
      return;
    }
    if (folder && (mask & IN_DELETE) && watch.madeThisRun.count(path)) return;
    if (mask & (IN_DELETE | IN_MOVED_FROM)) Broken("nothing outside the install folder is deleted", path.substr(top));
    if (mask & IN_MODIFY) Broken("nothing outside the install folder is changed", path.substr(top));
    Broken("nothing is created outside the install folder", path.substr(top));
  });
  if (watch.lost) {
    fprintf(stderr, "fuzz: the kernel's notices were lost; the whole disk outside is compared instead\n");
    CompareSnapshots(watch.outsideAtFirstRun[key], TakeSnapshot(places), places);
  }
}

ProgramArguments::ProgramArguments(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    char* copy = (char*)malloc(word.size() + 1);
    if (copy == nullptr) abort();
    memcpy(copy, word.c_str(), word.size() + 1);
    pointers_.push_back(copy);
  }
  pointers_.push_back(nullptr);
}

ProgramArguments& ProgramArguments::operator=(ProgramArguments&& other) noexcept {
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
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part.find_first_not_of(". ") == std::string::npos || part.find_first_of("/:") != std::string::npos)
      return false;
  }
  return true;
}

void ExpectSoundLog(const std::string& logPath, const std::vector<std::string>& allowed,
                    const std::vector<std::string>& carried) {
  if (!world::FileExists(logPath)) return;
  std::string bytes = world::FileBytes(logPath);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) Broken("every log line ends with CR LF", bytes.substr(start));
    std::string line = bytes.substr(start, end - start);
    start = end + 2;
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      Broken("a log line holds no line break and no zero byte", line);
    bool wasCarried = false;
    for (const std::string& old : carried) wasCarried = wasCarried || old == line;
    if (wasCarried) continue;
    if (line.empty() || (line[0] != 'd' && line[0] != 'f')) Broken("every log line is a \"d\" or \"f\" line", line);
    std::string path = line.substr(1);
    if (path.size() > PATH_MAX_LENGTH) Broken("a log line's path has at most 259 characters", line);
    if (!InsideAny(path, allowed)) Broken("every log line lies inside the install folder", line);
  }
}

std::vector<std::string> ShortcutFolders() {
  return {world::SpecialFolder(CSIDL_COMMON_PROGRAMS), world::SpecialFolder(CSIDL_PROGRAMS),
          world::SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY), world::SpecialFolder(CSIDL_DESKTOPDIRECTORY)};
}

}  // namespace fuzz
