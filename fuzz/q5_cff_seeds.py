#!/usr/bin/python3
"""Writes the seed corpus of the q5_cff fuzz target: small CFF fonts of our
own glyphs made with fontTools (Debian package python3-fonttools).

  fuzz/q5_cff_seeds.py fuzz/corpus/q5_cff
"""
import io
import os
import sys

from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict, PrivateDict, SubrsIndex
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString

SQUARE = [100, 100, "rmoveto", 400, "hlineto", 400, "vlineto", -400, "hlineto", "endchar"]
CURVES = [500, 50, 300, "rmoveto", 100, 200, 300, 200, 400, 0, "hvcurveto",
          10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, "flex1",
          20, 30, 40, 50, 60, 70, 80, "hflex", -300, "vlineto", "endchar"]
HINTS = [600, 0, 10, 20, 10, 40, 10, "hstemhm", 100, 10, "hintmask", bytes([0xE0]),
         100, 100, "rmoveto", 200, 300, 200, "rlineto", "cntrmask", bytes([0x80]), -200, "hlineto", "endchar"]
ARITH = [500, 3, 4, "add", 0, "put", 0, "get", 7, "mul", 10, 2, "div", 1, 2, 3, 4, "ifelse", "rmoveto",
         "random", 100, "mul", 50, "hlineto", 4, "sqrt", 10, "mul", "vlineto", "endchar"]
SUBRS = [500, -107, "callsubr", -106, "callgsubr", "endchar"]
ACCENT = [600, 50, 180, 65, 194, "endchar"]


def build(name, glyphs, subrs=None, gsubrs=None, nominal=0):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap({})
    fb.setupCFF(name, {"FullName": name}, {g: T2CharString(program=list(p)) for g, p in glyphs.items()},
                {"nominalWidthX": nominal, "defaultWidthX": 250})
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    if subrs:
        top.Private.Subrs = SubrsIndex()
        for p in subrs:
            top.Private.Subrs.append(T2CharString(program=list(p)))
    for p in gsubrs or []:
        cff.GlobalSubrs.append(T2CharString(program=list(p)))
    return fb


def cid_keyed(fb, fd_format):
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    order = top.charset
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = 100
    fds = FDArrayIndex()
    for k in range(2):
        fd = FontDict()
        fd.setCFF2(False)
        fd.Private = PrivateDict()
        fd.Private.nominalWidthX = 100 * k
        fd.Private.defaultWidthX = 0
        fd.Private.Subrs = SubrsIndex()
        fd.Private.Subrs.append(T2CharString(program=[0, 0, "rmoveto", 100, "hlineto", "return"]))
        fds.append(fd)
    top.FDArray = fds
    select = FDSelect(format=fd_format)
    select.gidArray = [i % 2 for i in range(len(order))]
    top.FDSelect = select
    for i, g in enumerate(order):
        top.CharStrings[g].private = fds[i % 2].Private
    del top.Private


def compile_cff(fb):
    stream = io.BytesIO()
    fb.font.recalcBBoxes = False
    fb.font["CFF "].cff.compile(stream, fb.font)
    return stream.getvalue()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    notdef = [0, "endchar"]
    seeds = {
        "square": build("Square", {".notdef": notdef, "A": SQUARE}),
        "curves_flex": build("Curves", {".notdef": notdef, "A": CURVES, "B": SQUARE}),
        "hints": build("Hints", {".notdef": notdef, "A": HINTS}),
        "arithmetic": build("Arith", {".notdef": notdef, "A": ARITH}),
        "subroutines": build("Subrs", {".notdef": notdef, "A": SUBRS},
                             subrs=[[100, 100, "rmoveto", 300, "hlineto", "return"]],
                             gsubrs=[[], [200, "vlineto", -300, "hlineto", "return"]]),
        "accent": build("Accent", {".notdef": notdef, "A": SQUARE, "acute": [0, 0, "rmoveto", 50, 80, "rlineto",
                                                                             "endchar"], "Aacute": ACCENT}),
    }
    seeds["subroutines"].font["CFF "].cff.GlobalSubrs[0] = T2CharString(program=["return"])
    for fmt in (0, 3):
        fb = build("CID" + str(fmt), {".notdef": notdef, "cid00001": SQUARE, "cid00005": CURVES,
                                      "cid00007": [0, 0, "rmoveto", -107, "callsubr", 100, "vlineto", "endchar"]})
        cid_keyed(fb, fmt)
        seeds["cid_fdselect%d" % fmt] = fb
    for name, fb in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(compile_cff(fb))


if __name__ == "__main__":
    main()
