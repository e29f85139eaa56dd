"""The setup on a high-DPI screen, under Wine: the manifest declares per-monitor (v2) DPI
awareness with the older dpiAware beside it; at 144 DPI (the desktop's LogPixels) the main
window and the in-use dialog are drawn larger than at 96 DPI, in proportion, and every
control's text fits its control. Leaves a screenshot of the main window at 144 DPI."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import wine_harness as h  # noqa: E402

FOLDER = "C:\\Program Files\\Velmora"
IDCANCEL, IDYES, END_PROGRAM = 2, 6, 1043
SETTINGS = "urn:schemas-microsoft-com:asm.v3"
DPI_AWARE = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware"
DPI_AWARENESS = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness"
# The smallest growth from 96 to 144 DPI that counts as scaling with the DPI (exactly 1.5
# for the font; frames and rounding make it a little less).
MIN_GROWTH = 1.35


def manifest_of(image):
    start = image.find(b"<?xml")
    end = image.find(b"</assembly>", start)
    if start < 0 or end < 0:
        return None
    return ET.fromstring(image[start:end + len(b"</assembly>")])


def check_manifest(checks, setup):
    checks.start("the manifest declares DPI awareness")
    with open(setup, "rb") as f:
        manifest = manifest_of(f.read())
    if not checks.expect(manifest is not None, "the setup carries a manifest"):
        return
    aware = manifest.findall(".//{%s}windowsSettings/%s" % (SETTINGS, DPI_AWARE))
    awareness = manifest.findall(".//{%s}windowsSettings/%s" % (SETTINGS, DPI_AWARENESS))
    checks.equal([e.text.strip().lower() for e in aware], ["true"], "dpiAware for older systems")
    values = [v.strip() for e in awareness for v in e.text.split(",")]
    checks.expect(values[:1] == ["PerMonitorV2"], "dpiAwareness asks for per-monitor v2 first", values)


def parse_layout(out):
    layout = {"dpi": None, "window": None, "controls": []}
    for line in out.splitlines():
        if line.startswith("dpi "):
            layout["dpi"] = int(line.split()[1])
        elif line.startswith("window "):
            layout["window"] = tuple(int(v) for v in line.split()[1:5])
        m = re.match(r'control (-?\d+) (\S+) (\d+) (\d+) (\d+) (\d+) (fits|cut) "(.*)"$', line)
        if m:
            layout["controls"].append({"id": int(m.group(1)), "size": (int(m.group(3)), int(m.group(4))),
                                       "needs": (int(m.group(5)), int(m.group(6))),
                                       "fits": m.group(7) == "fits", "text": m.group(8)})
    return layout


def set_dpi(prefix, dpi):
    prefix.run("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
               "REG_DWORD", "/d", str(dpi), "/f")
    prefix.wait_idle()


def use_virtual_desktop(prefix):
    """One Wine desktop window holds the setup's windows, drawn with caption and frame."""
    prefix.run("reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", "Velmora", "/f")
    prefix.run("reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "Velmora", "/d",
               "1100x800", "/f")
    prefix.wait_idle()


def screenshot(layout, path):
    window = subprocess.run(["xdotool", "search", "--name", "Velmora - Wine desktop"],
                            stdout=subprocess.PIPE, text=True).stdout.split()
    if not window:
        return False
    x, y, width, height = layout["window"]
    whole = path + ".desktop.png"
    subprocess.run(["import", "-window", window[0], whole], check=True)
    subprocess.run(["convert", whole, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                    path], check=True)
    os.remove(whole)
    return True


def main_window_layout(prefix, shot=None):
    setup = prefix.start(prefix.tool("run_and_report"), args.setup_windows)
    try:
        out = prefix.run(args.layout, "main")
        layout = parse_layout(out)
        if shot and layout["window"]:
            layout["screenshot"] = screenshot(layout, shot)
        prefix.run(prefix.tool("driver"), "wait", "click:%d" % IDCANCEL, "gone")
        result, _ = setup.communicate(timeout=120)
    except Exception:
        prefix.kill()
        setup.communicate()
        raise
    print(out, end="")
    layout["exit"] = prefix.exit_code_of(result)
    return layout


