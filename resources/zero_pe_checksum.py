#!/usr/bin/python3
"""Sets a PE image's header checksum to 0 (the linker always writes one)."""
import struct
import sys


def main(path):
    with open(path, "r+b") as image:
        data = image.read(0x400)
        if data[:2] != b"MZ":
            sys.exit(f"{path}: not a PE image")
        header = struct.unpack_from("<I", data, 0x3C)[0]
        if data[header:header + 4] != b"PE\0\0":
            sys.exit(f"{path}: no PE signature")
        # Signature (4) + file header (20), then CheckSum at offset 64 of the optional header.
        image.seek(header + 4 + 20 + 64)
        image.write(b"\0\0\0\0")


if __name__ == "__main__":
    main(sys.argv[1])
