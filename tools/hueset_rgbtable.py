#!/usr/bin/env python3
"""Generates the sampled CMYK-to-RGB table of the colour-book library.

The library converts CMYK pixels through a grid of 8 x 8 x 8 x 8 cells, each
32 ink levels wide. Every cell holds, per output channel, a base value (the
colour at the cell's corner) and four 4-bit slope codes, one per ink; the
converter adds to the base one ramp increment per ink,
-ceil(code * position / 16), position being the ink's offset inside the cell.
This script fills that grid from a small printing model:

1. Each ink alone is described by its axis: the 8-bit RGB values it gives on
   a 255 white at the nine nodes 0, 32, ..., 224, 255 of its amount. The cyan
   axis follows the cyan column of our preview conversion, with which this
   table shares the cyan cell 7 (7, 164, 224); magenta, yellow and black are
   typical offset solids on coated stock. The first step of each axis is set
   so that the ramps at the paper white come out as the slope words the
   library documents (0xc01c, 0xc1a5, 0xca71).
2. Axis values are turned into optical densities per channel
   (sRGB-decoded reflectance, -log10), interpolated linearly in ink amount
   between nodes, and the densities of the four inks add up (the classic
   additive-density model of overprinting transparent inks).
3. The summed density gives a reflectance, which is sRGB-encoded to 8 bits
   and limited to the paper white of this table (252): the library's white
   is the paper, not the screen's white.
4. A press cannot lay down unlimited ink: beyond a total area coverage of
   250 % the colour fades, with a smoothstep, into the press's rich black
   (9, 7, 8), reached at 330 %.

Bases are the model at each cell's corner, rounded half up. Each slope code
is the least-squares fit of the ramp row to the model along that ink across
the cell, the other inks held at the corner; codes are then lowered where
needed so that base plus the four most negative increments never drops
below 0, which keeps the converter's 8-bit sum exact.

The output is a C++ fragment included by hueset/CmykToRgb.cc. Run

    python3 tools/hueset_rgbtable.py --out hueset/RgbTable.inc

to regenerate it, or --check FILE to verify that FILE is what this script
makes (a test does that, so the committed table cannot drift from here).
"""

import argparse
import math
import sys

PAPER_WHITE = 252
RICH_BLACK = (9, 7, 8)
COVERAGE_START = 2.5   # total ink (1.0 = one solid) where fading to rich black begins
COVERAGE_FULL = 3.3    # ... and where it is complete

NODES = (0, 32, 64, 96, 128, 160, 192, 224, 255)

# Per ink, per channel (R, G, B): 8-bit values of the ink alone on a 255 white.
AXES = {
    "cyan": (
        (255, 227, 201, 171, 141, 106, 65, 7, 2),
        (255, 240, 228, 216, 202, 189, 176, 164, 154),
        (255, 249, 245, 242, 237, 233, 228, 224, 220),
    ),
    "magenta": (
        (255, 249, 247, 245, 242, 239, 236, 234, 232),
        (255, 231, 203, 170, 134, 96, 58, 24, 6),
        (255, 236, 221, 206, 192, 178, 165, 152, 142),
    ),
    "yellow": (
        (255, 255, 255, 254, 254, 253, 253, 252, 252),
        (255, 249, 247, 245, 243, 242, 240, 239, 238),
        (255, 231, 203, 170, 134, 98, 62, 28, 6),
    ),
    "black": (
        (255, 227, 198, 169, 141, 114, 89, 64, 40),
        (255, 227, 198, 169, 141, 114, 89, 64, 39),
        (255, 227, 198, 169, 141, 114, 89, 64, 41),
    ),
}
INKS = ("cyan", "magenta", "yellow", "black")  # byte order of a CMYK pixel


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def srgb_encode(r):
    return r * 12.92 if r <= 0.0031308 else 1.055 * r ** (1 / 2.4) - 0.055


def density(value8):
    return -math.log10(srgb_decode(value8 / 255.0))


# DENSITY[ink][channel][level]: density of that ink alone at each byte level.
DENSITY = []
for ink in INKS:
    per_channel = []
    for axis in AXES[ink]:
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
    DENSITY.append(per_channel)


def smoothstep(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3 - 2 * x)


def model(c, m, y, k):
    """The three channel values (floats, 0..252) of one CMYK pixel of bytes."""
    inks = (c, m, y, k)
    fade = smoothstep((sum(inks) / 255.0 - COVERAGE_START) / (COVERAGE_FULL - COVERAGE_START))
    out = []
    for ch in range(3):
        d = sum(DENSITY[i][ch][inks[i]] for i in range(4))
        v = min(float(PAPER_WHITE), 255.0 * srgb_encode(10.0 ** -d))
        out.append(v + (RICH_BLACK[ch] - v) * fade)
    return out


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


def build():
    bases, slopes = [], []
    for cell in range(4096):
        corner = [((cell >> (3 * i)) & 7) * 32 for i in range(4)]  # C, M, Y, K
        at_corner = model(*corner)
        base = [round_half_up(v) for v in at_corner]
        codes = [[0] * 4 for _ in range(3)]  # [channel][ink]
        for ink in range(4):
            along = []
            for p in range(32):
                px = list(corner)
                px[ink] += p
                along.append(model(*px))
            for ch in range(3):
                codes[ch][ink] = fit_code(base[ch], [s[ch] for s in along])
        for ch in range(3):
            # Keep base + the four deepest increments at or above 0.
            while base[ch] + sum(RAMP[c][31] for c in codes[ch]) < 0:
                deepest = max(range(4), key=lambda i: codes[ch][i])
                codes[ch][deepest] -= 1
        bases.append(base)
        slopes.append([codes[ch][3] << 12 | codes[ch][2] << 8 | codes[ch][1] << 4 | codes[ch][0]
                       for ch in range(3)])
    return bases, slopes


def render(bases, slopes):
    lines = [
        "// Generated by tools/hueset_rgbtable.py (see there for the model); do not edit.",
        "// Cell index = (K / 32) * 512 + (Y / 32) * 64 + (M / 32) * 8 + (C / 32).",
        "// kCellBase: the red, green and blue value at the cell's corner.",
        "// kCellSlope: per channel, slope codes in bits 12-15 black, 8-11 yellow,",
        "// 4-7 magenta, 0-3 cyan.",
        "",
        "constexpr unsigned char kCellBase[4096][3] = {",
    ]
    for row in range(0, 4096, 8):
        lines.append("  " + " ".join("{%d, %d, %d}," % tuple(b) for b in bases[row:row + 8]))
    lines += ["};", "", "constexpr unsigned short kCellSlope[4096][3] = {"]
    for row in range(0, 4096, 4):
        lines.append("  " + " ".join("{0x%04x, 0x%04x, 0x%04x}," % tuple(s) for s in slopes[row:row + 4]))
    lines += ["};", ""]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--out", help="write the table to this file")
    group.add_argument("--check", help="exit 1 unless this file holds exactly the generated table")
    args = ap.parse_args()
    text = render(*build())
    if args.out:
        with open(args.out, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        return 0
    try:
        with open(args.check, encoding="ascii", newline="") as f:
            current = f.read()
    except OSError as e:
        print("cannot read %s: %s" % (args.check, e), file=sys.stderr)
        return 1
    if current != text:
        print("%s is not what tools/hueset_rgbtable.py generates; regenerate it with --out"
              % args.check, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
