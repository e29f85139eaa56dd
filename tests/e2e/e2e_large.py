"""End to end under Wine, one prefix: a setup whose package holds one large file, stored
compressed, then a small file, with the demo's extra file. The package and its integrity record
are put into a copy of the built VelmoraSetup.exe; a silent install must place every byte and
exit 0.

Run by hand with --size-mib to find the largest file that installs on this machine."""
import argparse
import hashlib
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_format  # noqa: E402
import wine_harness as h  # noqa: E402

FOLDER = "C:\\Program Files\\Velmora"
WORK = "C:\\large"
FILETIME = 134221104000000000  # 2026-05-01 12:00:00 UTC


def large_file(size):
    """size bytes of numbered lines: compressible, but every 4 KiB block different."""
    blocks = []
    block = 4096
    for index in range((size + block - 1) // block):
        head = b"Velmora family tree, block %010d of the large test file.\r\n" % index
        blocks.append((head * (block // len(head) + 1))[:block])
    return b"".join(blocks)[:size]


def main():
    h.ensure_display()
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--setup", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--payload", required=True, help="the demo payload (its extra.bin)")
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--size-mib", type=int, default=300)
    args = parser.parse_args()

    size = args.size_mib * 1024 * 1024
    if size >= 2 ** 32:
        size = 2 ** 32 - 1
    started = time.time()
    big = large_file(size)
    small = b"A small file after the large one.\r\n"
    package = package_format.write_package([("Data\\Large.bin", big, FILETIME),
                                            ("After.txt", small, FILETIME)], level=1)
    big_digest = hashlib.sha256(big).hexdigest()
    del big
    print("package: %d bytes for a %d-byte file, made in %.1f s" % (len(package), size, time.time() - started),
          flush=True)
    with open(os.path.join(args.payload, "extra.bin"), "rb") as f:
        extra = f.read()
    with open(os.path.join(args.payload, "agreement.bin"), "rb") as f:
        agreement = f.read()
    record = package_format.write_integrity_record(package, extra, agreement)

    prefix = h.Prefix(args.prefix, args.tools)
    checks = h.Checks()
    try:
        prefix.boot()
        checks.start("a %d MiB file, compressed, then a small file and the extra file" % args.size_mib)
        os.makedirs(prefix.unix(WORK), exist_ok=True)
        shutil.copy(args.setup, prefix.unix(WORK + "\\VelmoraSetup.exe"))
        with open(prefix.unix(WORK + "\\package.bin"), "wb") as f:
            f.write(package)
        del package
        out = prefix.run(prefix.tool("setres"), WORK + "\\VelmoraSetup.exe", "110", WORK + "\\package.bin")
        checks.expect("replaced" in out, "the package resource is replaced", out)
        # The built setup's integrity record names the demo package: the new one gets its own.
        with open(prefix.unix(WORK + "\\integrity.bin"), "wb") as f:
            f.write(record)
        out = prefix.run(prefix.tool("setres"), WORK + "\\VelmoraSetup.exe", "111", WORK + "\\integrity.bin")
        checks.expect("replaced" in out, "the integrity record is replaced", out)

        started = time.time()
        code, out = prefix.run_reporting(WORK + "\\VelmoraSetup.exe", "/USilent", timeout=900)
        prefix.wait_idle()
        print("install took %.1f s" % (time.time() - started), flush=True)
        checks.equal(code, 0, "exit code")
        path = prefix.unix(FOLDER + "\\Data\\Large.bin")
        checks.expect(os.path.exists(path) and os.path.getsize(path) == size, "the large file has its size")
        if os.path.exists(path):
            digest = hashlib.sha256()
            with open(path, "rb") as f:
                for chunk in iter(lambda: f.read(1 << 20), b""):
                    digest.update(chunk)
            checks.equal(digest.hexdigest(), big_digest, "the large file's bytes")
        after = prefix.unix(FOLDER + "\\After.txt")
        checks.expect(os.path.exists(after) and open(after, "rb").read() == small, "the small file's bytes")
        drl = prefix.unix(FOLDER + "\\Velmora.drl")
        checks.expect(os.path.exists(drl) and open(drl, "rb").read() == extra, "the extra file's bytes")
        log = open(prefix.unix(FOLDER + "\\Uninstall.cfg"), "rb").read().decode("cp1252").splitlines()
        checks.expect("f" + FOLDER + "\\Data\\Large.bin" in log and "f" + FOLDER + "\\After.txt" in log,
                      "both files are logged", log)
    except Exception as error:  # a hung or crashed step fails the group with its reason
        checks.expect(False, "the run could not go on", repr(error))
    finally:
        prefix.kill()
        shutil.rmtree(args.prefix, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
