// Command-line options and the initial install folder.
#ifndef VELMORA_SETUP_OPTIONS_H
#define VELMORA_SETUP_OPTIONS_H

#include "common/common.h"

// Sets the option fields the null-terminated argument vector (element 0 included) names;
// the others keep their values. Never fails; unknown arguments are skipped. Text fields
// point into `arguments`.
void ParseOptions(struct RunOptions* options, char** arguments);
// Writes the initial install folder (PATH_CAPACITY bytes): /Path, the stored "InstallPath",
// /PathDefault, or Program Files with "Velmora" appended, first match wins.
void ResolveDefaultFolder(const struct RunOptions* options, char* installFolder);

#endif
