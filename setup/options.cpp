// Command-line options and the initial install folder.
#include "setup/options.h"

#include <string.h>

#include "common/common.h"
#include "system/registry.h"

#define PRODUCT_FOLDER_NAME "Velmora"
#define FALLBACK_PROGRAM_FILES "C:\\Program Files"

enum OptionKind { OPTION_PATH, OPTION_PATH_DEFAULT, OPTION_PATH_SAVE_AS, OPTION_UNATTENDED,
                  OPTION_SILENT, OPTION_CURRENT_USER, OPTION_NO_DESKTOP, OPTION_HIDDEN };

struct OptionName {
  const char* name;
  OptionKind kind;
  int takesValue;
};

// Matched case-insensitively in this order.
static const OptionName optionNames[] = {
    {"Path", OPTION_PATH, 1},         {"PathDefault", OPTION_PATH_DEFAULT, 1},
    {"PathSaveAs", OPTION_PATH_SAVE_AS, 1}, {"U", OPTION_UNATTENDED, 0},
    {"USilent", OPTION_SILENT, 0},    {"CU", OPTION_CURRENT_USER, 0},
    {"ND", OPTION_NO_DESKTOP, 0},     {"Hidden", OPTION_HIDDEN, 0},
};

// The longest option name, and room for it in a copy.
enum { OPTION_NAME_CAPACITY = 16 };

static const OptionName* FindOption(const char* name) {
  for (size_t i = 0; i < sizeof optionNames / sizeof optionNames[0]; i++)
    if (lstrcmpiA(name, optionNames[i].name) == 0) return &optionNames[i];
  return NULL;
}

// The value-taking option `word` names in the form "/Name=value", with *value after the "=";
// NULL when the word is no such option.
static const OptionName* FindOptionWithValue(const char* word, char** value) {
  const char* equals = strchr(word, '=');
  if (equals == NULL || equals - word >= OPTION_NAME_CAPACITY) return NULL;
  char name[OPTION_NAME_CAPACITY];
  memcpy(name, word, (size_t)(equals - word));
  name[equals - word] = '\0';
  const OptionName* option = FindOption(name);
  if (option == NULL || !option->takesValue) return NULL;
  *value = (char*)equals + 1;
  return option;
}

char** SplitCommandLine(const char* commandLine) {
  size_t length = strlen(commandLine);
  // At most one word for every two characters, and each word's zero.
  size_t pointers = length / 2 + 2;
  char** words = (char**)AllocateBuffer((DWORD)(pointers * sizeof(char*) + length + 1));
  if (words == NULL) return NULL;
  char* out = (char*)(words + pointers);
  size_t count = 0;
  const char* at = commandLine;
  for (;;) {
    while (*at == ' ' || *at == '\t') at++;
    if (*at == '\0') break;
    words[count++] = out;
    int quoted = 0;
    while (*at != '\0' && (quoted || (*at != ' ' && *at != '\t'))) {
      if (*at == '"') {
        quoted = !quoted;
        at++;
        continue;
      }
      if (*at != '\\') {
        *out++ = *at++;
        continue;
      }
      // Backslashes before a quote: a program that quotes for the C run-time doubles them,
      // one that does not (winget) writes one; either way the path ends in one.
      size_t run = 0;
      while (at[run] == '\\') run++;
      size_t kept = at[run] == '"' ? (run + 1) / 2 : run;
      memset(out, '\\', kept);
      out += kept;
      at += run;
    }
    *out++ = '\0';
  }
  words[count] = NULL;
  return words;
}

// Applies one option; value is NULL when a value-taking option ended the line.
static void ApplyOption(struct RunOptions* options, OptionKind kind, char* value) {
  switch (kind) {
    case OPTION_PATH:
      options->folderOption = value;
      if (value != NULL) options->pathForced = 1;
      break;
    case OPTION_PATH_DEFAULT: options->folderOption = value; break;
    case OPTION_PATH_SAVE_AS: options->saveAsPath = value; break;
    case OPTION_UNATTENDED: options->unattended = 1; break;
    case OPTION_SILENT:
      options->unattended = 1;
      options->silent = 1;
      break;
    case OPTION_CURRENT_USER: options->allUsers = 0; break;
    case OPTION_NO_DESKTOP: options->noDesktop = 1; break;
    case OPTION_HIDDEN:
      options->hidden = 1;
      options->unattended = 1;
      options->silent = 1;
      break;
  }
}

void ParseOptions(struct RunOptions* options, char** arguments) {
  if (arguments == NULL) return;
  for (int i = 0; arguments[i] != NULL; i++) {
    const char* argument = arguments[i];
    if (argument[0] != '-' && argument[0] != '/') continue;
    char* joinedValue = NULL;
    const OptionName* joined = FindOptionWithValue(argument + 1, &joinedValue);
    if (joined != NULL) {
      ApplyOption(options, joined->kind, joinedValue);
      continue;
    }
    const OptionName* option = FindOption(argument + 1);
    if (option == NULL) continue;
    if (!option->takesValue) {
      ApplyOption(options, option->kind, NULL);
      continue;
    }
    char* value = arguments[i + 1];
    ApplyOption(options, option->kind, value);
    if (value == NULL) return;
    i++;
  }
}

// Copies at most PATH_MAX_LENGTH characters of folder.
static void CopyFolder(char* out, const char* folder) {
  size_t length = strlen(folder);
  if (length > PATH_MAX_LENGTH) length = PATH_MAX_LENGTH;
  memcpy(out, folder, length);
  out[length] = '\0';
}

// The folder an option gives, whole: 0, or ERROR_FILENAME_EXCED_RANGE with out empty.
static ResultCode TakeOptionFolder(char* out, const char* folder) {
  if (strlen(folder) > PATH_MAX_LENGTH) {
    out[0] = '\0';
    return ERROR_FILENAME_EXCED_RANGE;
  }
  CopyFolder(out, folder);
  return 0;
}

// out = programFiles\Velmora; 0 when programFiles is empty or the result would be too long.
static int ProductFolderIn(char* out, const char* programFiles) {
  if (programFiles[0] == '\0') return 0;
  return JoinPath(out, programFiles, PRODUCT_FOLDER_NAME);
}

ResultCode ResolveDefaultFolder(const struct RunOptions* options, char* installFolder) {
  if (options->pathForced && options->folderOption != NULL)
    return TakeOptionFolder(installFolder, options->folderOption);
  char stored[PATH_CAPACITY];
  ReadInstallFolder(stored);
  if (stored[0] != '\0') {
    CopyFolder(installFolder, stored);
    return 0;
  }
  if (options->folderOption != NULL) return TakeOptionFolder(installFolder, options->folderOption);
  // Program Files from the shell, else from the registry, else the usual place; a source
  // too long to take the product's name counts as missing.
  char programFiles[PATH_CAPACITY];
  GetSpecialFolder(CSIDL_PROGRAM_FILES, programFiles);
  if (ProductFolderIn(installFolder, programFiles)) return 0;
  ReadMachineString(WINDOWS_VERSION_KEY, "ProgramFilesDir", programFiles, sizeof programFiles);
  if (ProductFolderIn(installFolder, programFiles)) return 0;
  JoinPath(installFolder, FALLBACK_PROGRAM_FILES, PRODUCT_FOLDER_NAME);
  return 0;
}
