/* The rule for package entry names, shared by the setup program and velmora-pack. */
#include "payload/package_names.h"

#include <stdlib.h>
#include <string.h>

#include "payload/package_format.h"

/* Upper case as Windows compares names in code page 1252. */
static unsigned char FoldByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return (unsigned char)(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return (unsigned char)(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A; /* s caron */
    case 0x9C: return 0x8C; /* oe */
    case 0x9E: return 0x8E; /* z caron */
    case 0xFF: return 0x9F; /* y diaeresis */
  }
  return c;
}

/* 1 when the `length` bytes at `part` equal the upper-case ASCII `word`, in any case. */
static int PartIs(const char* part, size_t length, const char* word) {
  size_t wordLength = strlen(word);
  if (length != wordLength) return 0;
  for (size_t i = 0; i < length; i++)
    if (FoldByte((unsigned char)part[i]) != (unsigned char)word[i]) return 0;
  return 1;
}

/* A DOS device: the part before its first dot, less trailing spaces, is a device's name, so
   that Windows opens the device instead of a file ("nul.txt", "COM1 .log", "lpt\xB9"). */
static int IsDeviceName(const char* part, size_t length) {
  size_t stem = 0;
  while (stem < length && part[stem] != '.') stem++;
  while (stem > 0 && part[stem - 1] == ' ') stem--;
  if (PartIs(part, stem, "CON") || PartIs(part, stem, "PRN") || PartIs(part, stem, "AUX") ||
      PartIs(part, stem, "NUL"))
    return 1;
  if (stem != 4 || !(PartIs(part, 3, "COM") || PartIs(part, 3, "LPT"))) return 0;
  unsigned char digit = (unsigned char)part[3];
  /* Windows counts the superscript digits one to three among the port numbers too. */
  return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

static int IsBadCharacter(unsigned char c) {
  return c < 0x20 || c == ':' || c == '/' || c == '<' || c == '>' || c == '"' || c == '|' ||
         c == '?' || c == '*';
}

enum PackageNameProblem CheckPackageName(const char* name, int checkReserved) {
  size_t length = strlen(name);
  if (length > MAX_NAME_LENGTH) return PACKAGE_NAME_TOO_LONG;
  if (name[0] == '\\') return PACKAGE_NAME_ABSOLUTE;
  const char* part = name;
  for (const char* at = name;; at++) {
    unsigned char c = (unsigned char)*at;
    if (c != '\\' && c != '\0') {
      if (IsBadCharacter(c)) return PACKAGE_NAME_BAD_CHARACTER;
      continue;
    }
    size_t partLength = (size_t)(at - part);
    if (partLength == 0) return PACKAGE_NAME_EMPTY_PART;
    if (PartIs(part, partLength, ".") || PartIs(part, partLength, "..")) return PACKAGE_NAME_DOTS_PART;
    if (part[partLength - 1] == '.' || part[partLength - 1] == ' ')
      return PACKAGE_NAME_TRAILING_DOT_OR_SPACE;
    if (IsDeviceName(part, partLength)) return PACKAGE_NAME_DEVICE;
    if (c == '\0') break;
    part = at + 1;
  }
  if (checkReserved && (CompareFoldedNames(name, RESERVED_LOG_NAME) == 0 ||
                        CompareFoldedNames(name, RESERVED_LOG_TEMPORARY_NAME) == 0 ||
                        CompareFoldedNames(name, RESERVED_EXTRA_FILE_NAME) == 0))
    return PACKAGE_NAME_RESERVED;
  return PACKAGE_NAME_SAFE;
}

int CompareFoldedNames(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char x = FoldByte((unsigned char)*a), y = FoldByte((unsigned char)*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == '\0') return 0;
  }
}

static int CompareNameSlots(const void* a, const void* b) {
  return CompareFoldedNames(*(const char* const*)a, *(const char* const*)b);
}

int FindSameNames(const char** names, size_t count, const char** first, const char** second) {
  if (count < 2) return 0;
  qsort(names, count, sizeof *names, CompareNameSlots);
  for (size_t i = 1; i < count; i++) {
    if (CompareFoldedNames(names[i - 1], names[i]) == 0) {
      *first = names[i - 1];
      *second = names[i];
      return 1;
    }
  }
  return 0;
}
