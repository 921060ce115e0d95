#!/usr/bin/env python3
"""Makes the installer tests' root certificate and key, and the root's DER bytes as a C
initialiser for the setup helper built for the tests, in which this root stands for Microsoft's.

  test_root.py OUT_DIR   writes root.crt, root.key and root.inc there"""
import os
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
crt, key = os.path.join(out, "root.crt"), os.path.join(out, "root.key")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt,
                "-days", "3650", "-subj", "/CN=Zorvik Test Root",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
               check=True, capture_output=True)
der = subprocess.run(["openssl", "x509", "-in", crt, "-outform", "DER"], check=True,
                     capture_output=True).stdout
with open(os.path.join(out, "root.inc"), "w") as f:
    for at in range(0, len(der), 16):
        f.write(", ".join(f"0x{b:02x}" for b in der[at:at + 16]) + ",\n")
