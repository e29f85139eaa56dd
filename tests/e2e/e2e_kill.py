"""End to end under Wine, one prefix: a reinstall killed part way must never leave a file or
folder in the install folder that the install log on disk does not name, and a full run after
it must leave exactly the new version.

Two versions of a product are packed with velmora-pack and put into copies of the built
VelmoraSetup.exe: some large files (incompressible ones, written straight from the package,
and a compressible one, decoded first) among a few hundred small ones in subfolders; the second
version drops some of the first one's files, changes others and adds new ones. The first
version is installed once and the folder it leaves is kept on the Linux side. Then, for each
kill moment, that folder is put back, the second version's setup is started with /USilent and
its Windows process (the Unix process Wine runs it in) is killed with SIGKILL at the moment:
when a landmark shows in the install folder or beside it (an old file deleted, the log
starting to be replaced, a given new file created, a large file part written, the extra file
or the Start menu shortcut written), polled from Linux, or at half an unkilled run's time.
After each kill:
  (a) everything under the install folder (the log itself and the log's temporary name aside)
      is named by the log on disk: a file by an "f" line, a folder by a "d" line, compared as
      Windows compares paths, without regard to case; so is the install folder, which the
      first version's run made. Files of the first version still there count too;
  (b) a full run of the second version then exits 0 and leaves exactly its files with its
      bytes, the log and the extra file, and none of the first version's dropped files; (a)
      holds after it too."""
import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as h  # noqa: E402

FOLDER = "C:\\KillTest\\Velmora"
LOG_NAME = h.INSTALL_LOG
LOG_TEMPORARY_NAME = "Uninstall.tmp"
EXTRA_NAME = "Velmora.drl"
PROGRAMS_LINK = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora.lnk"
MIB = 1024 * 1024
SEED = 20260517


# ----------------------------------------------------------------------------- the products

