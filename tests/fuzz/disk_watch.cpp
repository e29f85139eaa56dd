// The fuzz targets' judge of the disk: what a run created, changed or deleted outside the
// folders it may write, seen through the kernel's change notices.
#include "fuzz/disk_watch.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "fuzz/fuzz_world.h"

namespace fuzz {
namespace {

// Every file (with its bytes) and folder below a Linux folder, read straight from the disk.
struct Snapshot {
  std::map<std::string, std::string> entries;  // Linux path -> "folder" or "file:" and the bytes
};

// What a Linux folder holds: each entry's path and whether it is a folder. Empty when the
// folder cannot be read.
std::vector<std::pair<std::string, bool>> Children(const std::string& folder) {
  std::vector<std::pair<std::string, bool>> children;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return children;
  while (struct dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") children.emplace_back(folder + "/" + name, entry->d_type == DT_DIR);
  }
  closedir(directory);
  return children;
}

void Walk(const std::string& folder, const std::vector<std::string>& skipped, Snapshot* snapshot) {
  for (const auto& [path, isFolder] : Children(folder)) {
    if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) continue;
    if (isFolder) {
      snapshot->entries[path] = "folder";
      Walk(path, skipped, snapshot);
    } else {
      std::string bytes;
      ReadLinuxFile(path, &bytes);
      snapshot->entries[path] = "file:" + bytes;
    }
  }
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
  Walk(WorldFolder(), allowed.folders, &snapshot);
  return snapshot;
}

// The whole disk outside against how it was: the way taken when notices were lost.
void CompareSnapshots(const Snapshot& before, const Snapshot& after, const AllowedPlaces& allowed) {
  const std::string top = WorldFolder() + "/";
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
  for (const auto& [path, isFolder] : Children(folder))
    if (isFolder) WatchTree(watch, path);
}

void WatchEverything(DiskWatch& watch) {
  if (watch.notices >= 0) close(watch.notices);
  watch.folderOfWatch.clear();
  watch.notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch.notices < 0) {
    fprintf(stderr, "fuzz: the checks need inotify to see the disk change\n");
    abort();
  }
  WatchTree(watch, WorldFolder());
  watch.rootWatch = -1;
  for (const auto& [id, folder] : watch.folderOfWatch)
    if (folder == WorldFolder()) watch.rootWatch = id;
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
      Broken("nothing is created outside the install folder", path.substr(WorldFolder().size() + 1));
}

}  // namespace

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
  const size_t top = WorldFolder().size() + 1;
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

}  // namespace fuzz
