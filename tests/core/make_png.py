#!/usr/bin/env python3
"""Writes a PNG test image with zlib and struct, independently of the reader under test.

make_png.py OUT WIDTH HEIGHT DEPTH COLORTYPE PALETTE_ENTRIES FILTERS [DAMAGE...]

Palette images: pixel (x, y) has index (3 * x + 5 * y + x * y) % PALETTE_ENTRIES (or % 2^DEPTH with the
damage "outside"), entry i of the palette is (37 * i, 91 * i + 7, 255 - i) mod 256 and, with a tRNS chunk,
its alpha is 255 - 16 * i.  Other colour types get 8-bit samples (x + 3 * y + channel) mod 256.
FILTERS is a string of filter types, one per row in turn (e.g. "01234").
"""
import struct
import sys
import zlib


def index(x, y, entries):
    return (3 * x + 5 * y + x * y) % entries


def chunk(kind, data, bad_crc=False):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    if bad_crc:
        crc ^= 1
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def pack_row(values, depth):
    if depth == 8:
        return bytes(values)
    out = bytearray()
    per_byte = 8 // depth
    for i in range(0, len(values), per_byte):
        byte = 0
        group = values[i:i + per_byte]
        for j, v in enumerate(group):
            byte |= v << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray([kind])
    for i, value in enumerate(row):
        left = row[i - bpp] if i >= bpp else 0
        up = prior[i] if prior is not None else 0
        upper_left = prior[i - bpp] if prior is not None and i >= bpp else 0
        prediction = [0, left, up, (left + up) // 2, paeth(left, up, upper_left)][kind]
        out.append((value - prediction) & 0xFF)
    return bytes(out)


def main():
    out, width, height, depth, color_type, entries, filters = sys.argv[1:8]
    damage = set(sys.argv[8:])
    width, height, depth, color_type, entries = map(int, (width, height, depth, color_type, entries))
    samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    bpp = max(1, depth * samples // 8)
    modulus = 1 << depth if "outside" in damage else min(entries, 1 << depth)

    def packed_row(xs, y):
        if color_type == 3:
            return pack_row([index(x, y, modulus) for x in xs], depth)
        sample_bytes = depth // 8
        return b"".join(((x + 3 * y + c) & 0xFF).to_bytes(sample_bytes, "big") for x in xs for c in range(samples))

    # One sub-image, or the seven passes of an interlaced one; each is filtered on its own.
    interlace = 1 if "interlace" in damage else 0
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = bytearray()
    for sx, sy, dx, dy in passes if interlace else [(0, 0, 1, 1)]:
        xs = list(range(sx, width, dx))
        if not xs:
            continue
        prior = None
        for n, y in enumerate(range(sy, height, dy)):
            row = packed_row(xs, y)
            raw += filter_row(int(filters[n % len(filters)]), row, prior, bpp)
            prior = row
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    if "ihdr_short" in damage:
        ihdr = ihdr[:12]
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    png += chunk(b"tEXt", b"Title\x00made by make_png.py", bad_crc="bad_crc" in damage)
    png += chunk(b"gAMA", struct.pack(">I", 45455))
    if color_type == 3 and "no_plte" not in damage:
        palette = b"".join(bytes(((37 * i) & 0xFF, (91 * i + 7) & 0xFF, (255 - i) & 0xFF)) for i in range(entries))
        png += chunk(b"PLTE", palette)
        if "trns" in damage:
            png += chunk(b"tRNS", bytes((255 - 16 * i) & 0xFF for i in range(entries)))
    png += chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1))
    png += chunk(b"tIME", struct.pack(">HBBBBB", 2026, 12, 26, 18, 30, 5))
    data = zlib.compress(bytes(raw), 9)
    if "idat_tiny" in damage:
        data = data[:3]
    if "split_idat" in damage:
        third = len(data) // 3
        png += chunk(b"IDAT", data[:third]) + chunk(b"IDAT", data[third:2 * third]) + chunk(b"IDAT", data[2 * third:])
    else:
        png += chunk(b"IDAT", data)
    if "huge_length" in damage:
        png += struct.pack(">I", 0x7FFFFFF0) + b"zzZz" + b"abc"
    png += chunk(b"IEND", b"")
    if "truncated" in damage:
        png = png[:len(png) - 30]
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
