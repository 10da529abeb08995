#!/usr/bin/env python3
"""Draws the programs' icon, src/shell/resources/morvtoorb.ico: two record cards, the old
system's (grey) and Orb's (blue), with an arrow from one to the other, at 16, 24, 32, 48 and
256 pixels (PNG in ICO, as Windows reads it since Vista). Run it only to change the icon."""
import math
import struct
import sys
import zlib

SAMPLES = 4


def inside_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def inside_arrow(x, y):
    # Shaft from the left card to the right one, head pointing right.
    if 0.40 <= x <= 0.62 and abs(y - 0.50) <= 0.045:
        return True
    return 0.58 <= x <= 0.74 and abs(y - 0.50) <= (0.74 - x) * 0.85


def colour(x, y):
    layers = [
        (inside_rounded(x, y, 0.04, 0.04, 0.96, 0.96, 0.16), (0x1F, 0x4E, 0x79, 255)),
        (inside_rounded(x, y, 0.14, 0.24, 0.44, 0.76, 0.06), (0xD9, 0xD9, 0xD9, 255)),
        (inside_rounded(x, y, 0.56, 0.24, 0.86, 0.76, 0.06), (0xFF, 0xFF, 0xFF, 255)),
        (inside_arrow(x, y), (0xF4, 0xB1, 0x00, 255)),
    ]
    result = (0, 0, 0, 0)
    for hit, rgba in layers:
        if hit:
            result = rgba
    return result


def image(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    for i in range(3):
                        acc[i] += c[i] * c[3]
                    acc[3] += c[3]
            alpha = acc[3] / (SAMPLES * SAMPLES)
            rgb = [round(acc[i] / acc[3]) if acc[3] else 0 for i in range(3)]
            row += bytes(rgb + [round(alpha)])
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(sizes):
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "morvtoorb.ico", "wb") as f:
        f.write(ico([16, 24, 32, 48, 256]))
