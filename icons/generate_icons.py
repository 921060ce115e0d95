#!/usr/bin/python3
"""Draws the program's icon and writes the PNG images and the .ico file, and for the Linux
package every size of the desktop theme with a scalable image (--hicolor).

Deterministic: the same script always writes the same bytes, so the committed files can be
checked against it (--check). --window-icon-cpp decodes the committed 32 x 32 PNG into the
constant RGBA data of the window icon.
Standard library only.
"""
import argparse
import math
import os
import struct
import sys
import zlib

BACKGROUND = (0x11, 0x19, 0x1C)
AMBER = (0xF5, 0xC8, 0x71)
# Order of the images inside icon.ico: 32 first, then the rest ascending.
ICO_SIZES = (32, 16, 24, 48, 64, 256)
PNG_FILES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}
# The desktop theme's sizes (Linux); a scalable image goes beside them.
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SVG_SIZE = 512
STAR_POINTS = 96  # of the star's outline in the scalable image
SUPERSAMPLES = 5  # per axis

# The design in unit coordinates (0..1 across the square).
ARCH_LEFT, ARCH_RIGHT = 0.225, 0.775          # 55 % of the width
ARCH_TOP, ARCH_BOTTOM = 0.235, 0.765          # nearly as tall as wide
ARCH_RADIUS = (ARCH_RIGHT - ARCH_LEFT) / 2    # semicircular top
CORNER_RADIUS = 0.045                         # softened lower corners
STAR_CX, STAR_CY = 0.5, 0.5 + ARCH_RADIUS * 0.12
STAR_HALF_HEIGHT = 1.0 / 6.0                  # a third of the icon's height
STAR_HALF_WIDTH = 0.135
STAR_EXPONENT = 0.62                          # below 1: concave sides


def inside_arch(x, y):
    if x < ARCH_LEFT or x > ARCH_RIGHT or y < ARCH_TOP or y > ARCH_BOTTOM:
        return False
    cx = (ARCH_LEFT + ARCH_RIGHT) / 2
    dome_centre_y = ARCH_TOP + ARCH_RADIUS
    if y < dome_centre_y:
        return (x - cx) ** 2 + (y - dome_centre_y) ** 2 <= ARCH_RADIUS ** 2
    corner_y = ARCH_BOTTOM - CORNER_RADIUS
    if y > corner_y:
        for corner_x in (ARCH_LEFT + CORNER_RADIUS, ARCH_RIGHT - CORNER_RADIUS):
            if (x < corner_x) == (corner_x < cx) and x != corner_x:
                return (x - corner_x) ** 2 + (y - corner_y) ** 2 <= CORNER_RADIUS ** 2
    return True


def inside_star(x, y):
    u = abs(x - STAR_CX) / STAR_HALF_WIDTH
    v = abs(y - STAR_CY) / STAR_HALF_HEIGHT
    if u > 1 or v > 1:
        return False
    return u ** STAR_EXPONENT + v ** STAR_EXPONENT <= 1.0


def draw(size):
    """RGBA rows, top to bottom, every pixel opaque."""
    n = SUPERSAMPLES
    offsets = [(i + 0.5) / n for i in range(n)]
    total = n * n
    rows = []
    for py in range(size):
        row = bytearray()
        row_outside = (py + 1) / size < ARCH_TOP or py / size > ARCH_BOTTOM
        for px in range(size):
            covered = 0
            # No sample of a pixel beside the arch can fall inside it.
            if row_outside or (px + 1) / size < ARCH_LEFT or px / size > ARCH_RIGHT:
                offsets_here = ()
            else:
                offsets_here = offsets
            for oy in offsets_here:
                y = (py + oy) / size
                for ox in offsets:
                    x = (px + ox) / size
                    if inside_arch(x, y) and not inside_star(x, y):
                        covered += 1
            for channel in range(3):
                value = (BACKGROUND[channel] * (total - covered) + AMBER[channel] * covered
                         + total // 2) // total
                row.append(value)
            row.append(255)
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior):
    out = bytearray()
    for i, value in enumerate(row):
        left = row[i - 4] if i >= 4 else 0
        up = prior[i]
        upper_left = prior[i - 4] if i >= 4 else 0
        predictor = (0, left, up, (left + up) // 2, paeth(left, up, upper_left))[kind]
        out.append((value - predictor) & 0xFF)
    return bytes(out)


def encode_png(rows):
    size = len(rows)
    raw = bytearray()
    prior = bytes(len(rows[0]))
    for row in rows:
        # The usual heuristic: the filter whose output has the smallest sum of magnitudes.
        candidates = [filter_row(kind, row, prior) for kind in range(5)]
        costs = [sum(b if b < 128 else 256 - b for b in c) for c in candidates]
        best = costs.index(min(costs))
        raw.append(best)
        raw += candidates[best]
        prior = row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def encode_ico(images):
    """The icon-file container holding PNG images; 256 is written as 0."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, png in images:
        edge = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return directory + b"".join(png for _, png in images)


def decode_png(data):
    """RGBA bytes of an 8-bit, non-interlaced RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError("expected 8-bit RGBA, not interlaced")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    pixels = bytearray()
    prior = bytes(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        row = bytearray(stride)
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = prior[i]
            upper_left = prior[i - 4] if i >= 4 else 0
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, upper_left))[kind]
            row[i] = (line[i] + predictor) & 0xFF
        pixels += row
        prior = bytes(row)
    return width, height, bytes(pixels)


