// The fault plan: calls made to fail with a chosen error, and short writes (disk full).
#include <string>
#include <vector>

#include "platform/host/core/core.h"

namespace world {
namespace core {
namespace {

// matches counts every call that passes the function and path filters, including those before nth
// and those after the fault is spent; fired counts only the calls made to fail.
struct PlannedFault {
  Fault fault;
  int matches = 0;  // matching calls seen so far
  int fired = 0;
};

// times counts down with each use: 0 means spent, and a negative count never runs out.
struct PlannedShortWrite {
  std::string pathContains;
  DWORD bytes;
  int times;
};

std::vector<PlannedFault>& Faults() {
  static std::vector<PlannedFault> faults;
  return faults;
}

std::vector<PlannedShortWrite>& ShortWrites() {
  static std::vector<PlannedShortWrite> writes;
  return writes;
}

// FaultFires adds one for each fallible call, whether or not it fails; ResetFaults sets it back to
// 0, but ClearFaults does not.
int& CallCount() {
  static int count = 0;
  return count;
}

struct KillPlan {
  int call = 0;
  void (*kill)() = nullptr;
};

KillPlan& TheKillPlan() {
  static KillPlan plan;
  return plan;
}

// An empty part matches any text, so a fault or short write with no path text applies to every
// path.
bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
  return part.empty() || cp1252::Upper(text).find(cp1252::Upper(part)) != std::string::npos;
}

}  // namespace

void PlanKill(int call, void (*kill)()) { TheKillPlan() = KillPlan{call, kill}; }

void ResetFaults() {
  TheKillPlan() = KillPlan();
  Faults().clear();
  ShortWrites().clear();
  CallCount() = 0;
}

// The first plan that still has uses and matches the path wins and caps the write. For example,
// with bytes 100 and wanted 4096 the call may write 100; with wanted 50 it writes 50.
DWORD ShortWriteLimit(const std::string& path, DWORD wanted) {
  for (PlannedShortWrite& planned : ShortWrites()) {
    if (planned.times == 0 || !ContainsIgnoringCase(path, planned.pathContains)) continue;
    if (planned.times > 0) planned.times--;
    return wanted < planned.bytes ? wanted : planned.bytes;
  }
  return wanted;
}

}  // namespace core

namespace internal {

bool FaultFires(const char* function, const std::string& path) { return FaultFires(function, path, path); }

bool FaultFires(const char* function, const std::string& path, const std::string& otherPath) {
  // The count rises before the kill check, so a kill planned for call 3 runs at the third fallible
  // call, before any fault is tried.
  core::CallCount()++;
  const core::KillPlan& kill = core::TheKillPlan();
  if (kill.call > 0 && kill.call == core::CallCount() && kill.kill) kill.kill();
  std::string name = function ? function : "";
  for (core::PlannedFault& planned : core::Faults()) {
    const Fault& fault = planned.fault;
    if (!fault.function.empty() && cp1252::Upper(fault.function) != cp1252::Upper(name)) continue;
    if (!core::ContainsIgnoringCase(path, fault.pathContains) && !core::ContainsIgnoringCase(otherPath, fault.pathContains))
      continue;
    planned.matches++;
    // With nth 3 and times 1, the first two matching calls go through, the third fails and later
    // ones go through. A plan that matches without firing lets the next plan in the list be tried.
    int first = fault.nth > 0 ? fault.nth : 1;
    if (planned.matches < first) continue;
    if (fault.times >= 0 && planned.fired >= fault.times) continue;
    planned.fired++;
    SetLastError(fault.error);
    return true;
  }
  return false;
}

}  // namespace internal

void AddFault(const Fault& fault) { core::Faults().push_back({fault, 0, 0}); }

void AddShortWrite(const std::string& pathContains, DWORD bytes, int times) {
  core::ShortWrites().push_back({pathContains, bytes, times});
}

void ClearFaults() {
  core::Faults().clear();
  core::ShortWrites().clear();
}

int FallibleCallCount() { return core::CallCount(); }

}  // namespace world
