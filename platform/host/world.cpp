// The world's lifecycle: a fresh machine, reopening one a previous run left, saving what must
// outlive the process, and the one reset that empties every part of the model in order.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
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
// Then the hooks tests registered.
void ResetEverything() {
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
  core::ForgetFolderIndexes();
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
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(root, error);
  return !root.empty() && !error && path.has_relative_path() && path != std::filesystem::path(getenv("HOME") ? getenv("HOME") : "/");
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
  ResetEverything();
  std::error_code error;
  std::filesystem::remove_all(root, error);
  std::filesystem::create_directories(root, error);
  UseRoot(root);
  AddDrive('C');
  AddDrive('D');
  for (const auto& [csidl, path] : shell::DefaultSpecialFolders()) SetSpecialFolder(csidl, path);
  MakeFolder(core::TheMachine().currentDirectory);
  WriteValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", REG_SZ,
             std::string("C:\\Program Files") + '\0');
  LoadResourcesFromEnvironment();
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

void Save() {
  const std::string& root = core::TheMachine().root;
  if (root.empty()) return;
  WriteWhole(root + "/" + kMachineFile, core::SerializeMachine());
  WriteWhole(root + "/" + kFilesFile, core::SerializeMeta());
  WriteWhole(root + "/" + kRegistryFile, core::SerializeRegistry());
}

}  // namespace world
