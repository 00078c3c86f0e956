#!/usr/bin/env python3
"""Writes tests/fixtures/render/cube_two_stages.png from its description.

The scene: a 64 x 64 view with a 90-degree vertical field of view looking
down -z; a cube of edge 2 whose near face lies 2 units in front of the eye,
so that the face spans pixels 16 to 47 on both axes. The face's texture
coordinate u runs left to right. Stage one paints it (100, 0, 0); stage two
adds a texture whose first quarter in u is (0, 80, 0) and the rest
(0, 0, 120), scrolled by 0.25 in u: at one second the face shows, from the
left, a quarter of the rest, a quarter of the first quarter and a half of
the rest. Everything else is black.
"""
import struct
import sys
import zlib

SIZE = 64
FACE = (16, 48)
RED = (100, 0, 0)
FIRST = (0, 80, 0)
REST = (0, 0, 120)


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def pixel(x, y):
    if not (FACE[0] <= x < FACE[1] and FACE[0] <= y < FACE[1]):
        return (0, 0, 0)
    u = (x - FACE[0] + 0.5) / (FACE[1] - FACE[0])
    shifted = (u - 0.25) % 1.0
    return add(RED, FIRST if shifted < 0.25 else REST)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(b"\0" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/render/cube_two_stages.png")
