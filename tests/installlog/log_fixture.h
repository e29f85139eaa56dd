// A run with a fresh world, and helpers to open its log and read back the lines.
#ifndef VELMORA_TESTS_INSTALLLOG_LOG_FIXTURE_H
#define VELMORA_TESTS_INSTALLLOG_LOG_FIXTURE_H

#include <string>
#include <vector>

#include "support/run_fixture.h"

class LogTest : public RunTest {
 protected:
  void CloseLog() { CloseInstallLog(&log); }
};

// The lines of a log as written: each must end in CR LF.
inline std::vector<std::string> LogLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back("<no line end>" + bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

#endif
