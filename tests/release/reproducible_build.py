"""Builds VelmoraSetup.exe twice from copies of the source tree in two different folders, at
different times, under different time zones, umasks and file times, and checks that both
builds are the same bytes, as is the demo payload velmora-pack made. The reference time is the
one the build would take by default (SOURCE_DATE_EPOCH, else the last commit's time), passed
explicitly since the copies carry no history. Then the first tree is rebuilt without a payload,
and that setup must still fit in 100 KiB."""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import package_format  # noqa: E402

SKIPPED_FOLDERS = {"build", ".git", "velmora-world"}


def copy_sources(source, target):
    def ignore(folder, names):
        if os.path.samefile(folder, source):
            return [n for n in names if n in SKIPPED_FOLDERS]
        return []
    shutil.copytree(source, target, ignore=ignore, symlinks=True)


def default_epoch(source, work):
    out = os.path.join(work, "epoch")
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)
    subprocess.run(["cmake", "-DSOURCE_DIR=" + source, "-DOUT=" + out, "-P",
                    os.path.join(source, "cmake", "source_date_epoch.cmake")], env=env, check=True)
    with open(out) as f:
        return f.read().strip()


def build(tree, env, jobs):
    for command in (["cmake", "--preset", "win32"],
                    ["cmake", "--build", "--preset", "win32", "-j%d" % jobs, "--target",
                     "VelmoraSetup"]):
        result = subprocess.run(command, cwd=tree, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            print(result.stdout[-4000:])
            raise SystemExit("build failed in %s: %s" % (tree, " ".join(command)))
    out = os.path.join(tree, "build", "win32")
    files = {"VelmoraSetup.exe": os.path.join(out, "VelmoraSetup.exe")}
    for name in ("agreement.bin", "package.bin", "extra.bin", "integrity.bin"):
        files[name] = os.path.join(out, "resources", "demo-payload", name)
    return files


SIZE_LIMIT = 100 * 1024


def payload_free_size_fits(tree, work, jobs):
    """Rebuilds the setup of a built tree without data resources; true when it fits the limit."""
    empty = os.path.join(work, "no-payload")
    os.makedirs(empty, exist_ok=True)
    build_dir = os.path.join(tree, "build", "win32")
    for command in (["cmake", "-B", build_dir, "-DVELMORA_RESOURCES=" + empty],
                    ["cmake", "--build", build_dir, "-j%d" % jobs, "--target", "VelmoraSetup"]):
        result = subprocess.run(command, cwd=tree, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            print(result.stdout[-4000:])
            print("FAIL the setup without a payload did not build")
            return False
    size = os.path.getsize(os.path.join(build_dir, "VelmoraSetup.exe"))
    fits = size <= SIZE_LIMIT
    print("%s VelmoraSetup.exe without a payload: %d bytes (limit %d)"
          % ("ok  " if fits else "FAIL", size, SIZE_LIMIT))
    return fits


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    epoch = default_epoch(source, work)
    print("SOURCE_DATE_EPOCH=%s" % epoch)
    trees = [os.path.join(work, "a", "src"),
             os.path.join(work, "second build with a longer folder name", "velmora-2")]
    settings = [{"TZ": "UTC", "LC_ALL": "C", "umask": 0o022},
                {"TZ": "Pacific/Auckland", "LC_ALL": "C.UTF-8", "umask": 0o077}]
    for tree in trees:
        copy_sources(source, tree)
    # Other file times in the second copy: a checkout's times must not matter.
    later = time.time() + 86400 * 3
    for folder, _, names in os.walk(trees[1]):
        for name in names:
            os.utime(os.path.join(folder, name), (later, later))
    results = []
    for index, (tree, setting) in enumerate(zip(trees, settings)):
        if index == 1:
            time.sleep(2)  # a different link time, had it been kept
        env = dict(os.environ, SOURCE_DATE_EPOCH=epoch, TZ=setting["TZ"], LC_ALL=setting["LC_ALL"])
        old_mask = os.umask(setting["umask"])
        try:
            results.append(build(tree, env, args.jobs))
        finally:
            os.umask(old_mask)

    failures = 0
    for name in results[0]:
        hashes = [sha256(files[name]) for files in results]
        same = hashes[0] == hashes[1]
        print("%-18s %s %s" % (name, hashes[0], "same" if same else "DIFFERS: " + hashes[1]))
        failures += not same
    # The packaged times of the build's own files are the reference time, not a file's.
    with open(results[0]["package.bin"], "rb") as f:
        for entry in package_format.read_package(f.read()):
            seconds = package_format.filetime_to_unix(entry["filetime"])
            if seconds != int(epoch):
                print("FAIL %s is packaged with %s, not the reference time" % (entry["name"], seconds))
                failures += 1
    for files, tree in zip(results, trees):
        with open(files["VelmoraSetup.exe"], "rb") as f:
            image = f.read()
        for text in (tree, work):
            if text.encode() in image:
                print("FAIL the setup names its build folder %s" % text)
                failures += 1
    failures += not payload_free_size_fits(trees[0], work, args.jobs)
    if failures:
        print("%d failure(s)" % failures)
        return 1
    print("both builds are byte-identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
