"""The signing step with a throwaway certificate authority made here by openssl: both kinds of
key material scripts/sign takes give a file that verifies against that authority and, with its
signature removed, is the unsigned file again; a time stamp from a local RFC 3161 server
verifies too; one byte changed in the packaged files no longer verifies; and the signed setup
installs under Wine byte for byte with exit code 0."""
import argparse
import http.server
import os
import shutil
import socket
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import wine_harness as h  # noqa: E402

FOLDER = "C:\\Program Files\\Velmora"


def run(*command, cwd=None, env=None, given=""):
    """Runs a command to its end (at most two minutes, so a hanging one fails the test), with
    `given` as its standard input."""
    return subprocess.run(list(command), cwd=cwd, env=env, input=given, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=120)


def make_authority(work):
    """A CA, a code-signing certificate it issued, and the same key material as PKCS#12."""
    steps = [
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
         "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test Root",
         "-addext", "basicConstraints=critical,CA:true",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key",
         "-out", "signer.csr", "-subj", "/CN=Velmora Inc./O=Velmora Inc."],
        ["openssl", "x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-days", "2", "-extfile", "signer.ext", "-out", "signer.pem"],
        ["openssl", "pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem",
         "-certfile", "ca.pem", "-passout", "file:bundle.pass", "-out", "signer.p12"],
    ]
    with open(os.path.join(work, "signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    with open(os.path.join(work, "tsa.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=critical,timeStamping\n")
    steps += [
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.csr",
         "-subj", "/CN=Velmora Test Time Stamps"],
        ["openssl", "x509", "-req", "-in", "tsa.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-days", "2", "-extfile", "tsa.ext", "-out", "tsa.pem"],
    ]
    with open(os.path.join(work, "bundle.pass"), "w") as f:
        f.write("a throwaway password\n")
    for step in steps:
        result = run(*step, cwd=work)
        if result.returncode != 0:
            raise RuntimeError("%s failed:\n%s" % (" ".join(step), result.stdout))


class TimeStampServer:
    """An RFC 3161 time-stamp authority on a local port, answering through openssl ts."""

    def __init__(self, work):
        with open(os.path.join(work, "tsa.cnf"), "w") as f:
            f.write("[ tsa ]\ndefault_tsa = test_tsa\n[ test_tsa ]\nserial = ./tsa-serial\n"
                    "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                    "digests = sha256, sha384, sha512\naccuracy = secs:1\n"
                    "ess_cert_id_chain = no\ness_cert_id_alg = sha256\n")
        with open(os.path.join(work, "tsa-serial"), "w") as f:
            f.write("01\n")

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with open(os.path.join(work, "query.tsq"), "wb") as f:
                    f.write(query)
                made = subprocess.run(["openssl", "ts", "-reply", "-queryfile", "query.tsq",
                                       "-config", "tsa.cnf", "-signer", "tsa.pem", "-inkey",
                                       "tsa.key", "-chain", "ca.pem", "-out", "reply.tsr"],
                                      cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                reply = b""
                if made.returncode == 0:
                    with open(os.path.join(work, "reply.tsr"), "rb") as f:
                        reply = f.read()
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        """Stops answering and closes the port, so a later request is refused at once."""
        self.server.shutdown()
        self.server.server_close()


def verify(work, path):
    ca = os.path.join(work, "ca.pem")
    return run("osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile", ca, "-in", path)


def changed_in_package(signed, package, work):
    """A copy of the signed file with one byte of the embedded package resource flipped."""
    with open(signed, "rb") as f:
        image = bytearray(f.read())
    at = image.find(package)
    if at < 0 or image.find(package, at + 1) >= 0:
        raise RuntimeError("the package resource is not found exactly once in the setup")
    image[at + len(package) // 2] ^= 0x01
    path = os.path.join(work, "changed.exe")
    with open(path, "wb") as f:
        f.write(image)
    return path


def main():
    h.ensure_display()
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--setup", "--tools", "--payload", "--prefix", "--sign", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    checks = h.Checks()
    with open(args.setup, "rb") as f:
        unsigned = f.read()
    with open(os.path.join(args.payload, "package.bin"), "rb") as f:
        package = f.read()

    make_authority(work)
    signers = [("certificate and key", "signed-pem.exe",
                ["--cert", "signer.pem", "--key", "signer.key"], ""),
               ("PKCS#12 with a password file", "signed-p12.exe",
                ["--pkcs12", "signer.p12", "--pass-file", "bundle.pass"], ""),
               ("PKCS#12 with the password on standard input", "signed-stdin.exe",
                ["--pkcs12", "signer.p12", "--pass-file", "-"], "a throwaway password\n")]
    signed_path = None
    for name, file_name, options, given in signers:
        checks.start("signed with %s" % name)
        out = os.path.join(work, file_name)
        result = run("bash", args.sign, *options, "--in", os.path.abspath(args.setup),
                     "--out", out, cwd=work, given=given)
        if not checks.equal(result.returncode, 0, "scripts/sign exit code"):
            print(result.stdout)
            continue
        verified = verify(work, out)
        print(verified.stdout)
        checks.equal(verified.returncode, 0, "osslsigncode verify against the test root")
        checks.expect("Signature verification: ok" in verified.stdout, "the signature is ok")
        checks.expect("Subject: /CN=Velmora Inc./O=Velmora Inc." in verified.stdout,
                      "signed by the test certificate")
        with open(args.setup, "rb") as f:
            checks.expect(f.read() == unsigned, "the unsigned input is left unchanged")
        stripped = os.path.join(work, "stripped.exe")
        run("osslsigncode", "remove-signature", "-in", out, "-out", stripped)
        with open(stripped, "rb") as f:
            checks.expect(f.read() == unsigned,
                          "without its signature the file is the unsigned build byte for byte")
        signed_path = signed_path or out

    checks.start("signed with a time stamp from a local RFC 3161 server")
    authority = TimeStampServer(work)
    try:
        out = os.path.join(work, "signed-stamped.exe")
        result = run("bash", args.sign, "--cert", "signer.pem", "--key", "signer.key",
                     "--timestamp", authority.url, "--in", os.path.abspath(args.setup),
                     "--out", out, cwd=work)
        checks.equal(result.returncode, 0, "scripts/sign exit code")
        verified = verify(work, out)
        checks.equal(verified.returncode, 0, "osslsigncode verify")
        checks.expect("Timestamp Server Signature verification: ok" in verified.stdout,
                      "the time stamp verifies", verified.stdout[-1500:])
        checks.expect("Subject: /CN=Velmora Test Time Stamps" in verified.stdout,
                      "stamped by the local authority")
    finally:
        authority.stop()

    checks.start("refusals leave no signed file")
    refused = [("no key material", []),
               ("a key without its certificate", ["--key", "signer.key"]),
               ("a wrong password", ["--pkcs12", "signer.p12", "--pass-file", "signer.ext"]),
               ("a time-stamp server that is not there",
                ["--cert", "signer.pem", "--key", "signer.key", "--timestamp", authority.url])]
    # A server that takes the connection and never answers: signing gives up after the limit.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(4)
    refused.append(("a time-stamp server that never answers",
                    ["--cert", "signer.pem", "--key", "signer.key", "--timestamp",
                     "http://127.0.0.1:%d/" % silent.getsockname()[1]]))
    env = dict(os.environ, VELMORA_SIGN_TIMEOUT="5")
    for name, options in refused:
        out = os.path.join(work, "refused.exe")
        result = run("bash", args.sign, *options, "--in", os.path.abspath(args.setup),
                     "--out", out, cwd=work, env=env)
        checks.expect(result.returncode != 0, "%s is refused" % name, result.stdout)
        checks.expect(not os.path.exists(out) and not os.path.exists(out + ".partial"),
                      "%s leaves no output" % name)
    silent.close()

    if signed_path is None:
        return checks.finish()

    checks.start("one byte changed in the package resource no longer verifies")
    changed = changed_in_package(signed_path, package, work)
    result = verify(work, changed)
    print(result.stdout[-600:])
    checks.expect(result.returncode != 0, "verification fails")
    checks.expect("MISMATCH" in result.stdout, "the digest mismatch is reported")

    checks.start("the signed setup installs silently under Wine")
    entries, _, extra = h.load_payload(args.payload)
    prefix = h.Prefix(args.prefix, args.tools)
    try:
        prefix.boot()
        setup = "Z:" + signed_path.replace("/", "\\")
        code, out = prefix.run_reporting(setup, "/USilent")
        prefix.wait_idle()
        checks.equal(code, 0, "exit code")
        h.check_installed_files(checks, prefix, FOLDER, entries)
        h.check_extra_file(checks, prefix, FOLDER, extra)
    except Exception as error:  # a hung or crashed step fails the group with its reason
        checks.expect(False, "the run could not go on", repr(error))
    finally:
        prefix.kill()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
