#!/usr/bin/env python3
"""Writes the world view's reference pictures into tests/fixtures/world_view/.

The scene of tools/world_fixtures/world_view_world.h, painted from its own
description: flat ground (z = 0) of one colour, three boxes and a robot (a
taller box) standing on it, each one flat colour; a directional light L with
a colour, an ambient level and gamma 1; a pinhole camera at EYE looking at
TARGET with z up and a vertical field of view FOV over a WIDTH x HEIGHT view.

A pixel shows what the ray through its centre meets first. Its colour is
albedo x light colour x (ambient + diffuse x lit), diffuse = max(0, n . -L)
for the face's normal n, lit 0 when a ray from the point toward the light
meets a box, else 1. "world_view_unshadowed.png" has lit 1 everywhere and
"world_view_shadowed_passives.png" the shadows of the three boxes only: the
shadow map fitted to the whole world takes the passive objects alone, and
the near map, which takes actives, stays short of the scene at this camera,
so the robot casts none.

Pixels within BAND pixels of a change of surface or of shadow have alpha 0
and are not compared: rasterisers, antialiasing and a shadow map's texels
may move an edge by a pixel or two either way. Every other pixel is opaque.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 400, 300
EYE = (0.0, -1600.0, 2200.0)
TARGET = (0.0, 0.0, 0.0)
FOV = 60.0
LIGHT = (-1.0, -1.0, -1.0)
LIGHT_COLOUR = (1.0, 0.957, 0.839)
AMBIENT = 0.6
GROUND = (160, 180, 120)
BAND = 2
# (centre x, centre y, half side, height, colour)
BOXES = [
    (-550.0, 150.0, 120.0, 240.0, (200, 60, 50)),
    (0.0, -250.0, 120.0, 240.0, (60, 170, 70)),
    (550.0, 150.0, 120.0, 240.0, (60, 90, 200)),
    (0.0, 450.0, 60.0, 360.0, (220, 200, 60)),  # the robot
]
GROUND_RADIUS = 4096.0


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    length = math.sqrt(dot(a, a))
    return (a[0] / length, a[1] / length, a[2] / length)


def box_hit(origin, direction, box):
    """The nearest t > 0 where the ray enters the box, and the face's normal."""
    x, y, half, height, _ = box
    low = (x - half, y - half, 0.0)
    high = (x + half, y + half, height)
    near, far, normal = -math.inf, math.inf, None
    for axis in range(3):
        if abs(direction[axis]) < 1e-12:
            if origin[axis] < low[axis] or origin[axis] > high[axis]:
                return None
            continue
        t1 = (low[axis] - origin[axis]) / direction[axis]
        t2 = (high[axis] - origin[axis]) / direction[axis]
        sign = -1.0
        if t1 > t2:
            t1, t2, sign = t2, t1, 1.0
        if t1 > near:
            near = t1
            normal = tuple(sign if i == axis else 0.0 for i in range(3))
        far = min(far, t2)
    if near > far or near <= 1e-3:
        return None
    return near, normal


ROBOT = len(BOXES) - 1


def first_box(origin, direction, casters=None):
    best = None
    for index, box in enumerate(BOXES):
        if casters is not None and index not in casters:
            continue
        hit = box_hit(origin, direction, box)
        if hit and (best is None or hit[0] < best[0]):
            best = (hit[0], hit[1], index)
    return best


def in_shadow(point, normal, to_light, casters):
    start = tuple(point[i] + normal[i] * 0.5 for i in range(3))
    return first_box(start, to_light, casters) is not None


def shade(colour, normal, lit, light):
    diffuse = max(0.0, -dot(normal, light))
    factor = AMBIENT + diffuse * (1.0 if lit else 0.0)
    return tuple(max(0, min(255, round(colour[i] * LIGHT_COLOUR[i] * factor))) for i in range(3))


def camera_rays():
    forward = unit(sub(TARGET, EYE))
    right = unit(cross(forward, (0.0, 0.0, 1.0)))
    up = cross(right, forward)
    tan_half = math.tan(math.radians(FOV) / 2.0)
    aspect = WIDTH / HEIGHT
    for row in range(HEIGHT):
        # Rows of the picture from the top.
        ny = (1.0 - (row + 0.5) / HEIGHT * 2.0) * tan_half
        for column in range(WIDTH):
            nx = ((column + 0.5) / WIDTH * 2.0 - 1.0) * tan_half * aspect
            yield row, column, unit(tuple(forward[i] + right[i] * nx + up[i] * ny for i in range(3)))


def trace(direction, light, casters):
    """(surface key, colour) of what the ray from the eye meets."""
    to_light = tuple(-c for c in light)
    box = first_box(EYE, direction)
    if box is not None:
        t, normal, index = box
        point = tuple(EYE[i] + direction[i] * t for i in range(3))
        lit = not (casters and in_shadow(point, normal, to_light, casters))
        return (index, normal, lit), shade(BOXES[index][4], normal, lit, light)
    if direction[2] >= 0.0:
        raise SystemExit("a ray misses the ground: move the camera")
    t = -EYE[2] / direction[2]
    point = tuple(EYE[i] + direction[i] * t for i in range(3))
    if abs(point[0]) > GROUND_RADIUS or abs(point[1]) > GROUND_RADIUS:
        raise SystemExit("a ray leaves the terrain: move the camera")
    normal = (0.0, 0.0, 1.0)
    lit = not (casters and in_shadow(point, normal, to_light, casters))
    return ("ground", lit), shade(GROUND, normal, lit, light)


def picture(casters):
    light = unit(LIGHT)
    keys = [[None] * WIDTH for _ in range(HEIGHT)]
    colours = [[None] * WIDTH for _ in range(HEIGHT)]
    for row, column, direction in camera_rays():
        keys[row][column], colours[row][column] = trace(direction, light, casters)
    rows = b""
    for row in range(HEIGHT):
        line = bytearray(b"\0")
        for column in range(WIDTH):
            edge = any(
                keys[r][c] != keys[row][column]
                for r in range(max(0, row - BAND), min(HEIGHT, row + BAND + 1))
                for c in range(max(0, column - BAND), min(WIDTH, column + BAND + 1))
            )
            line += bytes(colours[row][column]) + bytes([0 if edge else 255])
        rows += bytes(line)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main(folder):
    everything = set(range(len(BOXES)))
    write_png(folder + "/world_view_unshadowed.png", picture(set()))
    write_png(folder + "/world_view_shadowed_passives.png", picture(everything - {ROBOT}))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/world_view")
