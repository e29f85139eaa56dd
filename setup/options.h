// Command-line options and the initial install folder.
#ifndef VELMORA_SETUP_OPTIONS_H
#define VELMORA_SETUP_OPTIONS_H

#include "common/common.h"

// Splits a command line into words: spaces and tabs separate words outside quotes, a quote
// starts or ends a quoted part and is dropped, and every other character is kept as it is,
// but for backslashes before a quote: k of them become (k + 1) / 2. (Paths hold no quotes:
// "C:\Apps\" as winget writes it and "C:\Apps\\" as the C run-time's quoting writes it
// both give C:\Apps\ and end where their quote does; the run-time's own rule would make
// the first a folder ending in a quote that swallows the options after it.) Returns a
// null-terminated vector of the words in one buffer from AllocateBuffer (free it with
// FreeBuffer), or NULL without memory for it.
char** SplitCommandLine(const char* commandLine);
// Sets the option fields the null-terminated argument vector (element 0 included) names;
// the others keep their values. An option that takes a value takes the next word, or the
// rest of its own word after "=" ("/Path=C:\Apps"). Never fails; unknown arguments are
// skipped. Text fields point into `arguments`.
void ParseOptions(struct RunOptions* options, char** arguments);
// Writes the initial install folder (PATH_CAPACITY bytes): /Path, the stored "InstallPath",
// /PathDefault, or Program Files with "Velmora" appended, first match wins. 0; or
// ERROR_FILENAME_EXCED_RANGE with the folder empty when the option that wins is longer than
// PATH_MAX_LENGTH: a cut folder would be another folder.
ResultCode ResolveDefaultFolder(const struct RunOptions* options, char* installFolder);

#endif
