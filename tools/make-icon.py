#!/usr/bin/env python3
"""Draws the program's icon, two linked rings (the two lists Jumelor joins), into a Windows .ico file
of 16, 24, 32, 48 and 256 pixels: 32-bit bitmaps for the small sizes, PNG for the large one.

    python3 tools/make-icon.py app/win32/jumelor.ico
"""
import math
import struct
import sys
import zlib

BLUE = (0x1F, 0x5F, 0xA8)
ORANGE = (0xE8, 0x7A, 0x1D)


def ring_cover(x, y, cx, cy, r, width):
    """Share of the pixel (x, y) that a ring of centre (cx, cy), radius r and line width covers."""
    covered = 0
    samples = 4
    for i in range(samples):
        for j in range(samples):
            px = x + (i + 0.5) / samples
            py = y + (j + 0.5) / samples
            d = math.hypot(px - cx, py - cy)
            if abs(d - r) <= width / 2:
                covered += 1
    return covered / (samples * samples)


def draw(size):
    """Rows of (r, g, b, a), top row first."""
    s = size / 32.0
    rings = [(12.0 * s, 16.0 * s, BLUE), (20.0 * s, 16.0 * s, ORANGE)]
    r = 8.5 * s
    width = max(1.6, 3.2 * s)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            pixel = (0, 0, 0, 0)
            # Linked: the orange ring passes over the blue one at the upper crossing, under it at the lower.
            order = rings if y < size / 2 else list(reversed(rings))
            for cx, cy, colour in order:
                a = ring_cover(x, y, cx, cy, r, width)
                if a > 0:
                    base_a = pixel[3] / 255
                    out_a = a + base_a * (1 - a)
                    mix = [(colour[k] * a + pixel[k] * base_a * (1 - a)) / out_a for k in range(3)]
                    pixel = (round(mix[0]), round(mix[1]), round(mix[2]), round(out_a * 255))
            row.append(pixel)
        rows.append(row)
    return rows


def bmp_entry(size):
    rows = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # the alpha channel says everything
    return header + pixels + mask


def png_entry(size):
    rows = draw(size)
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(path):
    entries = [(s, bmp_entry(s)) for s in (16, 24, 32, 48)] + [(256, png_entry(256))]
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, data in entries)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'app/win32/jumelor.ico')
