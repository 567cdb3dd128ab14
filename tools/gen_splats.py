#!/usr/bin/env python3
"""Writes assets/textures/splats.png: a 4 x 4 atlas of paint splat shapes (256 x 256 pixels).

Each cell is one white splat on transparent black: a round body with a wavy rim, a few lobes and
droplets around it, anti-aliased. The paint shaders read coverage from alpha times brightness.
The shapes come from a fixed seed, so running this again gives the same file.
"""
import math
import os
import random
import struct
import zlib

CELLS, CELL = 4, 64
SIDE = CELLS * CELL


def splat(rng):
    """One splat as a coverage function over the cell, in cell units (-1..1)."""
    body = rng.uniform(0.42, 0.55)
    waves = [(rng.randint(3, 9), rng.uniform(0.03, 0.09), rng.uniform(0, 2 * math.pi)) for _ in range(3)]
    lobes = []
    for _ in range(rng.randint(2, 5)):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(0.35, 0.6)
        lobes.append((math.cos(a) * d, math.sin(a) * d, rng.uniform(0.1, 0.2)))
    drops = []
    for _ in range(rng.randint(3, 7)):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(0.7, 0.9)
        drops.append((math.cos(a) * d, math.sin(a) * d, rng.uniform(0.03, 0.07)))

    def distance(x, y):
        """Signed distance (negative inside), in cell units, of the nearest part."""
        r = math.hypot(x, y)
        a = math.atan2(y, x)
        rim = body + sum(amp * math.sin(n * a + ph) for n, amp, ph in waves)
        d = r - rim
        for cx, cy, cr in lobes + drops:
            d = min(d, math.hypot(x - cx, y - cy) - cr)
        return d

    return distance


def main():
    rng = random.Random(20261230)
    pixels = bytearray(SIDE * SIDE * 4)
    aa = 1.5 / CELL  # one and a half pixels of soft edge
    for cell in range(CELLS * CELLS):
        dist = splat(rng)
        col, row = cell % CELLS, cell // CELLS
        for py in range(CELL):
            for px in range(CELL):
                x = (px + 0.5) / CELL * 2 - 1
                y = (py + 0.5) / CELL * 2 - 1
                cover = min(1.0, max(0.0, 0.5 - dist(x, y) / aa))
                # Row 0 of the atlas lies at v = 0, the bottom of the picture.
                gy = SIDE - 1 - (row * CELL + py)
                gx = col * CELL + px
                i = (gy * SIDE + gx) * 4
                pixels[i:i + 4] = bytes((255, 255, 255, round(cover * 255)))
    rows = b"".join(b"\0" + bytes(pixels[y * SIDE * 4:(y + 1) * SIDE * 4]) for y in range(SIDE))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "textures", "splats.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
