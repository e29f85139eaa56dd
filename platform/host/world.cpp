// The world's lifecycle: a fresh machine, reopening one a previous run left, saving what must
// outlive the process, and the one reset that empties every part of the model in order.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/core/core.h"
#include "platform/host/processes/processes.h"
#include "platform/host/shell/shell.h"
#include "platform/host/ui/ui.h"

namespace world {
namespace {

std::vector<std::function<void()>>& ResetHooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

const char kMachineFile[] = "world-machine.txt";
const char kFilesFile[] = "world-files.txt";
const char kRegistryFile[] = "world-registry.txt";

std::string ReadWhole(const std::string& path) {
  std::string text;
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return text;
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
  fclose(in);
  return text;
}

void WriteWhole(const std::string& path, const std::string& text) {
  std::string temporary = path + ".new";
  FILE* out = fopen(temporary.c_str(), "wb");
  if (!out) return;
  fwrite(text.data(), 1, text.size(), out);
  fclose(out);
  rename(temporary.c_str(), path.c_str());
}

// Empties every part of the model: the programs first (their windows and held files go), then
// the shell, the ui and the core last, since the others' state refers to its files and clock.
// Then the hooks tests registered. The folder indexes are kept only when the world's folders
// stay where they are.
void ResetEverything(bool keepFolderIndexes = false) {
  processes::ResetProcesses();
  processes::ResetModules();
  shell::ResetShellLinks();
  shell::ResetCom();
  ui::ResetScript();
  ui::ResetMessages();
  ui::ResetControls();
  ui::ResetWindows();
  ui::ResetClock();
  ui::ResetTranscript();
  core::CloseAllFiles();
  if (!keepFolderIndexes) core::ForgetFolderIndexes();
  core::ForgetFileMeta();
  core::ResetRegistry();
  core::ResetResources();
  core::ResetFaults();
  core::ResetMachine();
  core::ResetLastError();
  core::SetProcessHooks(processes::Hooks());
  for (auto& hook : ResetHooks()) hook();
}

void LoadResourcesFromEnvironment() {
  const char* resFile = getenv("VELMORA_RES_FILE");
  if (resFile && *resFile) LoadResourceFile(resFile);
}

void SaveAtExit() {
  if (!core::TheMachine().root.empty()) Save();
}

void UseRoot(const std::string& root) {
  static bool saveRegistered = false;
  if (!saveRegistered) {
    saveRegistered = true;
    atexit(SaveAtExit);
  }
  core::TheMachine().root = root;
}

// Refuses roots whose emptying could only be a mistake.
bool IsSafeRoot(const std::string& root) {
  static std::string lastSafe;  // a world made again in the same root is not checked again
  if (!root.empty() && root == lastSafe) return true;
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(root, error);
  bool safe = !root.empty() && !error && path.has_relative_path() &&
              path != std::filesystem::path(getenv("HOME") ? getenv("HOME") : "/");
  if (safe) lastSafe = root;
  return safe;
}

// The files and folders a fresh machine starts with in its root: what Create made there, and
// what a test kept with KeepAsFresh. The next Create in the same root takes the root back to
// them (everything else removed, kept files that changed written back) instead of emptying it
// and making them all again, which costs a fresh machine most of its time.
struct KeptFile {
  std::string bytes;
  struct stat seen;  // as last written: a change shows in its size, times or inode
};

struct FreshState {
  std::string root;
  std::set<std::string> folders;  // Linux paths; a parent sorts before its children
  std::map<std::string, KeptFile> files;
  std::map<std::string, core::FileMeta> meta;
  // The root and every fresh folder, each with the names it holds when fresh and the
  // folder index's stamp when last seen so: a folder whose stamp has not moved since holds
  // nothing new and is not listed again.
  struct Place {
    std::string folder;
    std::set<std::string> freshNames;
    size_t freshFolders = 0;
    unsigned long long stampWhenFresh = 0;
  };
  std::vector<Place> places;
};

FreshState& LastFresh() {
  static FreshState fresh;
  return fresh;
}

bool Unchanged(const struct stat& now, const struct stat& written) {
  return S_ISREG(now.st_mode) && core::SameStatus(now, written);
}

// Change notices for the kept files, from an inotify instance of their own: a kept file no
// notice names since it was last written is as it was, and is not looked at again. Without
// inotify (or for a file it cannot watch) every kept file is looked at each time.
struct KeptFileWatch {
  int notices = -1;
  bool unavailable = false;
  std::unordered_map<int, std::string> fileOfWatch;  // the watches that still hold
};

KeptFileWatch& TheKeptFileWatch() {
  static KeptFileWatch watch;
  return watch;
}

const uint32_t kKeptFileChanges = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

void WatchKeptFile(KeptFileWatch& watch, const std::string& path) {
  if (watch.notices < 0) return;
  int id = inotify_add_watch(watch.notices, path.c_str(), kKeptFileChanges);
  if (id < 0) return;
  watch.fileOfWatch[id] = path;  // a file watched already keeps its watch and number
}

// Reads the notices queued: each kept file one names (every kept file, when notices were
// lost or inotify is missing) goes into `suspects`; `files` are all the kept files.
void TakeKeptFileNotices(KeptFileWatch& watch, const std::map<std::string, KeptFile>& files,
                         std::set<std::string>* suspects) {
  bool lost = watch.notices < 0;
  alignas(struct inotify_event) static char buffer[16384];
  while (!lost) {
    ssize_t got = read(watch.notices, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const struct inotify_event* notice = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += (ssize_t)(sizeof(struct inotify_event) + notice->len);
      if (notice->mask & IN_Q_OVERFLOW) lost = true;
      auto found = watch.fileOfWatch.find(notice->wd);
      if (found == watch.fileOfWatch.end()) continue;
      suspects->insert(found->second);
      if (notice->mask & IN_IGNORED) watch.fileOfWatch.erase(found);
    }
  }
  std::set<std::string> watched;
  for (const auto& [id, path] : watch.fileOfWatch) watched.insert(path);
  for (const auto& [path, file] : files)
    if (lost || !watched.count(path)) suspects->insert(path);
}

// Watches every kept file afresh: after they were remembered or all written again.
void WatchKeptFiles(const std::map<std::string, KeptFile>& files) {
  KeptFileWatch& watch = TheKeptFileWatch();
  if (watch.notices < 0 && !watch.unavailable) {
    watch.notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watch.unavailable = watch.notices < 0;
  }
  if (watch.notices < 0) return;
  // The instance is kept (closing one waits for the kernel to retire its watches).
  for (const auto& [id, path] : watch.fileOfWatch) inotify_rm_watch(watch.notices, id);
  watch.fileOfWatch.clear();
  std::set<std::string> passedOver;
  TakeKeptFileNotices(watch, {}, &passedOver);
  for (const auto& [path, file] : files) WatchKeptFile(watch, path);
}

bool WriteKeptFile(const std::string& path, KeptFile& file) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  bool written = fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
  written = fclose(out) == 0 && written;
  return written && stat(path.c_str(), &file.seen) == 0;
}

void RememberFreshState(const std::string& root) {
  FreshState& fresh = LastFresh();
  fresh = FreshState();
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::string path = it->path().string();
    if (it->is_directory(error)) {
      fresh.folders.insert(path);
    } else {
      KeptFile& file = fresh.files[path];
      file.bytes = ReadWhole(path);
      if (stat(path.c_str(), &file.seen) != 0) error = std::make_error_code(std::errc::io_error);
    }
  }
  fresh.root = error ? "" : root;
  fresh.meta = core::MetaTable();
  fresh.places.push_back({root, {}, 0, 0});
  for (const std::string& folder : fresh.folders) fresh.places.push_back({folder, {}, 0, 0});
  for (FreshState::Place& place : fresh.places) {
    for (const std::string& folder : fresh.folders)
      if (folder.size() > place.folder.size() + 1 && folder.compare(0, place.folder.size() + 1, place.folder + "/") == 0 &&
          folder.find('/', place.folder.size() + 1) == std::string::npos) {
        place.freshNames.insert(folder.substr(place.folder.size() + 1));
        ++place.freshFolders;
      }
    for (const auto& [path, file] : fresh.files)
      if (path.size() > place.folder.size() + 1 && path.compare(0, place.folder.size() + 1, place.folder + "/") == 0 &&
          path.find('/', place.folder.size() + 1) == std::string::npos)
        place.freshNames.insert(path.substr(place.folder.size() + 1));
  }
  WatchKeptFiles(fresh.files);
}

