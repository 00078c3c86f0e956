#!/usr/bin/env python3
"""Writes tests/fixtures/render/skinned_strip_rest.png and skinned_strip_folded.png.

The strip of the model fixtures: two rows of three vertices, numbered
0 1 2 along y = 0 and 3 4 5 along y = 1, drawn as the triangles 0 1 3,
3 1 4, 1 2 4 and 4 2 5. Bone 0 stays at the origin unturned. Bone 1 stands
at x = 2; in frame 1 it is turned a quarter about z so that a point (1, 0)
of its space lands one unit along -y, that is (ox, oy) -> (2 + oy, -ox).
The outer columns follow one bone each (offsets (0, y) from it), the middle
column half bone 0 at offset (1, y) and half bone 1 at offset (-1, y).

At rest (frame 0) the strip is the rectangle x 0..2, y 0..1. In frame 1:
  0 (0, 0)   1 (0.5 * (1, 0) + 0.5 * (2, 1)) = (1.5, 0.5)   2 (2, 0)
  3 (0, 1)   4 (0.5 * (1, 1) + 0.5 * (3, 1)) = (2, 1)       5 (3, 0)

The view is 64 x 64 pixels, orthographic over x -0.5..3.5 and y -1.5..2.5
(16 pixels a unit). A pixel whose centre lies inside a triangle is white,
one outside black; one within a pixel of the outline of the covered region
is grey (128) and not compared, since rasterisers may round either way.
"""
import struct
import sys
import zlib

SIZE = 64
LEFT, BOTTOM, UNIT = -0.5, -1.5, 16.0
TRIANGLES = [(0, 1, 3), (3, 1, 4), (1, 2, 4), (4, 2, 5)]
POSES = {
    "skinned_strip_rest.png": [(0, 0), (1, 0), (2, 0), (0, 1), (1, 1), (2, 1)],
    "skinned_strip_folded.png": [(0, 0), (1.5, 0.5), (2, 0), (0, 1), (2, 1), (3, 0)],
}


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def inside(p, tri):
    a, b, c = tri
    d1, d2, d3 = cross(a, b, p), cross(b, c, p), cross(c, a, p)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def covered(p, triangles):
    return any(inside(p, tri) for tri in triangles)


def shade(p, triangles):
    # Grey where the covered region's outline passes within a pixel.
    near = {covered((p[0] + dx, p[1] + dy), triangles) for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    if len(near) > 1:
        return 128
    return 255 if near.pop() else 0


def picture(vertices):
    # In pixels, y up from the bottom row.
    pixels = [((x - LEFT) * UNIT, (y - BOTTOM) * UNIT) for x, y in vertices]
    triangles = [tuple(pixels[i] for i in t) for t in TRIANGLES if cross(*(pixels[i] for i in t)) != 0]
    rows = b""
    for row in range(SIZE):
        y = SIZE - 1 - row + 0.5
        rows += b"\0" + bytes(shade((x + 0.5, y), triangles) for x in range(SIZE))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0)  # 8-bit grey
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main(folder):
    for name, vertices in POSES.items():
        write_png(folder + "/" + name, picture(vertices))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/render")
