/* The package format: the three data resources the setup program installs from, defined once
   for the program's reader (payload/package.cpp), the packer (packer/) and the tests' writer
   (tests/support/package_writer.h). Plain C; every number is little-endian.

   Agreement text, resource 107 (PackedText):
     int32  length         > 0: the text is compressed; <= 0: -length raw bytes follow
     uint32 storedSize     only when compressed: bytes of the zlib or gzip stream that follow
     bytes                 the stream, or the raw text (code page 1252, CRLF lines)

   File package, resource 110 (FilePackage):
     uint32 storedSize     bytes of the compressed directory
     uint32 directorySize  bytes of the directory once decoded
     bytes                 the zlib (or gzip) stream of the directory, padded to PACKAGE_ALIGNMENT
     bytes                 the data area: each entry's stored bytes, each padded to PACKAGE_ALIGNMENT

   A directory entry, starting on a multiple of PACKAGE_ALIGNMENT within the directory:
     uint32 size           installed size; 0 is the end marker (a directory may also end
                           right after its last entry)
     uint32 storedSize     bytes in the data area: compressed when 0 < storedSize < size, else
                           the file's size raw bytes in a slot of max(size, storedSize)
     FILETIME time         last-write time, two uint32 (low, high)
     char   name[]         relative path, backslash-separated, code page 1252, zero-terminated,
                           then padding to PACKAGE_ALIGNMENT; safe by payload/package_names.h
                           and no two the same in any case

   Extra file, resource 1: its bytes as they are, installed as Velmora.drl.

   Integrity record, resource 111 (optional; velmora-pack always writes one): what the three
   resources above were when they were packed, so that the setup can prove them whole, with
   one read of their bytes, before it changes anything.
     uint32 signature      INTEGRITY_SIGNATURE, the bytes "VLI1"
     uint32 present        INTEGRITY_HAS_PACKAGE | INTEGRITY_HAS_EXTRA_FILE | INTEGRITY_HAS_AGREEMENT:
                           the resources that were packed; each of the others must be absent
     uint32 packageSize    bytes of resource 110, then their CRC-32 (zlib's crc32)
     uint32 packageCrc
     uint32 extraSize      bytes of resource 1, then their CRC-32
     uint32 extraCrc
     uint32 agreementSize  bytes of resource 107, then their CRC-32
     uint32 agreementCrc
   A resource not present has size and CRC 0. A record of another length, signature or
   present bits is damaged, like a resource that differs from it. */
#ifndef VELMORA_PAYLOAD_PACKAGE_FORMAT_H
#define VELMORA_PAYLOAD_PACKAGE_FORMAT_H

/* Resource numbers (type RT_RCDATA). */
#define IDR_EXTRA_FILE 1
#define IDR_AGREEMENT 107
#define IDR_PACKAGE 110
#define IDR_INTEGRITY 111

/* Names the setup itself writes into the install folder: the install log, the name the new log
   is written under before it replaces the old one, and the extra file. No entry may take one
   (installlog/install_log.h names the first two for the program; a test holds them equal). */
#define RESERVED_LOG_NAME "Uninstall.cfg"
#define RESERVED_LOG_TEMPORARY_NAME "Uninstall.tmp"
#define RESERVED_EXTRA_FILE_NAME "Velmora.drl"

/* Layout. */
#define PACKED_TEXT_HEADER_SIZE 4
#define PACKED_TEXT_COMPRESSED_HEADER_SIZE 8
#define PACKAGE_HEADER_SIZE 8
#define PACKAGE_ALIGNMENT 4
#define ENTRY_SIZE_OFFSET 0
#define ENTRY_STORED_SIZE_OFFSET 4
#define ENTRY_TIME_OFFSET 8
#define ENTRY_NAME_OFFSET 16
/* The smallest whole entry: its fields and an empty name's zero. */
#define ENTRY_MIN_SIZE (ENTRY_NAME_OFFSET + 1)

/* The integrity record. */
#define INTEGRITY_RECORD_SIZE 32
#define INTEGRITY_SIGNATURE 0x31494C56u /* "VLI1" */
#define INTEGRITY_HAS_PACKAGE 1u
#define INTEGRITY_HAS_EXTRA_FILE 2u
#define INTEGRITY_HAS_AGREEMENT 4u
#define INTEGRITY_SIGNATURE_OFFSET 0
#define INTEGRITY_PRESENT_OFFSET 4
#define INTEGRITY_PACKAGE_OFFSET 8
#define INTEGRITY_EXTRA_FILE_OFFSET 16
#define INTEGRITY_AGREEMENT_OFFSET 24

/* Plausibility bounds. A stated decoded size is believed only up to what zlib can produce
   from the stored bytes: deflate expands at most MAX_EXPANSION times, so a damaged size field
   cannot make a reader allocate gigabytes out of a few bytes. A file (and the agreement text)
   is decoded into one buffer of its size, which a 32-bit Windows program cannot have of
   2 GiB: MAX_FILE_SIZE is the largest the program installs. A name must still fit a
   259-character path under the shortest folder ("C:\"): at most MAX_NAME_LENGTH characters. */
#define MAX_EXPANSION 1032
#define MAX_FILE_SIZE 0x7FFFFFFFu
#define MAX_NAME_LENGTH 256

#endif