// Removes the file or folder `name` of the folder open as `parent`, with everything a folder
// holds, without following links: by descriptor, each entry tried as a file first, since this
// runs for every fresh machine. False when something stays.
bool RemoveEntry(int parent, const char* name) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;  // a folder, as Linux reports it
  int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  // The names are all read before any is removed; the buffer serves one folder at a time.
  std::vector<std::string> children;
  alignas(struct dirent64) static char buffer[8192];
  ssize_t got;
  while ((got = getdents64(folder, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) children.push_back(entry->d_name);
    }
  }
  bool removed = got == 0;
  for (const std::string& child : children) removed = RemoveEntry(folder, child.c_str()) && removed;
  close(folder);
  return removed && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Removes `path` and all it holds; false when something stays.
bool RemoveTree(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  int parent = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  bool removed = RemoveEntry(parent, path.c_str() + slash + 1);
  close(parent);
  return removed;
}

// Takes the root back to its fresh state; false when it cannot (another root, a fresh folder
// gone or turned into a file, a kept file that cannot be written), and the caller rebuilds it.
bool ReturnToFreshState(const std::string& root) {
  FreshState& fresh = LastFresh();
  if (fresh.root.empty() || fresh.root != root) return false;
  core::RefreshFolderIndexes();
  std::vector<std::string> names;
  // In every fresh folder whose entries changed, what is neither a fresh folder nor a kept
  // file goes; a fresh folder missing there means the machine must be made again.
  for (FreshState::Place& place : fresh.places) {
    unsigned long long stamp = core::FolderStamp(place.folder);
    if (stamp != 0 && stamp == place.stampWhenFresh) continue;
    if (!core::FolderEntries(place.folder, &names)) return false;
    size_t folders = 0;
    for (const std::string& name : names) {
      if (place.freshNames.count(name)) {
        if (fresh.folders.count(place.folder + "/" + name)) ++folders;
        continue;
      }
      if (!RemoveTree(place.folder + "/" + name)) return false;
    }
    if (folders != place.freshFolders) return false;
  }
  // Kept files that were changed, replaced or removed are written again, and watched anew.
  KeptFileWatch& keptWatch = TheKeptFileWatch();
  std::set<std::string> suspects;
  TakeKeptFileNotices(keptWatch, fresh.files, &suspects);
  std::vector<std::string> written;
  for (const std::string& path : suspects) {
    KeptFile& file = fresh.files.at(path);
    struct stat now;
    if (lstat(path.c_str(), &now) == 0 && Unchanged(now, file.seen)) {
      WatchKeptFile(keptWatch, path);  // its watch may have gone
      continue;
    }
    if (!RemoveTree(path) || !WriteKeptFile(path, file)) return false;
    written.push_back(path);
  }
  if (!written.empty()) {
    std::set<std::string> ownWrites;
    TakeKeptFileNotices(keptWatch, {}, &ownWrites);
    for (const std::string& path : written) WatchKeptFile(keptWatch, path);
  }
  core::MetaTable() = fresh.meta;
  // Taken after the removals' own notices, so that the next call sees only later changes.
  core::RefreshFolderIndexes();
  for (FreshState::Place& place : fresh.places) place.stampWhenFresh = core::FolderStamp(place.folder);
  return true;
}