def in_use_layout(prefix):
    """The in-use dialog of an unattended reinstall over a running product that ignores
    WM_CLOSE; the product is then ended from the dialog and the install completes."""
    prefix.clear_started_record()
    product = prefix.start(FOLDER + "\\Velmora.exe", "/stubborn")
    for _ in range(300):
        if "window open" in prefix.started_record():
            break
        time.sleep(0.1)
    setup = prefix.start(prefix.tool("run_and_report"), args.setup_windows, "/U")
    try:
        out = prefix.run(args.layout, "inuse")
        prefix.run(prefix.tool("driver"), "inuse:%d" % END_PROGRAM, "message:%d" % IDYES)
        result, _ = setup.communicate(timeout=180)
        product.communicate(timeout=60)
    except Exception:
        prefix.kill()
        setup.communicate()
        raise
    prefix.wait_idle()
    print(out, end="")
    layout = parse_layout(out)
    layout["exit"] = prefix.exit_code_of(result)
    return layout


def check_fits(checks, layout, what):
    cut = [c for c in layout["controls"] if not c["fits"]]
    checks.expect(layout["controls"], "%s: its controls were measured" % what)
    checks.expect(not cut, "%s: every control's text fits" % what,
                  "\n".join("%d %r: %dx%d, needs %dx%d" % ((c["id"], c["text"]) + c["size"] + c["needs"])
                            for c in cut))


def check_growth(checks, small, large, what):
    if not (small["window"] and large["window"]):
        checks.expect(False, "%s: both sizes measured" % what)
        return
    for index, name in ((2, "width"), (3, "height")):
        growth = large["window"][index] / small["window"][index]
        checks.expect(growth >= MIN_GROWTH, "%s: the %s grows with the DPI" % (what, name),
                      "%d px at 96 DPI, %d px at 144 DPI (x%.2f)"
                      % (small["window"][index], large["window"][index], growth))


def main():
    global args
    h.ensure_display()
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--setup", "--tools", "--payload", "--prefix", "--layout", "--screenshot"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    args.setup_windows = "Z:" + os.path.abspath(args.setup).replace("/", "\\")
    args.layout = os.path.abspath(args.layout)
    checks = h.Checks()
    check_manifest(checks, args.setup)

    prefix = h.Prefix(args.prefix, args.tools)
    layouts = {}
    try:
        prefix.boot()
        use_virtual_desktop(prefix)
        code, _ = prefix.run_reporting(args.setup_windows, "/USilent")
        prefix.wait_idle()
        checks.equal(code, 0, "the product is installed for the in-use case")
        for dpi in (96, 144):
            set_dpi(prefix, dpi)
            checks.start("the main window at %d DPI" % dpi)
            shot = os.path.abspath(args.screenshot) if dpi == 144 else None
            main = main_window_layout(prefix, shot)
            checks.equal(main["dpi"], dpi, "the screen's DPI")
            checks.equal(main["exit"], 1223, "Cancel ends the run")
            check_fits(checks, main, "main window")
            if shot:
                checks.expect(main.get("screenshot"), "a screenshot was taken")
            checks.start("the in-use dialog at %d DPI" % dpi)
            in_use = in_use_layout(prefix)
            checks.equal(in_use["exit"], 0, "ending the product lets the install finish")
            check_fits(checks, in_use, "in-use dialog")
            layouts[dpi] = (main, in_use)
        checks.start("144 DPI against 96 DPI")
        check_growth(checks, layouts[96][0], layouts[144][0], "main window")
        check_growth(checks, layouts[96][1], layouts[144][1], "in-use dialog")
    except Exception as error:  # a hung or crashed step fails the group with its reason
        checks.expect(False, "the run could not go on", repr(error))
    finally:
        prefix.kill()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
