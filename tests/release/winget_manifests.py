"""The winget manifests scripts/winget-manifests writes for a built setup: three YAML files that
parse, in a winget source's folder layout, with the field names of the 1.28.0 schema (every
required field, no unknown one), the setup's own SHA-256 and version, its switches, scope and
extension, the Apps and Features entry the program registers (with its DisplayVersion), and
the exit codes mapped to winget's responses. Bad input is refused."""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys

import yaml

SCHEMA = "1.28.0"
IDENTIFIER = "VelmoraInc.Velmora"
RESPONSES = {"packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
             "missingDependency", "diskFull", "insufficientMemory", "invalidParameter",
             "noNetwork", "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall",
             "rebootInitiated", "cancelledByUser", "alreadyInstalled", "downgrade",
             "blockedByPolicy", "systemNotSupported", "custom"}
# Field names of the schema's three multi-file manifests: (required, allowed).
INSTALLER_FIELDS = {"PackageIdentifier", "PackageVersion", "Channel", "InstallerLocale", "Platform",
                    "MinimumOSVersion", "InstallerType", "NestedInstallerType",
                    "NestedInstallerFiles", "Scope", "InstallModes", "InstallerSwitches",
                    "InstallerSuccessCodes", "ExpectedReturnCodes", "UpgradeBehavior", "Commands",
                    "Protocols", "FileExtensions", "Dependencies", "PackageFamilyName",
                    "ProductCode", "Capabilities", "RestrictedCapabilities", "Markets",
                    "InstallerAbortsTerminal", "ReleaseDate", "InstallLocationRequired",
                    "RequireExplicitUpgrade", "DisplayInstallWarnings",
                    "UnsupportedOSArchitectures", "UnsupportedArguments",
                    "AppsAndFeaturesEntries", "ElevationRequirement", "InstallationMetadata",
                    "DownloadCommandProhibited", "RepairBehavior", "ArchiveBinariesDependOnPath",
                    "Authentication", "DesiredStateConfiguration", "Installers", "ManifestType",
                    "ManifestVersion"}
