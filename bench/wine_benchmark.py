"""Side-by-side install benchmark under Wine: VelmoraSetup.exe (/USilent and /Hidden) against
an NSIS installer of the same product folder, run alternately in one fresh 32-bit prefix.

It makes a deterministic product of about 200 MB in 2,000 files (a third text, a third
structured binary, a third incompressible), packs it with velmora-pack and builds
VelmoraSetup.exe with it through the normal win32 build, builds an NSIS installer of the same
folder (zlib, non-solid, File /r), then runs the three installs N rounds, the install folder
removed and `sync` before each run, and prints every round, the medians and the ratios pair
by pair. Wall time is the Windows process's life as the Unix side sees it; processor time is
that process's user+system time plus what the prefix's resident Wine processes (wineserver,
explorer and the services) used meanwhile.

Run through bench/wine-benchmark, which installs what it needs first."""
import argparse
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import time

FILE_COUNT = 2000
TARGET_BYTES = 200 * 1000 * 1000
SEED = 20261212
INSTALL_FOLDER = "C:\\Bench\\Product"
RUNS = ("nsis", "usilent", "hidden")
LABELS = {"nsis": "NSIS /S", "usilent": "Velmora /USilent", "hidden": "Velmora /Hidden",
          "usilent-base": "baseline /USilent", "hidden-base": "baseline /Hidden"}

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def log(text):
    print(text, flush=True)


