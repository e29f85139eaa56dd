// The fuzz targets' disk check must see what a run changes outside the folders it may
// write, and only that. Each case makes its changes on a fresh machine in a child process,
// as a run of the program would, and the check's verdict (the child aborting with the
// broken promise, or ending well) is compared with the expected one. Cases that flood the
// kernel's notice queue take the check's other way, the comparison of the whole disk.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fuzz/disk_watch.h"
#include "fuzz/fuzz_world.h"

namespace {

const char kFolder[] = "C:\\Apps\\Velmora";  // C:\Apps is made on the way to it

// More files than the kernel queues notices for, in a watched folder the run may write.
void FloodShortcutFolder() {
  const std::string folder = world::SpecialFolder(CSIDL_COMMON_PROGRAMS);
  for (int i = 0; i < 17000; ++i) world::PutFile(folder + "\\" + std::to_string(i) + ".lnk", "");
}

struct Case {
  const char* name;
  std::function<void()> change;
  const char* brokenPromise;  // nullptr: the check must pass
  bool floods = false;        // the notice queue overflows: the whole disk is compared
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"files and folders made inside the install folder", [] {
         world::PutFile(std::string(kFolder) + "\\Help\\Guide.txt", "guide");
         world::PutFile(std::string(kFolder) + "\\Uninstall.cfg", "fC:\\Apps\\Velmora\\Help\\Guide.txt\r\n");
       }, nullptr},
      {"a shortcut placed in a shortcut folder", [] {
         world::PutFile(world::SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Velmora\\Velmora.lnk", "link");
       }, nullptr},
      {"a file made outside", [] { world::PutFile("C:\\Windows\\new.dll", "x"); },
       "nothing is created outside the install folder"},
      {"a file made outside and removed again", [] {
         world::PutFile("C:\\Windows\\temporary.tmp", "x");
         world::RemoveFile("C:\\Windows\\temporary.tmp");
       }, "nothing is created outside the install folder"},
      {"a file made in a folder made on the way", [] {
         world::PutFile(std::string(kFolder) + "\\a.txt", "a");
         world::PutFile("C:\\Apps\\stray.txt", "stray");
       }, "nothing is created outside the install folder"},
      {"a folder made beside the install folder", [] { world::MakeFolder("C:\\Apps\\Other\\Deep"); },
       "nothing is created outside the install folder"},
      {"a file outside written again", [] {
         world::PutFile("C:\\Windows\\System32\\important.dll", "changed");
       }, "nothing outside the install folder is changed"},
      {"a file outside removed", [] { world::RemoveFile("D:\\keep.txt"); },
       "nothing outside the install folder is deleted"},
      {"a folder outside removed", [] {
         world::RemoveFile("C:\\Program Files\\Other\\keep.exe");
         world::RemoveFolder("C:\\Program Files\\Other");
       }, "nothing outside the install folder is deleted"},
      {"a file on a share outside removed", [] { world::RemoveFile("\\\\server\\share\\keep.txt"); },
       "nothing outside the install folder is deleted"},
      {"notices lost, nothing outside changed", FloodShortcutFolder, nullptr, true},
      {"notices lost, a file outside written again", [] {
         FloodShortcutFolder();
         world::PutFile("C:\\Program Files\\Velmora.exe", "changed");
       }, "nothing outside the install folder is changed", true},
  };
  return cases;
}

// Runs the case in a child; returns its standard error and whether it aborted.
bool RunCase(const Case& c, std::string* errors) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    fuzz::StartWorlds("checks");
    std::vector<std::string> allowed = fuzz::ShortcutFolders();
    allowed.push_back(kFolder);
    fuzz::BeginRun(allowed);
    c.change();
    fuzz::ExpectChangesOnlyInside(allowed);
    exit(0);
  }
  close(pipeEnds[1]);
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) errors->append(chunk, (size_t)got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

}  // namespace

int main() {
  int failures = 0;
  for (const Case& c : Cases()) {
    std::string errors;
    bool aborted = RunCase(c, &errors);
    bool right = c.brokenPromise == nullptr
                     ? !aborted
                     : aborted && errors.find(std::string("broken promise: ") + c.brokenPromise) != std::string::npos;
    right = right && (errors.find("notices were lost") != std::string::npos) == c.floods;
    printf("%s: %s\n", right ? "ok" : "WRONG", c.name);
    if (!right) {
      printf("  expected %s; the check said:\n%s\n", c.brokenPromise ? c.brokenPromise : "no broken promise",
             errors.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
