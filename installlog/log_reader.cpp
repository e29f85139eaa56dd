// The install log's line rules.
#include "installlog/log_reader.h"

int NextLogLine(const char* text, unsigned size, unsigned* position, const char** line,
                unsigned* length) {
  unsigned at = *position;
  while (at < size && (text[at] == '\r' || text[at] == '\n')) at++;
  if (at >= size || text[at] == '\0') {
    *position = size;
    return 0;
  }
  unsigned start = at;
  while (at < size && text[at] != '\r' && text[at] != '\n' && text[at] != '\0') at++;
  *line = text + start;
  *length = at - start;
  // A zero byte ends the whole log: leave the position on it so the next call stops.
  *position = at;
  return 1;
}
