"""Reads the setup's data resources (agreement.bin, package.bin) as the tests expect them, and
writes packages and integrity records for the tests that give a built setup other resources.

Written from the package layout: the tests compare what landed on disk with what the package
says, independently of the packer that made it."""
import struct
import zlib


def _inflate(data, expected):
    out = zlib.decompressobj(15 + 32).decompress(data)
    if len(out) != expected:
        raise ValueError("stream decodes to %d bytes, expected %d" % (len(out), expected))
    return out


def _align4(n):
    return (n + 3) & ~3


def read_agreement(blob):
    """The agreement text (bytes) of a PackedText resource."""
    (length,) = struct.unpack_from("<i", blob, 0)
    if length <= 0:
        return blob[4:4 - length]
    (stored,) = struct.unpack_from("<I", blob, 4)
    return _inflate(blob[8:8 + stored], length)


def read_package(blob):
    """List of entries of a FilePackage: dicts with name, size, stored, filetime, data, and
    offset (where the entry's stored bytes start within blob)."""
    dir_stored, dir_size = struct.unpack_from("<II", blob, 0)
    directory = _inflate(blob[8:8 + dir_stored], dir_size)
    data_at = 8 + _align4(dir_stored)
    entries = []
    at = 0
    while True:
        (size,) = struct.unpack_from("<I", directory, at)
        if size == 0:
            break
        stored, low, high = struct.unpack_from("<III", directory, at + 4)
        end = directory.index(b"\0", at + 16)
        name = directory[at + 16:end].decode("cp1252")
        raw = blob[data_at:data_at + stored]
        data = _inflate(raw, size) if 0 < stored < size else blob[data_at:data_at + size]
        entries.append({"name": name, "size": size, "stored": stored,
                        "filetime": (high << 32) | low, "data": data, "offset": data_at})
        at = _align4(end + 1)
        data_at += _align4(stored)
    return entries


def write_package(files, level=6):
    """A FilePackage of (name, data, filetime) triples: each file stored compressed when that is
    smaller, raw otherwise, the directory compressed."""
    directory = b""
    area = b""
    for name, data, filetime in files:
        packed = zlib.compress(data, level)
        stored = packed if len(packed) < len(data) else data
        directory += struct.pack("<IIII", len(data), len(stored), filetime & 0xFFFFFFFF, filetime >> 32)
        directory += name.encode("cp1252") + b"\0"
        directory += b"\0" * (_align4(len(directory)) - len(directory))
        area += stored + b"\0" * (_align4(len(stored)) - len(stored))
    directory += b"\0\0\0\0"
    packed_directory = zlib.compress(directory, 9)
    head = struct.pack("<II", len(packed_directory), len(directory)) + packed_directory
    return head + b"\0" * (_align4(len(head)) - len(head)) + area


def write_integrity_record(package, extra, agreement):
    """The integrity record (resource 111) of the given resources' bytes; None: absent."""
    present = (1 if package is not None else 0) | (2 if extra is not None else 0) | \
        (4 if agreement is not None else 0)
    record = b"VLI1" + struct.pack("<I", present)
    for resource in (package, extra, agreement):
        record += struct.pack("<II", len(resource), zlib.crc32(resource)) if resource is not None \
            else struct.pack("<II", 0, 0)
    return record


def filetime_to_unix(filetime):
    """Seconds since 1970 (float) of a FILETIME."""
    return (filetime - 116444736000000000) / 1e7