KINDS = {
    "version": ({"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                 "ManifestVersion"},
                {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                 "ManifestVersion"}),
    "installer": ({"PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                   "ManifestVersion"}, INSTALLER_FIELDS),
    "defaultLocale": ({"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                       "PackageName", "License", "ShortDescription", "ManifestType",
                       "ManifestVersion"},
                      {"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                       "PublisherUrl", "PublisherSupportUrl", "PrivacyUrl", "Author",
                       "PackageName", "PackageUrl", "License", "LicenseUrl", "Copyright",
                       "CopyrightUrl", "ShortDescription", "Description", "Moniker", "Tags",
                       "Agreements", "ReleaseNotes", "ReleaseNotesUrl", "PurchaseUrl",
                       "InstallationNotes", "Documentations", "Icons", "ManifestType",
                       "ManifestVersion"}),
}
INSTALLER_ENTRY_FIELDS = {"Architecture", "InstallerUrl", "InstallerSha256"}
SWITCH_FIELDS = {"Silent", "SilentWithProgress", "Interactive", "InstallLocation", "Log",
                 "Upgrade", "Custom", "Repair"}
ARP_FIELDS = {"DisplayName", "Publisher", "DisplayVersion", "ProductCode", "UpgradeCode",
              "InstallerType"}
# What each exit code of the setup means to winget.
EXPECTED_CODES = {1223: "cancelledByUser", 32: "fileInUse", 112: "diskFull", 29: "diskFull",
                  8: "insufficientMemory", 5: "custom", 13: "contactSupport",
                  123: "invalidParameter", 206: "invalidParameter", 3: "invalidParameter",
                  1618: "installInProgress"}


class Checks:
    def __init__(self):
        self.failed = 0
        self.passed = 0

    def expect(self, condition, what, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL %s%s" % (what, ("\n    %s" % detail) if detail else ""))
        return condition

    def equal(self, actual, expected, what):
        return self.expect(actual == expected, what, "expected %r, got %r" % (expected, actual))


def write(command, setup, url, out):
    return subprocess.run([sys.executable, command, "--setup", setup, "--url", url, "--out", out],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def check_fields(checks, kind, document):
    required, allowed = KINDS[kind]
    checks.expect(required <= set(document), "%s: every required field" % kind,
                  sorted(required - set(document)))
    checks.expect(set(document) <= allowed, "%s: only the schema's field names" % kind,
                  sorted(set(document) - allowed))
    checks.equal(document.get("ManifestType"), kind, "%s: ManifestType" % kind)
    checks.equal(document.get("ManifestVersion"), SCHEMA, "%s: ManifestVersion" % kind)
    checks.equal(document.get("PackageIdentifier"), IDENTIFIER, "%s: PackageIdentifier" % kind)


def check_installer(checks, installer, image, url):
    checks.equal(installer.get("InstallerType"), "exe", "installer type")
    checks.equal(installer.get("Scope"), "machine", "scope")
    checks.equal(installer.get("ElevationRequirement"), "elevatesSelf", "elevation")
    switches = installer.get("InstallerSwitches", {})
    checks.expect(set(switches) <= SWITCH_FIELDS, "switch names", sorted(switches))
    checks.equal(switches, {"Silent": "/USilent", "SilentWithProgress": "/U",
                            "InstallLocation": '/Path "<INSTALLPATH>"'}, "switches")
    checks.equal(installer.get("FileExtensions"), ["vlm"], "document extension")
    entries = installer.get("Installers") or [{}]
    checks.equal(len(entries), 1, "one installer")
    entry = entries[0]
    checks.equal(set(entry), INSTALLER_ENTRY_FIELDS, "installer entry fields")
    checks.equal(entry.get("Architecture"), "x86", "architecture")
    checks.equal(entry.get("InstallerUrl"), url, "installer address, as given")
    checks.equal(str(entry.get("InstallerSha256", "")).lower(), hashlib.sha256(image).hexdigest(),
                 "the hash is the setup's SHA-256")
    arp = installer.get("AppsAndFeaturesEntries") or [{}]
    checks.expect(set(arp[0]) <= ARP_FIELDS, "Apps and Features field names", sorted(arp[0]))
    # The entry is what the program itself writes into the registry: its strings are in it.
    for field in ("DisplayName", "Publisher", "DisplayVersion"):
        value = arp[0].get(field, "")
        checks.expect(value and value.encode("cp1252") + b"\0" in image,
                      "Apps and Features %s %r is what the setup registers" % (field, value))
    checks.equal(arp[0].get("DisplayVersion"), "2.5.4.1", "Apps and Features version")
    # The schema's AppsAndFeaturesEntry holds non-empty strings (none longer than 128 here).
    checks.expect(all(isinstance(v, str) and 1 <= len(v) <= 128 for v in arp[0].values()),
                  "Apps and Features values are non-empty strings", arp[0])
    checks.equal(arp[0].get("ProductCode"), "Velmora", "the uninstall key's name")
    codes = installer.get("ExpectedReturnCodes", [])
    mapped = {c.get("InstallerReturnCode"): c.get("ReturnResponse") for c in codes}
    checks.equal(len(mapped), len(codes), "each exit code mapped once")
    checks.equal(mapped, EXPECTED_CODES, "exit codes and their meaning")
    checks.expect(all(r in RESPONSES for r in mapped.values()), "responses are winget's")
    checks.expect(0 not in mapped and not installer.get("InstallerSuccessCodes"),
                  "0 is success by default and listed nowhere")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--command", "--setup", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    checks = Checks()
    with open(args.setup, "rb") as f:
        image = f.read()

    # A copy that is not the build (as a signed file is not): the hash is of the file given.
    shipped = os.path.join(work, "VelmoraSetup.exe")
    with open(shipped, "wb") as f:
        f.write(image + b"\0" * 8)
    with open(shipped, "rb") as f:
        shipped_image = f.read()
    # An address with characters YAML would otherwise read as syntax comes back unchanged.
    url = "https://downloads.velmora.example/setup/it's #2: VelmoraSetup.exe?a=1&b='x'"
    out = os.path.join(work, "out")
    result = write(args.command, shipped, url, out)
    checks.equal(result.returncode, 0, "the command succeeds")
    print(result.stdout, end="")
    folder = os.path.join(out, "manifests", "v", "VelmoraInc", "Velmora", "2.5.4.1")
    names = {"version": IDENTIFIER + ".yaml", "installer": IDENTIFIER + ".installer.yaml",
             "defaultLocale": IDENTIFIER + ".locale.en-US.yaml"}
    checks.equal(sorted(os.listdir(folder)) if os.path.isdir(folder) else None,
                 sorted(names.values()), "the three files in the source layout")
    documents = {}
    for kind, name in names.items():
        path = os.path.join(folder, name)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            documents[kind] = yaml.safe_load(text)
        except (OSError, yaml.YAMLError) as error:
            checks.expect(False, "%s parses as YAML" % name, error)
            continue
        checks.expect(isinstance(documents[kind], dict), "%s is a mapping" % name)
        checks.expect(text.startswith("# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json"
                                      % (kind.lower(), SCHEMA)), "%s names its schema" % name)
        check_fields(checks, kind, documents[kind])
    for kind, document in documents.items():
        checks.equal(document.get("PackageVersion"), "2.5.4.1", "%s: the setup's version" % kind)
    if "version" in documents:
        checks.equal(documents["version"].get("DefaultLocale"), "en-US", "default locale")
    if "defaultLocale" in documents:
        checks.equal(documents["defaultLocale"].get("Publisher"), "Velmora Inc.", "publisher")
    if "installer" in documents:
        check_installer(checks, documents["installer"], shipped_image, url)

    not_a_setup = os.path.join(work, "notes.txt")
    with open(not_a_setup, "w") as f:
        f.write("not a program")
    refusals = [("an address that is not http(s)", shipped, "ftp://x.example/VelmoraSetup.exe"),
                ("a missing setup", os.path.join(work, "missing.exe"), "https://x.example/a.exe"),
                ("a file that is not a program", not_a_setup, "https://x.example/a.exe")]
    for what, setup, address in refusals:
        refused_out = os.path.join(work, "refused")
        result = write(args.command, setup, address, refused_out)
        checks.expect(result.returncode == 2 and not os.path.exists(refused_out),
                      "%s is refused, nothing written" % what, result.stdout)

    blocked = os.path.join(work, "blocked")
    with open(blocked, "w") as f:
        f.write("a file where the output folder should be")
    result = write(args.command, shipped, "https://x.example/a.exe", blocked)
    checks.expect(result.returncode == 1 and "cannot write the manifests" in result.stdout,
                  "an output folder that cannot be made is reported", result.stdout)

    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
