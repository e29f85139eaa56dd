"""Where the build's reference time comes from: SOURCE_DATE_EPOCH when set, else the time of
the last commit, else the time of the top CMakeLists.txt; a malformed SOURCE_DATE_EPOCH stops
the build; an unchanged time leaves the written file untouched, so nothing is rebuilt."""
import argparse
import os
import shutil
import subprocess
import sys


def reference_time(script, source, out, epoch=None):
    # Git must not find a repository above the test trees (the build folder may be in one).
    env = dict(os.environ, GIT_CEILING_DIRECTORIES=os.path.dirname(source))
    env.pop("SOURCE_DATE_EPOCH", None)
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = epoch
    result = subprocess.run(["cmake", "-DSOURCE_DIR=" + source, "-DOUT=" + out, "-P", script],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    value = open(out).read() if result.returncode == 0 and os.path.exists(out) else None
    return result.returncode, value, result.stdout


def make_tree(folder, commit_time=None, file_time=1500000000):
    os.makedirs(folder)
    path = os.path.join(folder, "CMakeLists.txt")
    with open(path, "w") as f:
        f.write("project(x)\n")
    os.utime(path, (file_time, file_time))
    if commit_time is not None:
        env = dict(os.environ, GIT_AUTHOR_DATE="@%d +0000" % commit_time,
                   GIT_COMMITTER_DATE="@%d +0000" % commit_time, GIT_AUTHOR_NAME="t",
                   GIT_AUTHOR_EMAIL="t@example.org", GIT_COMMITTER_NAME="t",
                   GIT_COMMITTER_EMAIL="t@example.org")
        for command in (["git", "init", "-q"], ["git", "add", "."], ["git", "commit", "-q", "-m", "x"]):
            subprocess.run(command, cwd=folder, env=env, check=True)
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--script", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with_history = make_tree(os.path.join(work, "git"), commit_time=1600000000)
    without_history = make_tree(os.path.join(work, "plain"))

    cases = [
        ("SOURCE_DATE_EPOCH wins over the commit", with_history, "1234567890", "1234567890"),
        ("the last commit's time", with_history, None, "1600000000"),
        ("no history: the top CMakeLists.txt", without_history, None, "1500000000"),
        ("an empty SOURCE_DATE_EPOCH counts as unset", with_history, "", "1600000000"),
        ("a malformed SOURCE_DATE_EPOCH is refused", with_history, "yesterday", None),
        ("a negative SOURCE_DATE_EPOCH is refused", with_history, "-5", None),
    ]
    failures = 0
    for index, (name, tree, epoch, expected) in enumerate(cases):
        out = os.path.join(work, "epoch-%d" % index)
        code, value, output = reference_time(args.script, tree, out, epoch)
        ok = value == expected and (code == 0) == (expected is not None)
        print("%s %s: got %r (exit %d)" % ("ok  " if ok else "FAIL", name, value, code))
        if not ok:
            print("    " + output.replace("\n", "\n    "))
        failures += not ok

    out = os.path.join(work, "unchanged")
    reference_time(args.script, with_history, out)
    os.utime(out, (1000, 1000))
    reference_time(args.script, with_history, out)
    kept = os.stat(out).st_mtime == 1000
    print("%s an unchanged time leaves the file untouched" % ("ok  " if kept else "FAIL"))
    failures += not kept
    print("%d passed, %d failed" % (len(cases) + 1 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
