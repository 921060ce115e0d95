#!/usr/bin/env python3
"""Generates src/common/url/internal/unicode_tables.cpp from Unicode's data files.

Sources (Debian 12 packages): unicode-data (UCD 15.0, /usr/share/unicode) and the UTS #46 mapping
table as python3-pip ships it (pip/_vendor/idna/uts46data.py, 15.0.0).
usage: generate_unicode_tables.py [UCD_DIR] [UTS46DATA_PARENT_DIR] > src/common/url/internal/unicode_tables.cpp
"""
import os
import sys

ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
vendor = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3/dist-packages/pip/_vendor"
sys.path.insert(0, vendor)
from idna import uts46data  # noqa: E402

assert uts46data.__version__ == "15.0.0", uts46data.__version__


def ranges_from_file(path, field_map, default):
    """Reads 'A..B ; value' lines into a list of (start, value) covering all code points."""
    values = {}
    spans = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, val = [x.strip() for x in line.split(";")[:2]]
            lo, _, hi = cps.partition("..")
            spans.append((int(lo, 16), int(hi or lo, 16), field_map(val)))
    return merge(spans, default)


def merge(spans, default):
    spans.sort()
    out = []
    pos = 0
    for lo, hi, val in spans:
        if lo > pos:
            out.append((pos, default))
        out.append((lo, val))
        pos = hi + 1
    if pos <= 0x10FFFF:
        out.append((pos, default))
    merged = []
    for start, val in out:
        if merged and merged[-1][1] == val:
            continue
        merged.append((start, val))
    return merged


BIDI = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "B", "S", "WS", "ON",
        "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"]
JOINING = ["U", "C", "D", "L", "R", "T"]

# DerivedBidiClass.txt lists every code point, including the defaults of unassigned ones.
bidi = ranges_from_file(os.path.join(ucd, "extracted/DerivedBidiClass.txt"),
                        lambda v: BIDI.index(v), BIDI.index("L"))
joining = ranges_from_file(os.path.join(ucd, "extracted/DerivedJoiningType.txt"),
                           lambda v: JOINING.index(v), 0)
ccc = ranges_from_file(os.path.join(ucd, "extracted/DerivedCombiningClass.txt"), int, 0)

marks = []
decompositions = []
with open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8") as f:
    rows = [line.rstrip("\n").split(";") for line in f]
i = 0
while i < len(rows):
    row = rows[i]
    cp = int(row[0], 16)
    last = cp
    if row[1].endswith(", First>"):
        last = int(rows[i + 1][0], 16)
        i += 1
    if row[2] in ("Mn", "Mc", "Me"):
        marks.append((cp, last, 1))
    if row[5] and not row[5].startswith("<"):
        parts = [int(x, 16) for x in row[5].split()]
        assert cp == last and len(parts) in (1, 2)
        decompositions.append((cp, parts[0], parts[1] if len(parts) == 2 else 0))
    i += 1
marks = merge(marks, 0)

exclusions = set()
with open(os.path.join(ucd, "DerivedNormalizationProps.txt"), encoding="utf-8") as f:
    for line in f:
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [x.strip() for x in line.split(";")]
        if fields[1] != "Full_Composition_Exclusion":
            continue
        lo, _, hi = fields[0].partition("..")
        exclusions.update(range(int(lo, 16), int(hi or lo, 16) + 1))
compositions = sorted((a, b, cp) for cp, a, b in decompositions if b and cp not in exclusions)

raw = []
for k, entry in enumerate(uts46data.uts46data):
    start, status = entry[0], entry[1]
    end = uts46data.uts46data[k + 1][0] if k + 1 < len(uts46data.uts46data) else 0x110000
    mapping = entry[2] if len(entry) > 2 else None
    if status == "3":  # UseSTD3ASCIIRules is false: these are valid or mapped.
        status = "M" if mapping is not None else "V"
    raw.append([start, end, status, mapping])

# Merge neighbours: equal statuses without mappings, and runs of single code points mapped to
# consecutive single code points (A..Z to a..z), which become one "sequential" entry.
merged = []
for start, end, status, mapping in raw:
    if merged:
        prev = merged[-1]
        if status != "M" and prev[2] == status and prev[1] == start:
            prev[1] = end
            continue
        if (status == "M" and prev[2] == "M" and len(mapping) == 1 and len(prev[3]) == 1 and
                prev[1] == start and end - start == 1 and
                ord(prev[3]) + (start - prev[0]) == ord(mapping) and
                (prev[4] or prev[1] - prev[0] == 1)):
            prev[1] = end
            prev[4] = True
            continue
    merged.append([start, end, status, mapping, False])

idna = []
pool = []
pool_index = {}
for start, end, status, mapping, sequential in merged:
    offset = length = 0
    if status == "M":
        key = tuple(ord(c) for c in mapping)
        if key not in pool_index:
            pool_index[key] = len(pool)
            pool.extend(key)
        offset, length = pool_index[key], len(key)
    assert length < 256 and offset < 65536
    idna.append((start, status, length, offset, int(sequential)))


def emit_rows(items, per_line):
    lines = []
    for k in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[k:k + per_line]))
    return "\n".join(lines)


out = []
out.append("// Generated by scripts/generate_unicode_tables.py from Unicode 15.0 data. Do not edit.")
out.append('#include "common/url/internal/unicode_tables.h"\n')
out.append("// clang-format off")
out.append("namespace zorvik::unicode {")
out.append("namespace {\n")
for letter, name in (("V", "kValid"), ("M", "kMapped"), ("D", "kDeviation"), ("I", "kIgnored"),
                     ("X", "kDisallowed")):
    out.append(f"constexpr IdnaStatus {letter} = IdnaStatus::{name};")
out.append("constexpr IdnaEntry kIdna[] = {")
out.append(emit_rows([f"{{0x{s:X},{st},{q},{ln},{off}}}," for s, st, ln, off, q in idna], 8))
out.append("};")
out.append("constexpr char32_t kPool[] = {")
out.append(emit_rows([f"0x{c:X}," for c in pool], 16))
out.append("};")
for name, table in (("kBidi", bidi), ("kJoining", joining), ("kCcc", ccc), ("kMarks", marks)):
    out.append(f"constexpr PropertyRange {name}[] = {{")
    out.append(emit_rows([f"{{0x{s:X},{v}}}," for s, v in table], 12))
    out.append("};")
out.append("constexpr Decomposition kDecomp[] = {")
out.append(emit_rows([f"{{0x{a:X},0x{b:X},0x{c:X}}}," for a, b, c in decompositions], 6))
out.append("};")
out.append("constexpr Composition kComp[] = {")
out.append(emit_rows([f"{{0x{a:X},0x{b:X},0x{c:X}}}," for a, b, c in compositions], 6))
out.append("};\n")
out.append("}  // namespace\n")
for name, src in (("kIdnaTable", "kIdna"), ("kIdnaMappingPool", "kPool"), ("kBidiClasses", "kBidi"),
                  ("kJoiningTypes", "kJoining"), ("kCombiningClasses", "kCcc"),
                  ("kCombiningMarks", "kMarks"), ("kDecompositions", "kDecomp"),
                  ("kCompositions", "kComp")):
    typ = {"kIdna": "IdnaEntry", "kPool": "char32_t", "kDecomp": "Decomposition",
           "kComp": "Composition"}.get(src, "PropertyRange")
    out.append(f"const std::span<const {typ}> {name}({src});")
out.append("\n}  // namespace zorvik::unicode")
out.append("// clang-format on")
print("\n".join(out))
