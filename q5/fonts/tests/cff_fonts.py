#!/usr/bin/python3
"""CFF data and its facts for the CFF font tests, through fontTools.

  describe FONT.otf         FontName, the charset's names by glyph index and
                            the 256 Encoding names, one fact a line
  standard-encoding         the 256 names of StandardEncoding
  predefined                the standard strings and the predefined
                            charsets, "<table> <name>" a line, in order
  cid FORMAT OUT.cff        a CID-keyed font of URW glyphs (FDSelect format
                            0 or 3, two Font DICTs, local and global
                            subroutines, one glyph's FD index beyond the
                            FDArray); prints the expected outline of each
                            CID
  cid FORMAT OUT.cff scaled the same, its Top DICT's FontMatrix [0.0005 0 0
                            0.0005 0 0] and each Font DICT's [2 0 0 2 0 0]:
                            together the usual 1000 units
"""
import io
import sys

from fontTools.cffLib import (FDArrayIndex, FDSelect, FontDict, PrivateDict, SubrsIndex, cffExpertSubsetStrings,
                              cffIExpertStrings, cffISOAdobeStrings, cffStandardStrings)
from fontTools.encodings.StandardEncoding import StandardEncoding as cffStandardEncoding
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

URW = "/usr/share/fonts/opentype/urw-base35/"


def describe(path):
    cff = TTFont(path)["CFF "].cff
    top = cff.topDictIndex[0]
    print("FontName", cff.fontNames[0])
    for gid, name in enumerate(top.charset):
        print("Glyph", gid, name)
    enc = top.Encoding
    if isinstance(enc, str):
        enc = cffStandardEncoding if enc == "StandardEncoding" else None
    if enc is not None:
        for code, name in enumerate(enc):
            print("Encoding", code, name)


def outline_line(label, pen):
    """Our node text: m, l, c with its three points, h."""
    out = ["N", label]
    for op, pts in pen.value:
        if op == "moveTo":
            out += ["m", *pts[0]]
        elif op == "lineTo":
            out += ["l", *pts[0]]
        elif op == "curveTo":
            out += ["c"] + [v for p in pts for v in p]
        elif op in ("closePath", "endPath"):
            out.append("h")
    return " ".join(str(round(v, 4)) if not isinstance(v, str) else v for v in out)


def source_glyphs(names):
    """Desubroutinized programs of URW glyphs (without their width)."""
    font = TTFont(URW + "NimbusSans-Regular.otf")
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    cs = top.CharStrings
    programs = {}
    for name in names:
        c = cs[name]
        pen = RecordingPen()
        c.draw(pen)
        c.decompile()
        programs[name] = (pen, desubroutinize(c, top.Private, cff.GlobalSubrs))
    return programs


def desubroutinize(c, private, gsubrs):
    """The program with subroutine calls expanded and any width removed."""
    prog = []

    def expand(program, local, depth):
        for i, tok in enumerate(program):
            if tok in ("callsubr", "callgsubr"):
                subrs = local if tok == "callsubr" else gsubrs
                n = len(subrs)
                bias = 107 if n < 1240 else 1131 if n < 33900 else 32768
                index = prog.pop() + bias
                sub = subrs[index]
                sub.decompile()
                if expand(sub.program, local, depth + 1):
                    return True
            elif tok == "return":
                return False
            elif tok == "endchar":
                prog.append(tok)
                return True
            else:
                prog.append(tok)
        return False

    expand(c.program, private.Subrs, 0)
    # Drop the width: the hint and moveto operators' extra first argument.
    return strip_width(prog)


def strip_width(prog):
    args = []
    for i, tok in enumerate(prog):
        if not isinstance(tok, str):
            args.append(tok)
            continue
        counts = {"hstem": 2, "vstem": 2, "hstemhm": 2, "vstemhm": 2, "rmoveto": 2, "hmoveto": 1, "vmoveto": 1,
                  "endchar": 0, "hintmask": 2, "cntrmask": 2}
        if tok in counts:
            n = len(args)
            extra = (n % 2 == 1) if counts[tok] in (2, 0) and tok != "endchar" else (
                n > counts[tok] if tok in ("hmoveto", "vmoveto") else n in (1, 5))
            if tok == "rmoveto":
                extra = n > 2
            if extra:
                start = i - n
                return prog[:start] + prog[start + 1:]
            return prog
        args = []
    return prog


