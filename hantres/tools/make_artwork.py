#!/usr/bin/env python3
"""Renders icon 128 (emblem) and bitmap 132 (logo) from the shapes below.

The emblem is a filled blue quadrilateral overlapped by an outlined one; the
logo puts the emblem beside the word ORVEX in block letters. Everything is
computed here, so the files come out byte for byte the same on every run.
Usage: make_artwork.py OUTDIR  ->  hantres.ico, logo.bmp
"""
import os
import struct
import sys

BLUE = (0x1E, 0x5A, 0xC8)
OUTLINE = (0x10, 0x20, 0x40)
WHITE = (0xFF, 0xFF, 0xFF)

# Shapes on a unit square, (x, y) with y downwards.
FILLED = [(0.08, 0.30), (0.62, 0.12), (0.74, 0.70), (0.20, 0.88)]
OUTER = [(0.36, 0.06), (0.94, 0.22), (0.82, 0.94), (0.28, 0.78)]
OUTLINE_WIDTH = 0.09


def inside(poly, x, y):
    """Even-odd test of a point against a polygon."""
    hit = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            if x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
    return hit


def shrink(poly, d):
    """Moves every corner towards the centre by d (good enough for these convex shapes)."""
    cx = sum(p[0] for p in poly) / len(poly)
    cy = sum(p[1] for p in poly) / len(poly)
    out = []
    for x, y in poly:
        vx, vy = cx - x, cy - y
        length = (vx * vx + vy * vy) ** 0.5
        out.append((x + vx / length * d * 1.4, y + vy / length * d * 1.4))
    return out


INNER = shrink(OUTER, OUTLINE_WIDTH)


def emblem_sample(x, y):
    """Colour at a point of the unit square, or None where it is transparent."""
    if inside(OUTER, x, y) and not inside(INNER, x, y):
        return OUTLINE
    if inside(FILLED, x, y):
        return BLUE
    return None


def render_emblem(size, grid=4):
    """RGBA rows (top first), antialiased by grid x grid samples per pixel."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(grid):
                for sx in range(grid):
                    c = emblem_sample((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    if c:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits * 2 >= grid * grid:
                row.append(tuple(a // hits for a in acc))
            else:
                row.append(None)
        rows.append(row)
    return rows


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    pal = list(VGA16)
    levels = [0, 51, 102, 153, 204, 255]
    for r in levels:
        for g in levels:
            for b in levels:
                pal.append((r, g, b))
    while len(pal) < 256:
        v = (len(pal) - 232) * 10 + 8
        pal.append((v, v, v))
    return pal[:256]


def nearest(pal, c):
    best = 0
    bestd = None
    for i, p in enumerate(pal):
        d = sum((p[k] - c[k]) ** 2 for k in range(3))
        if bestd is None or d < bestd:
            best, bestd = i, d
    return best


def pad4(b):
    return b + b"\0" * ((-len(b)) % 4)


def icon_image(rows, bpp):
    size = len(rows)
    pal = VGA16 if bpp == 4 else palette256() if bpp == 8 else []
    xor = b""
    mask = b""
    for row in reversed(rows):  # DIBs are stored bottom-up
        if bpp == 24:
            line = b"".join(bytes((c[2], c[1], c[0])) if c else b"\0\0\0" for c in row)
        else:
            idx = [nearest(pal, c) if c else 0 for c in row]
            if bpp == 8:
                line = bytes(idx)
            else:
                line = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, size, 2))
        xor += pad4(line)
        bits = 0
        mline = bytearray()
        for i, c in enumerate(row):
            bits = (bits << 1) | (0 if c else 1)
            if i % 8 == 7:
                mline.append(bits)
                bits = 0
        mask += pad4(bytes(mline))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, len(xor) + len(mask), 0, 0, 0, 0)
    palbytes = b"".join(bytes((p[2], p[1], p[0], 0)) for p in pal)
    return header + palbytes + xor + mask


def write_icon(path):
    images = []
    for size in (48, 32, 16):
        rows = render_emblem(size)
        for bpp in (4, 8, 24):
            images.append((size, bpp, icon_image(rows, bpp)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16 if bpp == 4 else 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b"".join(d for _, _, d in images)
    with open(path, "wb") as f:
        f.write(out)


# 5 x 7 block letters of the logo's word.
LETTERS = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "X": ["10001", "01010", "00100", "00100", "00100", "01010", "10001"],
}


def write_logo(path, width=274, height=80):
    pixels = [[WHITE] * width for _ in range(height)]
    emblem = render_emblem(64)
    for y in range(64):
        for x in range(64):
            if emblem[y][x]:
                pixels[8 + y][10 + x] = emblem[y][x]
    cell = 6
    x0 = 90
    for ch in "ORVEX":
        glyph = LETTERS[ch]
        for gy, line in enumerate(glyph):
            for gx, bit in enumerate(line):
                if bit == "1":
                    for y in range(cell):
                        for x in range(cell):
                            pixels[19 + gy * cell + y][x0 + gx * cell + x] = BLUE
        x0 += 6 * cell
    body = b""
    for row in reversed(pixels):
        body += pad4(b"".join(bytes((c[2], c[1], c[0])) for c in row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(head + info + body)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    write_icon(os.path.join(outdir, "hantres.ico"))
    write_logo(os.path.join(outdir, "logo.bmp"))


if __name__ == "__main__":
    main()