def small_text(rng, label):
    """A small text file of 200 bytes to 6 KiB, different for every label and seed."""
    line = ("%s: Velmora family tree record %08x\r\n" % (label, rng.getrandbits(32))).encode("ascii")
    return line * rng.randint(200 // len(line) + 1, 6144 // len(line))


def incompressible(rng, size):
    return rng.randbytes(size)


def compressible(rng, size):
    """About 2:1 under deflate: 16 levels per byte. The setup decodes it into memory before
    writing it, which keeps the new file empty on disk for a while."""
    table = bytes((b % 16) * 17 for b in range(256))
    return rng.randbytes(size).translate(table)


def make_products():
    """(first version, second version): lists of (package name, bytes) in install order."""
    rng = random.Random(SEED)
    v1 = [("readme.txt", small_text(rng, "readme 1"))]
    v1 += [("Data\\Old\\old%03d.dat" % i, small_text(rng, "old %d" % i)) for i in range(60)]
    v1 += [("Docs\\doc%03d.txt" % i, small_text(rng, "doc 1 %d" % i)) for i in range(100)]
    v1 += [("Big\\Core.bin", incompressible(rng, 28 * MIB))]
    v1 += [("Big\\Archive.bin", incompressible(rng, 20 * MIB)), ("Retired.txt", small_text(rng, "retired"))]

    v2 = [("readme.txt", small_text(rng, "readme 2"))]
    v2 += [("Samples\\Trees\\s%03d.txt" % i, small_text(rng, "sample %d" % i)) for i in range(120)]
    v2 += [("Big\\Core.bin", incompressible(rng, 32 * MIB))]
    v2 += [("Docs\\doc%03d.txt" % i, small_text(rng, "doc 2 %d" % i)) for i in range(100)]
    v2 += [("Media\\Video.bin", incompressible(rng, 36 * MIB))]
    v2 += [("Plugins\\Extra\\p%03d.dll" % i, small_text(rng, "plugin %d" % i)) for i in range(80)]
    v2 += [("Big\\Atlas.bin", compressible(rng, 24 * MIB))]
    v2 += [("Tail\\t%03d.txt" % i, small_text(rng, "tail %d" % i)) for i in range(40)]
    return v1, v2


def run_host(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d):\n%s" % (" ".join(command), result.returncode, result.stdout))
    return result.stdout


def pack(args, files, label, extra_path):
    """Packs `files` with velmora-pack (in their order, with the demo's extra file). Returns
    [(resource number, file)] of what the build would embed from that payload."""
    product = os.path.join(args.work, "product-" + label)
    shutil.rmtree(product, ignore_errors=True)
    for name, data in files:
        path = os.path.join(product, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    order = os.path.join(args.work, "order-%s.txt" % label)
    with open(order, "w") as f:
        f.write("".join(name.replace("\\", "/") + "\n" for name, _ in files))
    license_text = os.path.join(args.work, "license.txt")
    with open(license_text, "w") as f:
        f.write("Test license of the killed reinstall.\n")
    payload = os.path.join(args.work, "payload-" + label)
    shutil.rmtree(payload, ignore_errors=True)
    run_host([args.packer, "--product", product, "--license", license_text, "--extra", extra_path,
              "--order", order, "--out", payload])
    shutil.rmtree(product)
    # The resource script the build writes for a payload says which file is which resource.
    script = os.path.join(args.work, "setup-%s.rc" % label)
    run_host(["cmake", "-DSOURCE_DIR=" + args.resources, "-DDATA_DIR=" + payload, "-DOUT=" + script,
              "-P", os.path.join(args.resources, "data_rc.cmake")])
    with open(script) as f:
        return re.findall(r'^(\d+) RCDATA "(.*)"$', f.read(), re.M)


def build_setup(prefix, args, resources, label):
    """A copy of the built setup with `resources` put in. Returns its Windows path."""
    exe = os.path.join(args.work, "setup-%s.exe" % label)
    shutil.copy(args.setup, exe)
    pairs = [item for number, path in resources for item in (number, windows_of(path))]
    out = prefix.run(prefix.tool("setres"), windows_of(exe), *pairs)
    if out.count("replaced") != len(resources):
        raise RuntimeError("setres %s: %s" % (label, out))
    return windows_of(exe)


def windows_of(unix_path):
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


# ----------------------------------------------------------------------------- the folder

def read_log_lines(unix_folder):
    """The lines of the log on disk by the readers' rules (a line ends at CR or LF, a zero byte
    ends the log, empty lines are skipped), or None when there is no log."""
    path = find_entry(unix_folder, LOG_NAME)
    if path is None:
        return None
    with open(path, "rb") as f:
        text = f.read()
    text = text.split(b"\0", 1)[0]
    return [line.decode("cp1252") for line in re.split(rb"[\r\n]", text) if line]


def find_entry(unix_folder, name):
    """The host path of `name` in the folder, matched without regard to case, or None."""
    if not os.path.isdir(unix_folder):
        return None
    for entry in os.listdir(unix_folder):
        if entry.lower() == name.lower():
            return os.path.join(unix_folder, entry)
    return None


def folder_contents(unix_folder):
    """{Windows path relative to the folder: host path} of every file and folder under it,
    folders ending in a backslash; the log and its temporary name at the top are left out."""
    found = {}
    for root, folders, files in os.walk(unix_folder):
        relative = os.path.relpath(root, unix_folder)
        parts = [] if relative == "." else relative.split(os.sep)
        for name in folders:
            found["\\".join(parts + [name]) + "\\"] = os.path.join(root, name)
        for name in files:
            if not parts and name.lower() in (LOG_NAME.lower(), LOG_TEMPORARY_NAME.lower()):
                continue
            found["\\".join(parts + [name])] = os.path.join(root, name)
    return found


def check_named_by_log(checks, unix_folder, when):
    """Check (a): every file and folder under the install folder, and the folder itself, is
    named by the log on disk."""
    lines = read_log_lines(unix_folder)
    named = {"f": set(), "d": set()}
    for line in lines or []:
        if line[0] in named:
            named[line[0]].add(line[1:].rstrip("\\").lower())
    orphans = []
    if os.path.isdir(unix_folder) and FOLDER.lower() not in named["d"]:
        orphans.append("folder %s" % FOLDER)
    for relative, path in sorted(folder_contents(unix_folder).items()):
        full = FOLDER + "\\" + relative.rstrip("\\")
        if relative.endswith("\\"):
            if full.lower() not in named["d"]:
                orphans.append("folder %s" % full)
        elif full.lower() not in named["f"]:
            orphans.append("file %s (%d bytes)" % (full, os.path.getsize(path)))
    detail = "%s, named by no line of the log on disk (%s)" % (
        "; ".join(orphans[:12]) + ("; and %d more" % (len(orphans) - 12) if len(orphans) > 12 else ""),
        "no log" if lines is None else "%d lines, ending %r" % (len(lines), lines[-3:]))
    return checks.expect(not orphans, "%s: every file and folder in the install folder is named by "
                         "the log" % when, detail)


def check_exactly(checks, unix_folder, files, extra, dropped, when):
    """Check (b): exactly `files` with their bytes, the log and the extra file; none of
    `dropped`; no temporary log left."""
    contents = folder_contents(unix_folder)
    expected = {name.lower(): digest for name, digest in files.items()}
    expected[EXTRA_NAME.lower()] = extra
    present = {relative.lower(): path for relative, path in contents.items() if not relative.endswith("\\")}
    missing = sorted(set(expected) - set(present))
    unexpected = sorted(set(present) - set(expected))
    wrong = sorted(name for name in set(expected) & set(present)
                   if file_digest(present[name]) != expected[name])
    left = sorted(name for name in dropped if name.lower() in present)
    checks.expect(not missing, "%s: every file of the new version is there" % when, missing[:10])
    checks.expect(not wrong, "%s: every file holds the new version's bytes" % when, wrong[:10])
    checks.expect(not left, "%s: no file the new version dropped is left" % when, left)
    checks.expect(not unexpected, "%s: nothing else is in the folder" % when, unexpected[:10])
    checks.expect(find_entry(unix_folder, LOG_NAME) is not None, "%s: the log is there" % when)
    checks.expect(find_entry(unix_folder, LOG_TEMPORARY_NAME) is None,
                  "%s: no temporary log is left" % when)


def describe(unix_folder):
    """What a kill left, for the record."""
    contents = folder_contents(unix_folder)
    files = [relative for relative in contents if not relative.endswith("\\")]
    lines = read_log_lines(unix_folder)
    return "%d files and %d folders in the install folder, %s" % (
        len(files), len(contents) - len(files), "no log" if lines is None else "%d log lines" % len(lines))


def file_digest(path):
    digest = hashlib.sha1()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(MIB), b""):
            digest.update(chunk)
    return digest.hexdigest()


def restore(snapshot, unix_folder):
    """Puts the first version's folder back as its install left it (modes and times kept)."""
    shutil.rmtree(unix_folder, ignore_errors=True)
    shutil.copytree(snapshot, unix_folder, copy_function=shutil.copy2)


# ----------------------------------------------------------------------------- kill moments

class Moment:
    """A kill moment: `fired(elapsed)` is asked over and over while the setup runs and says
    when to kill it. A landmark (`must_come`) happens in every run, so a run that ends
    without it means the moment no longer exists; a share of the time may fall after a
    faster run's end."""

    def __init__(self, what, fired, must_come=True, arm=lambda: None):
        self.what = what
        self.fired = fired
        self.must_come = must_come
        self.arm = arm  # notes the folder's state just before the run starts


def when_gone(unix_folder, name):
    """Fires once the old file is gone."""
    path = os.path.join(unix_folder, *name.split("\\"))
    return Moment("the old %s is deleted" % name, lambda elapsed: not os.path.exists(path))


def file_state(path):
    """(inode, size, write time) of a file, None when it is missing."""
    try:
        status = os.stat(path)
    except FileNotFoundError:
        return None
    return (status.st_ino, status.st_size, status.st_mtime_ns)


def when_written(unix_folder, name, share=0.0, size=0):
    """Fires once the run has made the file anew and it holds at least share * size bytes."""
    if share:
        what = "the new %s is at least %d%% written" % (name, share * 100)
    else:
        what = "the new %s is created" % name
    return when_made(os.path.join(unix_folder, *name.split("\\")), what, share * size)


def when_made(path, what, least=0):
    """Fires once the file at the host path has been made anew (it went missing, or is another
    file or changed since the start) and holds at least `least` bytes."""
    armed = []
    changed = [False]

    def arm():
        armed[:] = [file_state(path)]
        changed[0] = False

    def fired(elapsed):
        state = file_state(path)
        if state != armed[0]:
            changed[0] = True
        return changed[0] and state is not None and state[1] >= least

    return Moment(what, fired, arm=arm)


def when_log_replaced(unix_folder):
    """Fires when the log starts to change: its temporary name appears, or the file at its name
    is another one, or changes size or time."""
    log = os.path.join(unix_folder, LOG_NAME)
    temporary = os.path.join(unix_folder, LOG_TEMPORARY_NAME)
    before = []

    def arm():
        before[:] = [file_state(log)]

    def fired(elapsed):
        return os.path.exists(temporary) or file_state(log) != before[0]

    return Moment("the old log starts to be replaced", fired, arm=arm)


def when_log_replaced(unix_folder):
    """Fires when the log starts to change: its temporary name appears, or the file at its name
    is another one, or changes size or time."""
    log = os.path.join(unix_folder, LOG_NAME)
    temporary = os.path.join(unix_folder, LOG_TEMPORARY_NAME)
    before = []

    def state():
        try:
            status = os.stat(log)
            return (status.st_ino, status.st_size, status.st_mtime_ns)
        except FileNotFoundError:
            return None

    def arm():
        before[:] = [state()]

    def fired(elapsed):
        return os.path.exists(temporary) or state() != before[0]

    return Moment("the old log starts to be replaced", fired, arm=arm)


def when_elapsed(share, durations):
    """Fires at `share` of the shortest unkilled run so far (the first run of a new setup is
    slower than the rest)."""
    moment = Moment("%d%% of an unkilled run's time" % (share * 100), None, must_come=False)

    def arm():
        seconds = share * min(durations)
        moment.what += " (%.2f s)" % seconds
        moment.fired = lambda elapsed: elapsed >= seconds

    moment.arm = arm
    return moment


def kill_moments(unix_folder, shortcut, v2_sizes, durations):
    """Moments spread over the run: preparation (old files deleted, the log replaced), the
    many small files, the large ones part written or just created, the extra file and the
    finish; and half a measured run's time, which falls wherever that run happens to be."""
    return [
        when_gone(unix_folder, "Data\\Old\\old000.dat"),
        when_gone(unix_folder, "Big\\Archive.bin"),
        when_log_replaced(unix_folder),
        when_written(unix_folder, "Samples\\Trees\\s000.txt"),
        when_written(unix_folder, "Samples\\Trees\\s080.txt"),
        when_written(unix_folder, "Big\\Core.bin", 0.4, v2_sizes["Big\\Core.bin"]),
        when_written(unix_folder, "Docs\\doc050.txt"),
        when_written(unix_folder, "Media\\Video.bin", 0.6, v2_sizes["Media\\Video.bin"]),
        when_written(unix_folder, "Plugins\\Extra\\p040.dll"),
        when_written(unix_folder, "Big\\Atlas.bin"),
        when_written(unix_folder, "Tail\\t039.txt"),
        when_made(os.path.join(unix_folder, EXTRA_NAME), "the extra file is written"),
        when_made(shortcut, "the Start menu shortcut is written"),
        when_elapsed(0.5, durations),
    ]


def check_is_setup(pid, setup):
    """The process about to be killed is the setup's Windows process: Wine names the Unix
    process that runs a program after the program once it has started."""
    with open("/proc/%d/comm" % pid) as f:
        name = f.read().strip()
    expected = setup.rsplit("\\", 1)[-1][:15]
    if name.lower() != expected.lower():
        raise RuntimeError("process %d is %r, not the setup %r" % (pid, name, expected))


def run_and_kill(prefix, setup, moment, timeout):
    """Starts the setup and kills its Windows process at the moment (`moment` None: lets it
    end). Returns (what happened, seconds from the start to the kill or the end, whether the
    moment came). `wine` execs the loader, which execs the preloader that runs the program:
    the process started here is the Windows process itself."""
    process = prefix.start(setup, "/USilent", "/Path", FOLDER)
    started = time.monotonic()
    try:
        while True:
            elapsed = time.monotonic() - started
            if process.poll() is not None:
                came = moment is None or moment.fired(elapsed)
                return ("the run ended with exit status %d after %.2f s" % (process.returncode, elapsed),
                        elapsed, came)
            if moment is not None and moment.fired(elapsed):
                if moment.must_come:  # the program is running: Wine has named the process
                    check_is_setup(process.pid, setup)
                os.kill(process.pid, signal.SIGKILL)
                # Once the process is reaped the kernel has closed its connections to the
                # server, so the server sees it die (and drops its handles, its locks and its
                # windows) before it serves any later process.
                process.wait(timeout=30)
                return "killed after %.3f s" % elapsed, elapsed, True
            if elapsed > timeout:
                raise RuntimeError("the moment did not come within %d s" % timeout)
            time.sleep(0.0005)
    finally:
        if process.poll() is None:
            os.kill(process.pid, signal.SIGKILL)
            process.wait(timeout=30)
        process.communicate()


def full_run(checks, prefix, setup, when):
    started = time.monotonic()
    code, out = prefix.run_reporting(setup, "/USilent", "/Path", FOLDER, timeout=120)
    duration = time.monotonic() - started
    checks.equal(code, 0, "%s: exit code of the full run" % when)
    return duration


def main():
    h.ensure_display()
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--setup", required=True, help="the built VelmoraSetup.exe")
    parser.add_argument("--tools", required=True, help="folder of run_and_report and setres")
    parser.add_argument("--payload", required=True, help="the demo payload (its extra.bin)")
    parser.add_argument("--packer", required=True, help="velmora-pack")
    parser.add_argument("--resources", required=True, help="the resources source folder (data_rc.cmake)")
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True, help="a folder for the products and setups")
    args = parser.parse_args()

    started = time.monotonic()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    v1, v2 = make_products()
    v1_digests = {name: hashlib.sha1(data).hexdigest() for name, data in v1}
    v2_digests = {name: hashlib.sha1(data).hexdigest() for name, data in v2}
    v2_sizes = {name: len(data) for name, data in v2}
    v2_names = {name.lower() for name, _ in v2}
    dropped = [name for name, _ in v1 if name.lower() not in v2_names]
    extra_path = os.path.join(args.payload, "extra.bin")
    with open(extra_path, "rb") as f:
        extra_digest = hashlib.sha1(f.read()).hexdigest()

    prefix = h.Prefix(args.prefix, args.tools)
    checks = h.Checks()
    unix_folder = prefix.unix(FOLDER)
    shortcut = prefix.unix(PROGRAMS_LINK)
    try:
        # The products are packed on the Linux side while the prefix boots.
        packed = {}

        def pack_both():
            try:
                packed.update(v1=pack(args, v1, "v1", extra_path), v2=pack(args, v2, "v2", extra_path))
            except Exception as error:  # reported by the main thread
                packed["error"] = error

        packing = threading.Thread(target=pack_both)
        packing.start()
        prefix.boot()
        # One resident server for the whole group, so that no run pays for starting it.
        subprocess.run(["wineserver", "-p"], env=prefix.env)
        packing.join()
        if "error" in packed:
            raise packed["error"]
        setup_v1 = build_setup(prefix, args, packed["v1"], "v1")
        setup_v2 = build_setup(prefix, args, packed["v2"], "v2")
        del v1, v2
        print("products packed and setups made: %.1f s since the start" % (time.monotonic() - started),
              flush=True)

        checks.start("the first version, installed")
        full_run(checks, prefix, setup_v1, "first version")
        check_exactly(checks, unix_folder, v1_digests, extra_digest, [], "first version")
        check_named_by_log(checks, unix_folder, "after the first version's install")
        snapshot = os.path.join(args.work, "installed-v1")
        shutil.copytree(unix_folder, snapshot, copy_function=shutil.copy2)

        checks.start("the second version over it, unkilled")
        # Started as the kills start it, so that its time is theirs; its exit status is the
        # code's low byte, enough to tell 0.
        outcome, duration, _ = run_and_kill(prefix, setup_v2, None, timeout=120)
        durations = [duration]
        print(outcome, flush=True)
        checks.expect(outcome.startswith("the run ended with exit status 0 "), "the unkilled reinstall ends with 0")
        check_exactly(checks, unix_folder, v2_digests, extra_digest, dropped, "unkilled reinstall")
        check_named_by_log(checks, unix_folder, "after the unkilled reinstall")

        for number, moment in enumerate(kill_moments(unix_folder, shortcut, v2_sizes, durations), 1):
            restore(snapshot, unix_folder)
            moment.arm()
            checks.start("kill %d: %s" % (number, moment.what))
            outcome, _, came = run_and_kill(prefix, setup_v2, moment, timeout=max(60, 4 * duration))
            print("%s; then %s (%.1f s since the start)" % (outcome, describe(unix_folder),
                                                           time.monotonic() - started), flush=True)
            if moment.must_come:
                checks.expect(came, "the moment comes in the run", outcome)
            check_named_by_log(checks, unix_folder, "after the kill")
            durations.append(full_run(checks, prefix, setup_v2, "full run after the kill"))
            check_exactly(checks, unix_folder, v2_digests, extra_digest, dropped, "full run after the kill")
            check_named_by_log(checks, unix_folder, "after the full run")
        print("\nall runs done in %.1f s" % (time.monotonic() - started), flush=True)
    except Exception as error:  # a hung or crashed step fails the group with its reason
        checks.expect(False, "the run could not go on", repr(error))
    finally:
        prefix.kill()
        shutil.rmtree(args.prefix, ignore_errors=True)
        shutil.rmtree(args.work, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
