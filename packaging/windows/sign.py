#!/usr/bin/env python3
"""Signs a Windows file (PE or MSI) with osslsigncode: Authenticode, SHA-256, and an RFC 3161
timestamp when a timestamp server is given. The PKCS#12 certificate's password comes from the
environment variable ZORVIK_SIGN_PASSWORD and reaches osslsigncode through a pipe, never through
its command line or a file.

  sign.py --certificate CERT.p12 [--timestamp URL] [--description TEXT] [--url URL] FILE [--out OUT]

Without --out the file is signed in place."""
import argparse
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certificate", required=True)
    parser.add_argument("--timestamp")
    parser.add_argument("--description")
    parser.add_argument("--url")
    parser.add_argument("--out")
    parser.add_argument("file")
    args = parser.parse_args()
    password = os.environ.get("ZORVIK_SIGN_PASSWORD")
    if password is None:
        print("sign.py: ZORVIK_SIGN_PASSWORD is not set: the certificate cannot be used", file=sys.stderr)
        return 1
    out = args.out or args.file
    folder = os.path.dirname(os.path.abspath(out))
    handle, signing = tempfile.mkstemp(prefix=".signing-", suffix=os.path.splitext(out)[1], dir=folder)
    os.close(handle)
    os.remove(signing)  # osslsigncode writes it anew
    read_end, write_end = os.pipe()
    command = ["osslsigncode", "sign", "-pkcs12", args.certificate, "-readpass", f"/dev/fd/{read_end}",
               "-h", "sha256"]
    if args.description:
        command += ["-n", args.description]
    if args.url:
        command += ["-i", args.url]
    if args.timestamp:
        command += ["-ts", args.timestamp]
    command += ["-in", args.file, "-out", signing]
    try:
        process = subprocess.Popen(command, pass_fds=(read_end,), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        os.close(read_end)
        with os.fdopen(write_end, "w") as pipe:
            pipe.write(password)
        output = process.communicate(timeout=300)[0].decode("utf-8", "replace")
        if process.returncode != 0 or not os.path.exists(signing):
            print(f"sign.py: osslsigncode could not sign {args.file}:\n{output}", file=sys.stderr)
            return 1
        os.replace(signing, out)
    finally:
        if os.path.exists(signing):
            os.remove(signing)
    return 0


if __name__ == "__main__":
    sys.exit(main())
