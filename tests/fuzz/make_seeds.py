#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/NAME/*): small, valid or nearly valid
inputs that start each search at the program's main paths. Run again after changing it."""
import gzip
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = 0x01D9000000000000
FOLDER = "C:\\Program Files\\Velmora"


def align4(data):
    return data + b"\0" * (-len(data) % 4)


def package(files, wrap=zlib.compress):
    """files: (name, bytes, how) with how 'raw' or 'zlib'."""
    directory, area = b"", b""
    for name, body, how in files:
        stored = zlib.compress(body, 9) if how == "zlib" else body
        directory += align4(struct.pack("<IIQ", len(body), len(stored), TIME) + name.encode("latin-1") + b"\0")
        area += align4(stored)
    directory += b"\0" * 4
    compressed = wrap(directory)
    return align4(struct.pack("<II", len(compressed), len(directory)) + compressed) + area


def gzip_wrap(data):
    return gzip.compress(data, mtime=0)


def agreement_raw(text):
    return struct.pack("<i", -len(text)) + text


def agreement_zlib(text, wrap=zlib.compress):
    body = wrap(text)
    return struct.pack("<iI", len(text), len(body)) + body


GUIDE = b"How to draw a family tree. " * 40
SEEDS = {
    "package": {
        "three_files": package([("Velmora.exe", b"MZ product", "raw"), ("Uninstall.exe", b"MZ uninstaller", "raw"),
                                ("Help\\Guide.txt", GUIDE, "zlib")]),
        "gzip_directory": package([("readme.txt", b"read me", "raw"), ("Samples\\Family.vlm", GUIDE, "zlib")],
                                  wrap=gzip_wrap),
        "empty_directory": package([]),
        "odd_names": package([("a.txt", b"first", "raw"), ("A.TXT", b"second", "raw"), ("Velmora.drl", b"drl", "raw"),
                              ("sub\\..\\up.txt", b"up", "raw"), ("x/y.txt", b"slash", "raw"),
                              ("C:\\abs.txt", b"absolute", "raw")]),
        "long_name": package([("d" * 120 + "\\" + "n" * 120 + ".txt", b"long", "raw")]),
        "name_of_log": package([("Uninstall.cfg", b"f..\\x\r\n", "raw"), ("Velmora.lnk", b"link", "raw")]),
    },
    "agreement": {
        "raw": agreement_raw(b"Velmora license.\r\nUse it well.\r\n"),
        "zlib": agreement_zlib(b"Velmora license.\r\n" * 20),
        "gzip": agreement_zlib(b"Velmora license, gzip.\r\n" * 5, wrap=gzip_wrap),
        "empty": struct.pack("<i", 0),
        "zero_inside": agreement_raw(b"before\0after"),
    },
    "extra": {
        "none": b"\x00extra file bytes",
        "good": b"\x01extra file bytes",
        "name_clash": b"\x02" + b"drl " * 16,
        "damaged_package": b"\x03extra",
        "empty_extra": b"\x01",
    },
    "old_log": {},
    "command_line": {
        "nothing": b"\x00",
        "silent_path": b"\x00\n/USilent\n/Path\nD:\\Apps\\Velmora",
        "stored": b"\x01E:\\Stored\n/PathDefault\nD:\\X\n/CU\n/ND",
        "stored_no_zero": b"\x02" + b"S" * 270 + b"\n-path\n/U",
        "value_last": b"\x03\n/Hidden\n/PathSaveAs",
        "long_program_files": b"\x04\n/PathDefault",
        "long_path": b"\x00\n/Path\nD:\\" + b"f" * 300,
    },
}

# Old logs: a log as the program writes it, in each of the four folders, with and without a
# running program holding a.dll.
FOLDERS = [FOLDER, "D:\\", "\\\\server\\share\\Apps\\Velmora", None]
for kind, folder in enumerate(FOLDERS):
    if folder is None:
        folder = "C:\\Program Files\\"
        while len(folder) < 245:
            folder += "\\" if len(folder) % 50 == 49 else "v"
    join = (lambda name: folder + name) if folder.endswith("\\") else (lambda name: folder + "\\" + name)
    log = ("d" + folder + "\r\n" + "d" + join("sub") + "\r\n" + "f" + join("a.dll") + "\r\n" + "f" + join("sub\\b.txt") +
           "\r\n" + "f" + join("Velmora.exe") + "\r\n" + "fC:\\Users\\user\\Desktop\\Velmora.lnk\r\n")
    for holder in range(3):
        SEEDS["old_log"]["folder%d_holder%d" % (kind, holder)] = bytes([kind | holder << 2]) + log.encode("latin-1")
SEEDS["old_log"]["hostile"] = b"\x00fC:\\Program Files\\Velmora\\..\\Other\\keep.exe\nf\\\\server\\share\\keep.txt\rdC:\\Windows\n\0fC:\\x"

for target, seeds in SEEDS.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