def build_files():
    pngs = {size: encode_png(draw(size)) for size in sorted(set(ICO_SIZES) | {128})}
    files = {name: pngs[size] for name, size in PNG_FILES.items()}
    files["icon.ico"] = encode_ico([(size, pngs[size]) for size in ICO_SIZES])
    return files


def svg_coordinate(value):
    return f"{value * SVG_SIZE:.2f}".rstrip("0").rstrip(".")


def encode_svg():
    """The design as a vector image: the arch with the star cut out by the even-odd rule."""
    c = svg_coordinate
    dome_y = ARCH_TOP + ARCH_RADIUS
    corner = c(CORNER_RADIUS)
    arch = (f"M{c(ARCH_LEFT)} {c(dome_y)}V{c(ARCH_BOTTOM - CORNER_RADIUS)}"
            f"A{corner} {corner} 0 0 0 {c(ARCH_LEFT + CORNER_RADIUS)} {c(ARCH_BOTTOM)}"
            f"H{c(ARCH_RIGHT - CORNER_RADIUS)}"
            f"A{corner} {corner} 0 0 0 {c(ARCH_RIGHT)} {c(ARCH_BOTTOM - CORNER_RADIUS)}"
            f"V{c(dome_y)}A{c(ARCH_RADIUS)} {c(ARCH_RADIUS)} 0 0 0 {c(ARCH_LEFT)} {c(dome_y)}Z")
    # |u|^e + |v|^e = 1, traced through cos and sin raised to 2/e.
    points = []
    for i in range(STAR_POINTS):
        angle = 2 * math.pi * i / STAR_POINTS
        u = math.copysign(abs(math.cos(angle)) ** (2 / STAR_EXPONENT), math.cos(angle))
        v = math.copysign(abs(math.sin(angle)) ** (2 / STAR_EXPONENT), math.sin(angle))
        points.append(f"{c(STAR_CX + u * STAR_HALF_WIDTH)} {c(STAR_CY + v * STAR_HALF_HEIGHT)}")
    star = "M" + "L".join(points) + "Z"
    colour = "#{:02X}{:02X}{:02X}".format
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SVG_SIZE}" height="{SVG_SIZE}" '
            f'viewBox="0 0 {SVG_SIZE} {SVG_SIZE}">\n'
            f'<rect width="{SVG_SIZE}" height="{SVG_SIZE}" fill="{colour(*BACKGROUND)}"/>\n'
            f'<path fill="{colour(*AMBER)}" fill-rule="evenodd" d="{arch}{star}"/>\n'
            "</svg>\n").encode()


def write_hicolor(folder, name):
    """The desktop theme's layout: <size>x<size>/apps/<name>.png and scalable/apps/<name>.svg."""
    files = {os.path.join(f"{size}x{size}", "apps", name + ".png"): encode_png(draw(size))
             for size in HICOLOR_SIZES}
    files[os.path.join("scalable", "apps", name + ".svg")] = encode_svg()
    for relative, data in files.items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if os.path.exists(path) and open(path, "rb").read() == data:
            continue
        with open(path, "wb") as out:
            out.write(data)


def write_window_icon_cpp(png_path, out_path):
    width, height, pixels = decode_png(open(png_path, "rb").read())
    lines = ["// Generated from icons/32x32.png at build time; do not edit.",
             '#include "window/window_icon.h"', "", "namespace zorvik {",
             "namespace {", "", f"constexpr std::uint8_t kPixels[{len(pixels)}] = {{"]
    for at in range(0, len(pixels), 16):
        lines.append("    " + ", ".join(str(b) for b in pixels[at:at + 16]) + ",")
    lines += ["};", "", "}  // namespace", "",
              "WindowIcon default_window_icon() {",
              f"  return WindowIcon{{std::span<const std::uint8_t>(kPixels), {width}u, {height}u}};",
              "}", "", "}  // namespace zorvik", ""]
    text = "\n".join(lines)
    if os.path.exists(out_path) and open(out_path).read() == text:
        return
    with open(out_path, "w") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--check", action="store_true",
                        help="fail when a committed file differs from what the script draws")
    parser.add_argument("--window-icon-cpp", nargs=2, metavar=("PNG", "OUT"),
                        help="write the window icon's constant data decoded from PNG")
    parser.add_argument("--hicolor", nargs=2, metavar=("DIR", "NAME"),
                        help="write every size of the desktop theme, and the scalable image, "
                             "named NAME under DIR")
    parser.add_argument("--dir", default=os.path.dirname(os.path.abspath(__file__)))
    args = parser.parse_args()
    if args.window_icon_cpp:
        write_window_icon_cpp(*args.window_icon_cpp)
        return 0
    if args.hicolor:
        write_hicolor(*args.hicolor)
        return 0
    stale = []
    for name, data in build_files().items():
        path = os.path.join(args.dir, name)
        if args.check:
            current = open(path, "rb").read() if os.path.exists(path) else None
            if current != data:
                stale.append(name)
        else:
            with open(path, "wb") as out:
                out.write(data)
    if stale:
        print("out of date, run icons/generate_icons.py: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
