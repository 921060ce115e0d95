#!/usr/bin/env python3
"""Prints the Windows executable's size and what fills it, from the linker's map.

usage: exe_size.py ZORVIK_EXE [LINK_MAP] [--top=N] [--budget=BYTES]

Each input section the map places in the image is counted against its source: the toolchain's
archives (libstdc++, libgcc, winpthread, the C runtime) by archive, our own libraries by name. Code
that link-time optimisation generated has no library left; it is counted by the scope its symbol
names (zorvik::unicode, nlohmann, std, ...), and the largest symbols are listed one by one.
With --budget, an executable larger than BYTES fails (exit status 1).
"""
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

ENTRY = re.compile(r"^ (\.[\w.$]+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\.[\w.$]+)\s*$")
ARCHIVE = re.compile(r"(?:^|/)(lib[\w+-]+\.a)\(")
OPTIMISED = "own code and data (link-time optimised)"


def owner(path):
    archive = ARCHIVE.search(path)
    if archive:
        name = archive.group(1)
        return name[3:-2] if name.startswith("libzorvik_") else name
    if ".ltrans" in path:
        return OPTIMISED
    if "/CMakeFiles/zorvik.dir/" in path:
        return "executable's own objects (backend, main)"
    if "/CMakeFiles/" in path:
        return path.split("/CMakeFiles/")[1].split(".dir/")[0]
    return os.path.basename(path)


def placed_sections(map_path):
    """(section name, size, owner) of every input section with bytes in the image."""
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
                    yield section, size, owner(entry.group(4).strip())
            pending = None


def symbol_of(section):
    """The symbol a per-symbol section holds (.text$sym, .rdata$sym, .text.unlikely.sym), if any."""
    if "$" in section:
        return section.split("$", 1)[1]
    match = re.match(r"\.\w+\.(?:unlikely|startup|hot)\.(.+)", section)
    return match.group(1) if match else None


def demangle(symbols):
    tool = shutil.which("c++filt")
    if not tool or not symbols:
        return dict(zip(symbols, symbols))
    out = subprocess.run([tool], input="\n".join(symbols), capture_output=True, text=True).stdout
    return dict(zip(symbols, out.split("\n")))


def without_brackets(text, open_char, close_char):
    out, depth = [], 0
    for c in text:
        if c == open_char:
            depth += 1
        elif c == close_char and depth:
            depth -= 1
        elif not depth:
            out.append(c)
    return "".join(out)


def scope(readable):
    """zorvik::Url::parse(...) -> zorvik::Url; std::vector<...>::insert -> std."""
    name = re.sub(r"^(typeinfo name for|typeinfo for|vtable for|guard variable for) ", "", readable)
    name = re.sub(r" \[clone [^]]*\]|\[abi:cxx11\]|\(anonymous namespace\)::", "", name)
    words = without_brackets(without_brackets(name, "<", ">"), "(", ")").split()
    words = [w for w in words if w not in ("const", "volatile", "&", "&&", "noexcept")]
    parts = [p for p in (words[-1] if words else "").split("::") if p]
    if not parts:
        return readable
    if parts[0] == "zorvik" and len(parts) > 1:
        return "::".join(parts[:2])
    return parts[0].split(".")[0]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    top = int(options.get("top", 12))
    budget = int(options["budget"]) if "budget" in options else None
    if not args:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    if not os.path.isfile(args[0]):
        print(f"{args[0]}: not built", file=sys.stderr)
        return 77
    size = os.path.getsize(args[0])
    print(f"{os.path.basename(args[0])}: {size} bytes"
          + (f" (budget {budget} bytes)" if budget is not None else ""))
    if len(args) > 1 and os.path.isfile(args[1]):
        sections = list(placed_sections(args[1]))
        by_owner = defaultdict(int)
        for _, bytes_, source in sections:
            by_owner[source] += bytes_
        print(f"placed input sections: {sum(by_owner.values())} bytes; largest sources:")
        for name, bytes_ in sorted(by_owner.items(), key=lambda kv: -kv[1])[:top]:
            print(f"  {bytes_:>9}  {name}")

        optimised = [(symbol_of(s), b) for s, b, source in sections if source == OPTIMISED]
        if optimised:
            names = demangle(sorted({s for s, _ in optimised if s}))
            by_scope, by_symbol = defaultdict(int), defaultdict(int)
            for symbol, bytes_ in optimised:
                readable = names.get(symbol, symbol) if symbol else "(unnamed sections)"
                by_scope[scope(readable) if symbol else readable] += bytes_
                by_symbol[readable] += bytes_
            print("link-time optimised code and data by scope:")
            for name, bytes_ in sorted(by_scope.items(), key=lambda kv: -kv[1])[:top]:
                print(f"  {bytes_:>9}  {name}")
            print("largest symbols (code with its unwind data):")
            for name, bytes_ in sorted(by_symbol.items(), key=lambda kv: -kv[1])[:top]:
                print(f"  {bytes_:>9}  {name[:110]}")
    if budget is not None and size > budget:
        print(f"{size} bytes is over the budget of {budget} bytes", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
