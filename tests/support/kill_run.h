// Runs a piece of a test in a child process that the model kills at a chosen Win32 call, as
// Task Manager or a power-less deployment tool would end the program, and shows the parent
// the disk as the child left it. For kill sweeps: N = 1, 2, ... until `killed` is false.
//
//   KilledRun run = RunKilledAtCall(n, [&] { return Run({"/USilent"}); });
//   if (!run.killed) { /* N passed the end of the run: run.exitCode is the program's */ }
//
// The contract:
// - `run` starts in a fork of this process, with the world as it is here (files, registry,
//   programs, resources, script, faults). It is killed before its `n`th fallible Win32 call
//   acts (world::KillAtCall); if it returns first, the world is saved and its value reported.
// - Afterwards this process sees the child's disk: the files as written, their attributes and
//   creation times and the registry as saved at the kill (world::ReloadDisk). Its own programs,
//   windows, transcript and call count are as they were before the fork.
// - Nothing the child does reaches this process otherwise: GoogleTest assertions made in
//   `run` are lost, so check in the parent, on the disk. A child that stalls waiting for input
//   ends with status 86 (`stalled`).
#ifndef VELMORA_TESTS_SUPPORT_KILL_RUN_H
#define VELMORA_TESTS_SUPPORT_KILL_RUN_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/host/world.h"

struct KilledRun {
  bool killed = false;     // the kill happened: the run had at least `n` fallible calls
  bool completed = false;  // `run` returned (exitCode, calls are its)
  bool stalled = false;    // the program waited for input with nothing scripted
  int exitCode = 0;        // what `run` returned
  int calls = 0;           // the fallible calls the completed run made
  int status = -1;         // the child's wait status, for messages
};

inline KilledRun RunKilledAtCall(int n, const std::function<int()>& run) {
  KilledRun result;
  fflush(stdout);
  fflush(stderr);
  int channel[2];
  if (pipe(channel) != 0) return result;
  pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return result;
  }
  if (child == 0) {
    close(channel[0]);
    world::SetStallHandler([](const std::string& what) {
      fprintf(stderr, "kill run: the program stalled: %s\n", what.c_str());
      _exit(86);
    });
    int before = world::FallibleCallCount();
    world::KillAtCall(n);
    int code = run();
    world::KillAtCall(0);
    world::Save();
    int report[2] = {code, world::FallibleCallCount() - before};
    ssize_t ignored = write(channel[1], report, sizeof report);
    (void)ignored;
    _exit(0);
  }
  close(channel[1]);
  int report[2] = {0, 0};
  ssize_t got = 0;
  while ((got = read(channel[0], report, sizeof report)) < 0 && errno == EINTR) {
  }
  close(channel[0]);
  while (waitpid(child, &result.status, 0) < 0 && errno == EINTR) {
  }
  bool exited = WIFEXITED(result.status);
  result.killed = exited && WEXITSTATUS(result.status) == world::kKilledExitStatus;
  result.stalled = exited && WEXITSTATUS(result.status) == 86;
  result.completed = exited && WEXITSTATUS(result.status) == 0 && got == (ssize_t)sizeof report;
  if (result.completed) {
    result.exitCode = report[0];
    result.calls = report[1];
  }
  world::ReloadDisk();
  return result;
}

#endif
