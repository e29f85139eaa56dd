/* The one rule for the names of a package's entries, for the setup program's package check
   (payload/package.cpp) and for velmora-pack (packer/), which compiles package_names.cpp
   itself: plain C and the C library only, no Win32.

   A name is safe when, joined to any install folder, it names a file inside that folder that
   Windows creates under exactly that name, and none the setup writes itself. */
#ifndef VELMORA_PAYLOAD_PACKAGE_NAMES_H
#define VELMORA_PAYLOAD_PACKAGE_NAMES_H

#include <stddef.h>

enum PackageNameProblem {
  PACKAGE_NAME_SAFE = 0,
  PACKAGE_NAME_ABSOLUTE,       /* starts with a backslash (a root, a network path) */
  PACKAGE_NAME_EMPTY_PART,     /* empty, or two backslashes in a row, or one at the end */
  PACKAGE_NAME_DOTS_PART,      /* a part "." or ".." */
  PACKAGE_NAME_BAD_CHARACTER,  /* ':' (a drive, a stream), '/', a control character, < > " | ? * */
  PACKAGE_NAME_TRAILING_DOT_OR_SPACE, /* Windows drops them: another name than packed */
  PACKAGE_NAME_DEVICE,         /* CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension */
  PACKAGE_NAME_RESERVED,       /* Uninstall.cfg, Uninstall.tmp or Velmora.drl, any case */
  PACKAGE_NAME_TOO_LONG        /* more than MAX_NAME_LENGTH characters */
};

/* What is wrong with the zero-terminated package name, or PACKAGE_NAME_SAFE. With
   checkReserved 0 the setup's own names pass (for writing the extra file itself). */
enum PackageNameProblem CheckPackageName(const char* name, int checkReserved);

/* Byte comparison of two names after folding both to upper case as Windows compares file
   names in code page 1252 (a-z, the accented letters, and the pairs of S, OE, Z and Y with
   their marks): 0 when Windows takes them for the same name. */
int CompareFoldedNames(const char* a, const char* b);

/* Sorts names[0..count) by CompareFoldedNames and returns 1 with the first two that are the
   same name in any case in *first and *second (in sorted order), else 0. O(n log n). */
int FindSameNames(const char** names, size_t count, const char** first, const char** second);

#endif
