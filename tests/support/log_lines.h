// The lines of an install log by its readers' rules, written independently of the program's
// reader so that tests can judge it: CR or LF ends a line, a zero byte ends the log, empty
// lines are skipped.
#ifndef VELMORA_TESTS_SUPPORT_LOG_LINES_H
#define VELMORA_TESTS_SUPPORT_LOG_LINES_H

#include <string>
#include <vector>

inline std::vector<std::string> LogLinesByReadingRules(const std::string& log) {
  std::vector<std::string> lines;
  std::string text = log.substr(0, log.find('\0'));
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

#endif
