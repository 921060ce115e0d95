#!/usr/bin/env python3
"""Writes the 122,784-byte Brotli static dictionary (RFC 7932 Appendix A) to the given file.

The bytes are taken once from the system's libbrotlicommon (BrotliGetDictionary), because the RFC
text itself is not packaged for this system. The result is committed as
src/common/brotli/internal/dictionary.bin and embedded at build time; a test compares it with the library's.
Usage: scripts/dump-brotli-dictionary.py src/common/brotli/internal/dictionary.bin
"""
import ctypes
import ctypes.util
import sys


class BrotliDictionary(ctypes.Structure):
    _fields_ = [
        ("size_bits_by_length", ctypes.c_uint8 * 32),
        ("offsets_by_length", ctypes.c_uint32 * 32),
        ("data_size", ctypes.c_size_t),
        ("data", ctypes.POINTER(ctypes.c_uint8)),
    ]


def main() -> None:
    lib = ctypes.CDLL(ctypes.util.find_library("brotlicommon") or "libbrotlicommon.so.1")
    lib.BrotliGetDictionary.restype = ctypes.POINTER(BrotliDictionary)
    dictionary = lib.BrotliGetDictionary().contents
    if dictionary.data_size != 122784:
        sys.exit(f"unexpected dictionary size {dictionary.data_size}")
    data = ctypes.string_at(dictionary.data, dictionary.data_size)
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
