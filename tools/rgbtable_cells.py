"""Sampled CMYK-to-RGB cell tables from a small printing model.

Both of our table-driven CMYK-to-RGB conversions (the colour-book library's
and q5's preview conversion) read a grid of 8 x 8 x 8 x 8 cells, each 32 ink
levels wide. Every cell holds, per output channel, a base value (the colour
at the cell's corner) and four 4-bit slope codes, one per ink; the converter
adds to the base one ramp increment per ink, -ceil(code * position / 16),
position being the ink's offset inside the cell. This module fills that grid
from a model described by its parameters:

1. Each ink alone is described by its axis: the 8-bit RGB values it gives on
   a 255 white at the nine nodes 0, 32, ..., 224, 255 of its amount.
2. Axis values are turned into optical densities per channel
   (sRGB-decoded reflectance, -log10), interpolated linearly in ink amount
   between nodes, and the densities of the four inks add up (the classic
   additive-density model of overprinting transparent inks).
3. The summed density gives a reflectance, which is sRGB-encoded to 8 bits
   and limited to the table's paper white.
4. A press cannot lay down unlimited ink: beyond a total area coverage of
   250 % the colour fades, with a smoothstep, into the press's rich black,
   reached at 330 %.

Bases are the model at each cell's corner, rounded half up. Each slope code
is the least-squares fit of the ramp row to the model along that ink across
the cell, the other inks held at the corner; codes are then lowered where
needed so that base plus the four most negative increments never drops
below 0, which keeps the converters' 8-bit sums exact.
"""

import math
import sys

NODES = (0, 32, 64, 96, 128, 160, 192, 224, 255)
COVERAGE_START = 2.5   # total ink (1.0 = one solid) where fading to rich black begins
COVERAGE_FULL = 3.3    # ... and where it is complete


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def srgb_encode(r):
    return r * 12.92 if r <= 0.0031308 else 1.055 * r ** (1 / 2.4) - 0.055


def density(value8):
    return -math.log10(srgb_decode(value8 / 255.0))


def smoothstep(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3 - 2 * x)


def ramp(code, position):
    return -((code * position + 15) // 16)


RAMP = [[ramp(code, p) for p in range(32)] for code in range(16)]


def round_half_up(x):
    return int(math.floor(x + 0.5))


def fit_code(base, samples):
    """The slope code whose ramp best follows samples (values at positions 0..31)."""
    best, best_err = 0, None
    for code in range(16):
        row = RAMP[code]
        err = sum((base + row[p] - samples[p]) ** 2 for p in range(32))
        if best_err is None or err < best_err:
            best, best_err = code, err
    return best


class CellModel:
    """axes: per ink (C, M, Y, K), per channel (R, G, B), the nine node values."""

    def __init__(self, axes, paper_white, rich_black):
        self.paper_white = paper_white
        self.rich_black = rich_black
        # density[ink][channel][level]: density of that ink alone at each byte level.
        self.density = []
        for ink_axes in axes:
            per_channel = []
            for axis in ink_axes:
                node_d = [density(v) for v in axis]
                levels = []
                for level in range(256):
                    n = 0
                    while NODES[n + 1] < level:
                        n += 1
                    lo, hi = NODES[n], NODES[n + 1]
                    t = (level - lo) / (hi - lo)
                    levels.append(node_d[n] + (node_d[n + 1] - node_d[n]) * t)
                per_channel.append(levels)
            self.density.append(per_channel)

    def model(self, c, m, y, k):
        """The three channel values (floats, 0..paper white) of one CMYK pixel of bytes."""
        inks = (c, m, y, k)
        fade = smoothstep((sum(inks) / 255.0 - COVERAGE_START) / (COVERAGE_FULL - COVERAGE_START))
        out = []
        for ch in range(3):
            d = sum(self.density[i][ch][inks[i]] for i in range(4))
            v = min(float(self.paper_white), 255.0 * srgb_encode(10.0 ** -d))
            out.append(v + (self.rich_black[ch] - v) * fade)
        return out

    def build(self):
        bases, slopes = [], []
        for cell in range(4096):
            corner = [((cell >> (3 * i)) & 7) * 32 for i in range(4)]  # C, M, Y, K
            base = [round_half_up(v) for v in self.model(*corner)]
            codes = [[0] * 4 for _ in range(3)]  # [channel][ink]
            for ink in range(4):
                along = []
                for p in range(32):
                    px = list(corner)
                    px[ink] += p
                    along.append(self.model(*px))
                for ch in range(3):
                    codes[ch][ink] = fit_code(base[ch], [s[ch] for s in along])
            for ch in range(3):
                keep_above_zero(base[ch], codes[ch])
            bases.append(base)
            slopes.append([slope_word(codes[ch]) for ch in range(3)])
        return bases, slopes


def keep_above_zero(base, codes):
    """Lowers the deepest codes until base plus the four deepest increments is at least 0."""
    while base + sum(RAMP[c][31] for c in codes) < 0:
        deepest = max(range(4), key=lambda i: codes[i])
        codes[deepest] -= 1


def slope_word(codes):
    """codes per ink (C, M, Y, K) -> the 16-bit word: black 12-15, yellow 8-11, magenta 4-7, cyan 0-3."""
    return codes[3] << 12 | codes[2] << 8 | codes[1] << 4 | codes[0]


def slope_code(word, ink):
    return (word >> (4 * ink)) & 15


def cmyk_to_rgb(bases, slopes, c, m, y, k):
    """One pixel through the tables, as the converters compute it."""
    cell = (k >> 5) * 512 + (y >> 5) * 64 + (m >> 5) * 8 + (c >> 5)
    inks = (c, m, y, k)
    return tuple((bases[cell][ch] + sum(RAMP[slope_code(slopes[cell][ch], i)][inks[i] & 31] for i in range(4))) & 255
                 for ch in range(3))


def write_or_check(argv, description, generator, text):
    """The command line of a table script: --out FILE writes, --check FILE compares."""
    import argparse
    ap = argparse.ArgumentParser(description=description)
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--out", help="write the table to this file")
    group.add_argument("--check", help="exit 1 unless this file holds exactly the generated table")
    args = ap.parse_args(argv)
    if args.out:
        with open(args.out, "w", encoding="ascii", newline="\n") as f:
            f.write(text())
        return 0
    try:
        with open(args.check, encoding="ascii", newline="") as f:
            current = f.read()
    except OSError as e:
        print("cannot read %s: %s" % (args.check, e), file=sys.stderr)
        return 1
    if current != text():
        print("%s is not what %s generates; regenerate it with --out" % (args.check, generator), file=sys.stderr)
        return 1
    return 0
