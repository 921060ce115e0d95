#!/usr/bin/env python3
"""Prints the Windows executable's size and what fills it, from the linker's map.

usage: exe_size.py ZORVIK_EXE [LINK_MAP] [--top N]

Each input section the map places in the image is counted against its source: our own libraries
by name, the toolchain's archives (libstdc++, libgcc, winpthread, the C runtime) by archive. The
figures are a guide for the next change, not a limit: nothing here fails on a size.
"""
import os
import re
import sys
from collections import defaultdict

ENTRY = re.compile(r"^ (\.[\w.$]+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\.[\w.$]+)\s*$")
ARCHIVE = re.compile(r"(?:^|/)(lib[\w+-]+\.a)\(")


def owner(path):
    archive = ARCHIVE.search(path)
    if archive:
        name = archive.group(1)
        return name[3:-2] if name.startswith("libzorvik_") else name
    if "/CMakeFiles/zorvik.dir/" in path:
        return "executable's own objects (backend, main)"
    if "/CMakeFiles/" in path:
        return path.split("/CMakeFiles/")[1].split(".dir/")[0]
    return os.path.basename(path)


def contributions(map_path):
    totals = defaultdict(int)
    in_map = False
    pending = None
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Linker script and memory map"):
                in_map = True
                continue
            if not in_map:
                continue
            name_only = NAME_ONLY.match(line)
            if name_only:
                pending = name_only.group(1)
                continue
            entry = ENTRY.match(line)
            if entry and (entry.group(1) or pending):
                section = entry.group(1) or pending
                size = int(entry.group(3), 16)
                if size and not section.startswith((".debug", ".bss")) and int(entry.group(2), 16):
                    totals[owner(entry.group(4).strip())] += size
            pending = None
    return totals


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--top")]
    top = 12
    for a in sys.argv[1:]:
        if a.startswith("--top="):
            top = int(a.split("=", 1)[1])
    if not args:
        print("usage: exe_size.py ZORVIK_EXE [LINK_MAP] [--top=N]", file=sys.stderr)
        return 2
    if not os.path.isfile(args[0]):
        print(f"{args[0]}: not built", file=sys.stderr)
        return 77
    print(f"{os.path.basename(args[0])}: {os.path.getsize(args[0])} bytes")
    if len(args) > 1 and os.path.isfile(args[1]):
        totals = contributions(args[1])
        print(f"placed input sections: {sum(totals.values())} bytes; largest sources:")
        for name, size in sorted(totals.items(), key=lambda kv: -kv[1])[:top]:
            print(f"  {size:>9}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
