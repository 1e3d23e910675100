#!/usr/bin/env python3
"""Makes a random mesh shading and packs it the way mesh data is read: flags,
coordinates and colour values most significant bit first in one continuous
bit stream, each value quantised over its Decode range. Prints the dictionary
entries and, one line each, the triangles or patches a renderer must hand on
(after edge sharing), decoded from the packed values.

usage: mesh_encoder.py < cases
with one case a line: TYPE COORD_BITS COMP_BITS FLAG_BITS NVALUES SEED

Output lines, for each case:
  CASE
  DATA <hex>
  DECODE numbers...
  VERTICESPERROW n          (type 5)
  SHAPE x y x y ... | c c ...   (points in data order, then the values)
"""
import random
import sys

X_RANGE = (0.0, 600.0)
Y_RANGE = (0.0, 800.0)
VALUE_RANGE = (0.0, 1.0)


class BitPacker:
    def __init__(self):
        self.value = 0
        self.bits = 0

    def put(self, raw, bits):
        assert 0 <= raw < (1 << bits) or bits == 0
        self.value = (self.value << bits) | raw
        self.bits += bits

    def hex(self):
        pad = (-self.bits) % 8
        value = self.value << pad
        return format(value, "0%dX" % ((self.bits + pad) // 4)) if self.bits else ""


def quantise(v, lo, hi, bits):
    top = (1 << bits) - 1
    raw = int(round((v - lo) / (hi - lo) * top))
    return max(0, min(top, raw))


def decoded(raw, lo, hi, bits):
    return lo + raw * ((hi - lo) / ((1 << bits) - 1))


def take_point(rng, packer, coord_bits):
    out = []
    for lo, hi in (X_RANGE, Y_RANGE):
        raw = quantise(rng.uniform(lo, hi), lo, hi, coord_bits)
        packer.put(raw, coord_bits)
        out.append(decoded(raw, lo, hi, coord_bits))
    return out


def take_values(rng, packer, comp_bits, nvalues):
    out = []
    lo, hi = VALUE_RANGE
    for _ in range(nvalues):
        raw = quantise(rng.uniform(lo, hi), lo, hi, comp_bits)
        packer.put(raw, comp_bits)
        out.append(decoded(raw, lo, hi, comp_bits))
    return out


def shape_line(points, values):
    flat = [c for p in points for c in p]
    return "SHAPE " + " ".join(repr(v) for v in flat) + " | " + " ".join(repr(v) for c in values for v in c)


def free_form(rng, packer, cb, vb, fb, n, out):
    # A first triangle, then strips and fans (flags 1 and 2) and new
    # triangles (three vertices of flag 0).
    flags = [0, 0, 0]
    for _ in range(12):
        flags += rng.choice([[1], [2], [1], [2], [0, 0, 0]])
    slots = []
    for flag in flags:
        packer.put(flag, fb)
        vertex = (take_point(rng, packer, cb), take_values(rng, packer, vb, n))
        if flag == 0:
            if len(slots) == 3:
                slots = []
            slots.append(vertex)
        elif flag == 1:
            slots = [slots[1], slots[2], vertex]
        else:
            slots = [slots[0], slots[2], vertex]
        if len(slots) == 3:
            out.append(shape_line([v[0] for v in slots], [v[1] for v in slots]))


def lattice(rng, packer, cb, vb, n, out, per_row, rows):
    grid = []
    for r in range(rows):
        row = []
        for c in range(per_row):
            row.append((take_point(rng, packer, cb), take_values(rng, packer, vb, n)))
        grid.append(row)
    for r in range(1, rows):
        for c in range(per_row):
            new = grid[r][c]
            if c >= 1:
                tri = [grid[r][c - 1], grid[r - 1][c], new]
                out.append(shape_line([v[0] for v in tri], [v[1] for v in tri]))
            if c + 1 < per_row:
                tri = [grid[r - 1][c], grid[r - 1][c + 1], new]
                out.append(shape_line([v[0] for v in tri], [v[1] for v in tri]))


SHARED_POINTS = {1: (3, 4, 5, 6), 2: (6, 7, 8, 9), 3: (9, 10, 11, 0)}
SHARED_COLOURS = {1: (1, 2), 2: (2, 3), 3: (3, 0)}


def patches(rng, packer, cb, vb, fb, n, out, npoints):
    previous = None
    for k in range(6):
        flag = 0 if k == 0 else rng.choice([0, 1, 2, 3])
        packer.put(flag, fb)
        if flag == 0:
            points = [take_point(rng, packer, cb) for _ in range(npoints)]
            colours = [take_values(rng, packer, vb, n) for _ in range(4)]
        else:
            points = [previous[0][i] for i in SHARED_POINTS[flag]]
            points += [take_point(rng, packer, cb) for _ in range(npoints - 4)]
            colours = [previous[1][i] for i in SHARED_COLOURS[flag]]
            colours += [take_values(rng, packer, vb, n) for _ in range(2)]
        out.append(shape_line(points, colours))
        previous = (points, colours)


def encode(kind, cb, vb, fb, n, seed):
    rng = random.Random(seed)
    packer = BitPacker()
    shapes = []
    extra = []
    if kind == 4:
        free_form(rng, packer, cb, vb, fb, n, shapes)
    elif kind == 5:
        per_row = 4
        lattice(rng, packer, cb, vb, n, shapes, per_row, 4)
        extra.append("VERTICESPERROW %d" % per_row)
    else:
        patches(rng, packer, cb, vb, fb, n, shapes, 12 if kind == 6 else 16)
    print("CASE")
    print("DATA " + packer.hex())
    decode = list(X_RANGE) + list(Y_RANGE) + list(VALUE_RANGE) * n
    print("DECODE " + " ".join(repr(v) for v in decode))
    for line in extra + shapes:
        print(line)


def main():
    for line in sys.stdin:
        if line.strip():
            encode(*(int(a) for a in line.split()))


if __name__ == "__main__":
    main()