def build(name, glyph_programs, private=None, subrs=None, gsubrs=None, glyph_order=None):
    order = glyph_order or list(glyph_programs)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    charstrings = {g: T2CharString(program=list(p)) for g, p in glyph_programs.items()}
    fb.setupCFF(name, {"FullName": name}, charstrings, dict(private or {}))
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    if subrs is not None:
        index = SubrsIndex()
        for p in subrs:
            index.append(T2CharString(program=list(p)))
        top.Private.Subrs = index
    if gsubrs is not None:
        for p in gsubrs:
            cff.GlobalSubrs.append(T2CharString(program=list(p)))
    return fb


def write_cff(fb, out):
    stream = io.BytesIO()
    fb.font.recalcBBoxes = False  # the fixtures' operators are not all fontTools' own
    fb.font["CFF "].cff.compile(stream, fb.font)
    with open(out, "wb") as f:
        f.write(stream.getvalue())


def cid(fd_format, out, scaled=False):
    names = ["A", "B", "g", "o", "Q", "ampersand", "percent"]
    progs = source_glyphs(names)
    # CIDs with gaps; glyphs alternate between the two Font DICTs, whose
    # nominal widths differ. The outlines go into subroutines: the first
    # half of each glyph into a global one, the rest into a local one of
    # its Font DICT.
    cids = [0, 3, 4, 10, 11, 300, 301, 302]
    glyph_order = [".notdef"] + ["cid%05d" % c for c in cids[1:]]
    nominal = [100, 250]
    gsubrs, local = [], [[], []]
    programs = {glyph_order[0]: [0, "endchar"]}
    fds = [0]
    for i, name in enumerate(names, start=1):
        fd = i % 2
        fds.append(fd)
        body = [t for t in progs[name][1] if t != "endchar"]
        cut = next(k for k in range(len(body) // 2, len(body)) if isinstance(body[k], str))
        gsubrs.append(body[:cut + 1] + ["return"])
        local[fd].append(body[cut + 1:] + ["return"])
        width = 600 + 10 * i
        programs[glyph_order[i]] = [width - nominal[fd], len(gsubrs) - 1 - 107, "callgsubr",
                                    len(local[fd]) - 1 - 107, "callsubr", "endchar"]
    fb = build("CIDTest", programs, {}, glyph_order=glyph_order)
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    for p in gsubrs:
        cff.GlobalSubrs.append(T2CharString(program=p))
    top.ROS = ("Adobe", "Identity", 0)
    if scaled:
        top.FontMatrix = [0.0005, 0, 0, 0.0005, 0, 0]
    top.CIDCount = 400
    fd_array = FDArrayIndex()
    for k in range(2):
        fd = FontDict()
        fd.setCFF2(False)
        if scaled:
            fd.FontMatrix = [2, 0, 0, 2, 0, 0]
        priv = PrivateDict()
        priv.nominalWidthX = nominal[k]
        priv.defaultWidthX = 0
        subrs = SubrsIndex()
        for p in local[k]:
            subrs.append(T2CharString(program=p))
        priv.Subrs = subrs
        fd.Private = priv
        fd_array.append(fd)
    top.FDArray = fd_array
    select = FDSelect(format=fd_format)
    # Glyph 6 (of FD 0) names FD 7, beyond the FDArray: it is drawn with FD 0.
    select.gidArray = fds[:6] + [7] + fds[7:]
    top.FDSelect = select
    for g in glyph_order:
        fdi = fds[glyph_order.index(g)]
        cs = top.CharStrings[g]
        cs.private = fd_array[fdi].Private
        cs.globalSubrs = cff.GlobalSubrs
    del top.Private
    write_cff(fb, out)
    for i, name in enumerate(names, start=1):
        print(outline_line(str(cids[i]), progs[name][0]), "W", 600 + 10 * i)


def main():
    cmd = sys.argv[1]
    if cmd == "describe":
        describe(sys.argv[2])
    elif cmd == "standard-encoding":
        for code, name in enumerate(cffStandardEncoding):
            print("Encoding", code, name)
    elif cmd == "predefined":
        for table, names in (("Standard", cffStandardStrings), ("ISOAdobe", cffISOAdobeStrings),
                             ("Expert", cffIExpertStrings), ("ExpertSubset", cffExpertSubsetStrings)):
            for name in names:
                print(table, name)
    elif cmd == "cid":
        cid(int(sys.argv[2]), sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "scaled")
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