def run(command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


# ----------------------------------------------------------------------------- the product

WORDS = ["family", "tree", "genogram", "born", "married", "child", "parent", "sibling",
         "1923", "Velmora", "record", "note"]
TOKENS = [w + " " for w in WORDS] * 8 + [w + "\r\n" for w in WORDS]
# Structured binary: 16 levels per byte, about 2:1 under deflate.
NIBBLE_TABLE = bytes((b % 16) * 17 for b in range(256))


def file_sizes(rng):
    """Most files between 1 KiB and 256 KiB, one in twenty between 256 KiB and 8 MiB, both on
    a logarithmic spread, scaled to the total."""
    weights = []
    for i in range(FILE_COUNT):
        spread = rng.random()
        exponent = 18.0 + 5.0 * spread if i % 20 == 0 else 10.0 + 8.0 * spread
        weights.append(2.0 ** exponent)
    total = sum(weights)
    return [max(1, int(w / total * TARGET_BYTES)) for w in weights]


def contents(kind, size, rng):
    if kind == 0:
        text = "".join(rng.choices(TOKENS, k=size // 5 + 16))
        return text.encode("ascii")[:size]
    noise = rng.randbytes(size)
    return noise.translate(NIBBLE_TABLE) if kind == 1 else noise


def make_product(folder, shape="full"):
    """Writes a product once; a stamp with the seed and shape marks a complete one. "full" is
    the 200 MB product; "tiny" has the same 2,000 names holding one byte each (the fixed cost
    per file); "single" is one one-byte file (the fixed cost of a run)."""
    stamp = folder + ".stamp"
    mark = "%d %s" % (SEED, shape)
    if os.path.exists(stamp) and open(stamp).read() == mark:
        return
    shutil.rmtree(folder, ignore_errors=True)
    rng = random.Random(SEED)
    sizes = file_sizes(rng)
    if shape == "single":
        sizes = sizes[:1]
    for i, size in enumerate(sizes):
        kind = i % 3
        path = os.path.join(folder, "Module%02d" % (i % 20), "Part%d" % (i % 3), "file%04d.dat" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"x" if shape != "full" else contents(kind, size, rng))
    with open(stamp, "w") as f:
        f.write(mark)


def product_size(folder):
    count = total = 0
    for root, _, files in os.walk(folder):
        for name in files:
            count += 1
            total += os.path.getsize(os.path.join(root, name))
    return count, total


# ----------------------------------------------------------------------------- the installers

def build_velmora(work, product, name, repository=REPOSITORY):
    """velmora-pack over the product, then the normal win32 build with that payload, both from
    `repository`'s sources; returns a copy of the executable named `name`."""
    suffix = "" if repository == REPOSITORY else "-base"
    packer_build = os.path.join(work, "build-packer" + suffix)
    run(["cmake", "-S", os.path.join(repository, "packer"), "-B", packer_build],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", packer_build, "-j2"], stdout=subprocess.DEVNULL)
    packer = os.path.join(packer_build, "velmora-pack")
    license_text = os.path.join(work, "license.txt")
    with open(license_text, "w") as f:
        f.write("Benchmark license.\r\n")
    payload = os.path.join(work, "payload-" + name)
    shutil.rmtree(payload, ignore_errors=True)
    os.makedirs(payload)
    run([packer, "--product", product, "--license", license_text, "--out", payload],
        stdout=subprocess.DEVNULL)
    build = os.path.join(work, "build-win32" + suffix)
    run(["cmake", "--preset", "win32", "-B", build, "-DVELMORA_RESOURCES=" + payload],
        cwd=repository, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "-j2", "--target", "VelmoraSetup"], stdout=subprocess.DEVNULL)
    exe = os.path.join(work, name + ".exe")
    shutil.copy(os.path.join(build, "VelmoraSetup.exe"), exe)
    return exe


def build_nsis(work, product, name):
    script = os.path.join(work, name + ".nsi")
    exe = os.path.join(work, name + ".exe")
    with open(script, "w") as f:
        f.write('Name "Benchmark"\n'
                'OutFile "%s"\n'
                'SetCompressor zlib\n'
                'RequestExecutionLevel user\n'
                'InstallDir "%s"\n'
                'Section\n'
                '  SetOutPath "$INSTDIR"\n'
                '  File /r "%s/*.*"\n'
                'SectionEnd\n' % (exe, INSTALL_FOLDER, product))
    run(["makensis", "-V1", script])
    return exe


# ----------------------------------------------------------------------------- the prefix

class Prefix:
    def __init__(self, path):
        self.path = path
        self.env = dict(os.environ, WINEPREFIX=path, WINEARCH="win32", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def boot(self):
        shutil.rmtree(self.path, ignore_errors=True)
        run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run(["wineserver", "-w"], env=self.env)
        # One resident server for the whole run, as a Windows machine has its kernel: no run
        # pays for starting it.
        subprocess.Popen(["wineserver", "-p"], env=self.env).wait()
        # Warm-up: the desktop process and the services start once, before any timed run.
        self.start(["cmd", "/c", "exit"]).wait()

    def kill(self):
        subprocess.run(["wineserver", "-k"], env=self.env)

    def start(self, args):
        return subprocess.Popen(["wine"] + args, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def unix(self, windows_path):
        return os.path.join(self.path, "drive_c", *windows_path[3:].split("\\"))

    def resident_cpu(self):
        """User+system seconds used so far by the prefix's running processes."""
        total = 0.0
        marker = ("WINEPREFIX=" + self.path).encode()
        tick = os.sysconf("SC_CLK_TCK")
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if marker not in f.read().split(b"\0"):
                        continue
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += (int(fields[11]) + int(fields[12])) / tick
            except OSError:
                continue
        return total

    def timed(self, args):
        """(exit code, wall seconds, processor seconds) of one Windows program run."""
        before = self.resident_cpu()
        started = time.monotonic()
        process = self.start(args)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        cpu = usage.ru_utime + usage.ru_stime + self.resident_cpu() - before
        return process.returncode, wall, cpu


# ----------------------------------------------------------------------------- the runs

def baseline_sources(work, revision):
    """The tree of `revision` of this repository, exported into the work folder."""
    folder = os.path.join(work, "baseline-src")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    archive = subprocess.run(["git", "-C", REPOSITORY, "archive", revision], check=True,
                             stdout=subprocess.PIPE).stdout
    subprocess.run(["tar", "-x", "-C", folder], input=archive, check=True)
    return folder


def command_of(kind, programs):
    if kind == "nsis":
        return [programs["nsis"], "/S", "/D=" + INSTALL_FOLDER]
    option = "/USilent" if kind.startswith("usilent") else "/Hidden"
    program = programs["baseline"] if kind.endswith("-base") else programs["setup"]
    return [program, option, "/Path", INSTALL_FOLDER]


def check_install(prefix, kind, expected_count, expected_bytes):
    count, total = product_size(prefix.unix(INSTALL_FOLDER))
    if kind != "nsis":
        # The install log and the extra file (when the package has one) lie beside the product.
        log_path = os.path.join(prefix.unix(INSTALL_FOLDER), "Uninstall.cfg")
        count -= 1
        total -= os.path.getsize(log_path)
    return count == expected_count and total == expected_bytes


def describe_machine():
    cpu = "unknown processor"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2 ** 30
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    nsis = subprocess.run(["makensis", "-VERSION"], capture_output=True, text=True).stdout.strip()
    load = os.getloadavg()
    return ("machine: %s, %d logical processors, %.1f GiB memory, Linux %s; %s; NSIS %s; "
            "load average %.2f %.2f %.2f at start"
            % (cpu, os.cpu_count(), memory, platform.release(), wine, nsis, *load))


def median(values):
    return statistics.median(values) if values else float("nan")


def measure(prefix, programs, rounds, expected, verbose, runs=RUNS):
    """Runs the installs `rounds` times, alternating which goes first; returns
    {kind: [(wall, processor), ...]}, or None when a run failed."""
    results = {kind: [] for kind in runs}
    for round_number in range(rounds):
        shift = round_number % len(runs)
        order = runs[shift:] + runs[:shift]
        cells = {}
        for kind in order:
            shutil.rmtree(prefix.unix(INSTALL_FOLDER), ignore_errors=True)
            run(["sync"])
            code, wall, cpu = prefix.timed(command_of(kind, programs))
            if code != 0 or not check_install(prefix, kind, *expected):
                log("round %d: %s failed (exit code %d or files missing)"
                    % (round_number + 1, LABELS[kind], code))
                return None
            results[kind].append((wall, cpu))
            cells[kind] = "%s %.2f s (cpu %.2f s)" % (LABELS[kind], wall, cpu)
        if verbose:
            log("round %d: %s" % (round_number + 1, "; ".join(cells[k] for k in runs)))
    return results


def medians(results, kind):
    return (median([r[0] for r in results[kind]]), median([r[1] for r in results[kind]]))


def report(results, rounds):
    log("")
    log("%-18s %14s %14s" % ("median of %d" % rounds, "wall", "processor"))
    for kind in results:
        log("%-18s %12.2f s %12.2f s" % ((LABELS[kind],) + medians(results, kind)))
    log("")
    for kind in ("usilent", "hidden"):
        walls = [v[0] / n[0] for v, n in zip(results[kind], results["nsis"])]
        cpus = [v[1] / n[1] for v, n in zip(results[kind], results["nsis"])]
        verdict = "MET" if median(walls) <= 1.0 else "MISSED"
        log("%s / NSIS, pair by pair: wall %s -> median %.2f (bar <= 1.0, goal 0.67) %s; "
            "processor %s -> median %.2f"
            % (LABELS[kind], " ".join("%.2f" % r for r in walls), median(walls), verdict,
               " ".join("%.2f" % r for r in cpus), median(cpus)))


def report_baseline(results, revision):
    """The baseline's build against NSIS, and this tree's against the baseline's, pair by pair
    within each round."""
    log("")
    for kind in ("usilent", "hidden"):
        base = results[kind + "-base"]
        walls = [b[0] / n[0] for b, n in zip(base, results["nsis"])]
        cpus = [b[1] / n[1] for b, n in zip(base, results["nsis"])]
        log("%s at %s / NSIS, pair by pair: wall median %.2f; processor median %.2f"
            % (LABELS[kind + "-base"], revision, median(walls), median(cpus)))
    for kind in ("usilent", "hidden"):
        base = results[kind + "-base"]
        walls = [v[0] / b[0] for v, b in zip(results[kind], base)]
        cpus = [v[1] / b[1] for v, b in zip(results[kind], base)]
        log("%s / %s at %s, pair by pair: wall %s -> median %.3f; processor %s -> median %.3f"
            % (LABELS[kind], LABELS[kind + "-base"], revision,
               " ".join("%.2f" % r for r in walls), median(walls),
               " ".join("%.2f" % r for r in cpus), median(cpus)))


def report_breakdown(shapes, rounds):
    """Fixed cost of a run (one one-byte file), cost per file (2,000 one-byte files less
    that), and the cost of the data itself (the full product less the 2,000 small files)."""
    log("")
    log("breakdown, medians of %d (wall / processor):" % rounds)
    log("%-18s %22s %22s %22s" % ("", "fixed per run", "per file (ms)", "the 200 MB of data"))
    for kind in RUNS:
        single, tiny, full = (medians(shapes[s], kind) for s in ("single", "tiny", "full"))
        log("%-18s %9.2f s / %5.2f s %9.3f / %8.3f %9.2f s / %5.2f s"
            % (LABELS[kind], single[0], single[1],
               (tiny[0] - single[0]) / FILE_COUNT * 1e3, (tiny[1] - single[1]) / FILE_COUNT * 1e3,
               full[0] - tiny[0], full[1] - tiny[1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--work", default="/tmp/velmora-wine-bench",
                        help="work folder on the local disk (about 1.5 GB); kept for reruns")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--breakdown", action="store_true",
                        help="also run a one-file and a 2,000 one-byte-file product, and print "
                             "the fixed cost per run, the cost per file and that of the data")
    parser.add_argument("--baseline", metavar="REV",
                        help="also build the setup of git revision REV (with its own packer) "
                             "and run it alternately with this tree's, reporting the ratios")
    arguments = parser.parse_args()
    work = os.path.abspath(arguments.work)
    os.makedirs(work, exist_ok=True)

    log(describe_machine())
    shapes = ["full"] + (["tiny", "single"] if arguments.breakdown else [])
    programs = {}
    expected = {}
    for shape in shapes:
        product = os.path.join(work, "product-" + shape)
        make_product(product, shape)
        expected[shape] = product_size(product)
        programs[shape] = {"setup": build_velmora(work, product, "velmora-" + shape),
                           "nsis": build_nsis(work, product, "nsis-" + shape)}
        if arguments.baseline:
            programs[shape]["baseline"] = build_velmora(
                work, product, "baseline-" + shape, baseline_sources(work, arguments.baseline))
    count, size = expected["full"]
    log("product: %d files, %.1f MB; VelmoraSetup.exe %.1f MB, NSIS installer %.1f MB"
        % (count, size / 1e6, os.path.getsize(programs["full"]["setup"]) / 1e6,
           os.path.getsize(programs["full"]["nsis"]) / 1e6))

    prefix = Prefix(os.path.join(work, "prefix"))
    prefix.boot()
    # The programs run from the prefix's drive, as a downloaded installer would.
    for shape in shapes:
        for role in list(programs[shape]):
            name = os.path.basename(programs[shape][role])
            shutil.copy(programs[shape][role], prefix.unix("C:\\" + name))
            programs[shape][role] = "C:\\" + name
    runs = RUNS + (("usilent-base", "hidden-base") if arguments.baseline else ())
    results = {}
    try:
        for shape in shapes:
            results[shape] = measure(prefix, programs[shape], arguments.rounds, expected[shape],
                                     verbose=shape == "full", runs=runs)
            if results[shape] is None:
                return 1
    finally:
        prefix.kill()
    report(results["full"], arguments.rounds)
    if arguments.baseline:
        report_baseline(results["full"], arguments.baseline)
    if arguments.breakdown:
        report_breakdown(results, arguments.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