// Empties the root and makes its fresh state again: the one remembered for it, else a new
// machine's drives and special folders.
void RebuildFreshState(const std::string& root) {
  core::ForgetFolderIndexes();
  core::ForgetFileMeta();
  std::error_code error;
  std::filesystem::remove_all(root, error);
  std::filesystem::create_directories(root, error);
  UseRoot(root);
  FreshState& fresh = LastFresh();
  if (fresh.root == root) {
    for (const std::string& folder : fresh.folders) std::filesystem::create_directory(folder, error);
    for (auto& [path, file] : fresh.files) WriteKeptFile(path, file);
    core::MetaTable() = fresh.meta;
    WatchKeptFiles(fresh.files);
    return;
  }
  AddDrive('C');
  AddDrive('D');
  for (const auto& [csidl, path] : shell::DefaultSpecialFolders()) SetSpecialFolder(csidl, path);
  MakeFolder(core::TheMachine().currentDirectory);
  RememberFreshState(root);
}

}  // namespace

namespace internal {
void RegisterResetHook(std::function<void()> reset) { ResetHooks().push_back(std::move(reset)); }
}  // namespace internal

void Create(const std::string& root) {
  if (!IsSafeRoot(root)) {
    fprintf(stderr, "world::Create: refusing to empty \"%s\"\n", root.c_str());
    abort();
  }
  ResetEverything(true);
  if (ReturnToFreshState(root)) {
    UseRoot(root);
  } else {
    RebuildFreshState(root);
  }
  for (const auto& [csidl, path] : shell::DefaultSpecialFolders()) core::TheMachine().specialFolders[csidl] = path;
  WriteValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", REG_SZ,
             std::string("C:\\Program Files") + '\0');
  LoadResourcesFromEnvironment();
}

void KeepAsFresh() {
  if (!Root().empty()) RememberFreshState(Root());
}

void Open(const std::string& root) {
  ResetEverything();
  UseRoot(root);
  for (const auto& [csidl, path] : shell::DefaultSpecialFolders()) core::TheMachine().specialFolders[csidl] = path;
  core::DeserializeMachine(ReadWhole(root + "/" + kMachineFile));
  core::DeserializeMeta(ReadWhole(root + "/" + kFilesFile));
  core::DeserializeRegistry(ReadWhole(root + "/" + kRegistryFile));
  LoadResourcesFromEnvironment();
}

namespace {
// A kill: the handles go as a dying process's do, what the disk keeps is saved, and the
// process ends without its exit handlers.
void KillNow() {
  core::CloseAllFiles();
  Save();
  _exit(kKilledExitStatus);
}
}  // namespace

void KillAtCall(int n) { core::PlanKill(n > 0 ? FallibleCallCount() + n : 0, KillNow); }

void ReloadDisk() {
  const std::string& root = core::TheMachine().root;
  core::CloseAllFiles();
  core::ForgetFolderIndexes();
  core::DeserializeMeta(ReadWhole(root + "/" + kFilesFile));
  core::DeserializeRegistry(ReadWhole(root + "/" + kRegistryFile));
}

void Save() {
  const std::string& root = core::TheMachine().root;
  if (root.empty()) return;
  WriteWhole(root + "/" + kMachineFile, core::SerializeMachine());
  WriteWhole(root + "/" + kFilesFile, core::SerializeMeta());
  WriteWhole(root + "/" + kRegistryFile, core::SerializeRegistry());
}

}  // namespace world
