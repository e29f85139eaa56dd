// What every fuzz target shares: one simulated machine per process, made fresh for each
// input, a run of the whole program, and the program's promises checked after it. A broken
// promise prints what was seen and aborts, so libFuzzer keeps the input as a finding.
#ifndef VELMORA_TESTS_FUZZ_FUZZ_WORLD_H
#define VELMORA_TESTS_FUZZ_FUZZ_WORLD_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/world.h"

namespace fuzz {

// Picks a world folder for this process (in /dev/shm when there is one) and makes the first
// machine, with what `addToEveryMachine` (when given) puts on it: every later machine starts
// with that too, at no cost per input. Call once, from LLVMFuzzerInitialize.
void StartWorlds(const char* targetName, void (*addToEveryMachine)() = nullptr);
// The bytes of a Linux file, read straight from the disk; false when it cannot be opened.
bool ReadLinuxFile(const std::string& linuxPath, std::string* bytes);

// The Linux folder that holds this process's machine.
const std::string& WorldFolder();
// Empties the machine: drives C: and D:, a share \\server\share, files outside every folder
// the program may write (which must survive), the program's dialogs, and a stall handler that
// records instead of ending the process.
void FreshWorld();

// An argument vector as the program gets it: each word in a malloc block of exactly its
// length and zero, so that a read past an argument's end is caught (the C++ objects of the
// checks live on a pool ASan does not watch), and a final NULL.
class ProgramArguments {
 public:
  ProgramArguments() { pointers_.push_back(nullptr); }
  explicit ProgramArguments(const std::vector<std::string>& words);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(ProgramArguments&& other) noexcept;
  ~ProgramArguments();
  char** Vector() { return pointers_.data(); }
  int Count() const { return (int)pointers_.size() - 1; }

 private:
  std::vector<char*> pointers_;
};

// Runs WinMain with these options after the program name; returns its exit code.
int RunSetup(const std::vector<std::string>& options);

// Reports a broken promise with the run's transcript, and aborts.
[[noreturn]] void Broken(const std::string& promise, const std::string& detail);
// A stall means the program waited for a user who was never going to come.
void ExpectNoStall();

// True when `path` is `folder` or lies below it (case-insensitive, no "." or ".." parts).
bool Inside(const std::string& path, const std::string& folder);

// The install log at `logPath`: every line CR LF terminated, without zero bytes, its kind
// "d" or "f", its path at most 259 characters and inside one of `allowed`. Lines listed in
// `carried` (an old log's lines taken over verbatim) are exempt from the place rule.
void ExpectSoundLog(const std::string& logPath, const std::vector<std::string>& allowed,
                    const std::vector<std::string>& carried = {});

// Runs the whole program with /USilent, installing into `folder`, and checks what every
// silent install promises: no stall, nothing changed outside `folder` and the shortcut
// folders, a sound log. The machine outside is read once, at the first call of the process,
// so every call must name the same folder. Returns the exit code.
int RunCheckedSilentInstall(const std::string& folder);

// The folders where the program may place shortcuts.
std::vector<std::string> ShortcutFolders();

}  // namespace fuzz

#endif
