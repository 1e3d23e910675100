#!/usr/bin/env python3
"""Writes a TrueType font as a Type 42 font program, and reads fonts for the
TrueType tests with fontTools.

  type42_font.py font <file.ttf> <FontName>
      The Type 42 font program on stdout: sfnts split at table boundaries
      (and the glyf table at glyph boundaries, each string below 65535 bytes,
      an odd-length piece padded with one byte), CharStrings from fontTools'
      glyph order, Encoding from the best cmap for codes 0..255.
  type42_font.py sfnts <file.ttf>
      Only the sfnts array, "[<..> <..>]".
  type42_font.py names <file.ttf> <selector>
      The names T42Buildfont should give, one line per entry: "E code name"
      for the Encoding and "C name gid" for CharStrings, as fontTools reads
      the cmap and post tables. selector: the preferred cmap platform.
  type42_font.py glyphs <file.ttf> <text>
      "gid name" for each character of the text, through the best cmap.
  type42_font.py subset <file.ttf> <out.ttf> <text>
      The glyphs of the text only, keeping the glyph indexes.
  type42_font.py subsetgids <file.ttf> <out.ttf> <gids>
      The glyphs of the gids only ("0-1500,7000"), keeping the glyph indexes.
  type42_font.py seeds <folder>
      The fixtures as seeds of the q5_truetype fuzz target (a cut byte first).
  type42_font.py cidmapfont <out.ttf>
      The smallest font of the CIDMap program of the render tables: glyphs
      .notdef, space, exclam, comma, A (a triangle), B (a box), C (a bracket)
      at indexes 0..6, with the glyph, metric and header tables only.
  type42_font.py fixtures <folder>
      Small fonts made with fontBuilder: symbol.ttf (a symbol cmap at F020),
      shared.ttf (post version 2, two glyphs sharing one name), nopost.ttf (no
      post, a (3,1) cmap holding the Euro), composite.ttf (composite glyphs
      with offsets, scales, a 2x2 matrix and point matching), and the damaged
      selfref.ttf (a composite that refers to itself), deep.ttf (composites
      nested nine deep), fanout.ttf (8,000 components in three levels), toomany.ttf (components beyond maxp's capacity),
      post1.ttf (post version 1), upem0.ttf, nometrics.ttf
      (numberOfHMetrics 0) and no-<tag>.ttf (the
      table renamed).
"""
import json
import os
import struct
import sys

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))


def sfnts_pieces(path):
    data = open(path, "rb").read()
    font = TTFont(path)
    cuts = {0, len(data)}
    num_tables = struct.unpack(">H", data[4:6])[0]
    glyf_start = None
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i:28 + 16 * i])
        cuts.add(offset)
        if tag == b"glyf":
            glyf_start = offset
    cuts = sorted(cuts)
    # Large tables: glyf at glyph boundaries, others anywhere even.
    try:
        loca = font["loca"].locations
    except Exception:  # a damaged fixture: no glyph boundaries needed
        loca = []
    glyph_cuts = sorted({glyf_start + o for o in loca}) if glyf_start is not None else []
    pieces = []
    for a, b in zip(cuts, cuts[1:]):
        while b - a > 65534:
            inner = [c for c in glyph_cuts if a < c <= a + 65534 and (c - a) % 2 == 0]
            step = inner[-1] - a if inner else 65534
            pieces.append(data[a:a + step])
            a += step
        if b > a:
            pieces.append(data[a:b])
    return [p + b"\0" if len(p) % 2 else p for p in pieces]


def sfnts_text(path):
    out = ["["]
    for p in sfnts_pieces(path):
        h = p.hex()
        out.append("<" + "\n".join(h[i:i + 120] for i in range(0, len(h), 120)) + ">")
    out.append("]")
    return "\n".join(out)


def ps_name(n):
    return "/" + "".join(c if 33 <= ord(c) < 127 and c not in "()<>[]{}/%" else "#%02x" % ord(c) for c in n)


def font_program(path, name):
    font = TTFont(path)
    order = font.getGlyphOrder()
    cmap = font.getBestCmap() or {}
    head = font["head"]
    enc = [".notdef"] * 256
    for code, glyph in cmap.items():
        if code < 256:
            enc[code] = glyph
    lines = ["%!PS-TrueTypeFont", "12 dict begin", "/FontName /%s def" % name, "/FontType 42 def",
             "/PaintType 0 def", "/FontMatrix [1 0 0 1 0 0] def",
             "/FontBBox [%g %g %g %g] def" % tuple(v / head.unitsPerEm for v in
                                                   (head.xMin, head.yMin, head.xMax, head.yMax)),
             "/Encoding 256 array def", "0 1 255 { Encoding exch /.notdef put } for"]
    lines += ["Encoding %d %s put" % (c, ps_name(n)) for c, n in enumerate(enc) if n != ".notdef"]
    lines.append("/CharStrings %d dict def CharStrings begin" % (len(order) + 1))
    lines += ["%s %d def" % (ps_name(n), g) for g, n in enumerate(order)]
    lines.append("end")
    lines.append("/sfnts " + sfnts_text(path) + " def")
    lines.append("FontName currentdict end definefont pop")
    return "\n".join(lines) + "\n"


def unicode_names():
    import importlib.util
    spec = importlib.util.spec_from_file_location("names", os.path.join(HERE, "truetype_names.py"))
    # The table generator prints when run; its pairs are what we need.
    import io
    import contextlib
    module = importlib.util.module_from_spec(spec)
    saved = sys.argv
    sys.argv = ["truetype_names.py", "json"]
    buffer = io.StringIO()
    try:
        with contextlib.redirect_stdout(buffer):
            try:
                spec.loader.exec_module(module)
            except SystemExit:
                pass
    finally:
        sys.argv = saved
    return {int(k): v for k, v in json.loads(buffer.getvalue()).items()}


def expected_names(path, platform):
    """The Encoding and CharStrings of T42Buildfont, from fontTools' reading
    of cmap and post: the post names (the first glyph keeps a name, later
    users get $XX$), the Unicode names of a (3,1) cmap taking precedence."""
    font = TTFont(path)
    num = font["maxp"].numGlyphs
    codes = [0] * 256
    unicode = {}
    if "cmap" not in font:
        return None
    for t in font["cmap"].tables:
        if t.format not in (0, 4, 6):
            continue
        items = t.cmap.items()
        base = 0
        if t.format == 4 and t.cmap:
            first = min(t.cmap)
            if first >> 8 in (0xF0, 0xF1, 0xF2):
                base = first & 0xFF00
        gid = font.getReverseGlyphMap()
        for code, glyph in items:
            if base <= code < base + 256:
                codes[code - base] = gid[glyph]
        if platform == 3 and t.format == 4 and (t.platformID, t.platEncID) == (3, 1):
            table = unicode_names()
            for u in sorted(table):
                if u in t.cmap and gid[t.cmap[u]] > 0:
                    unicode[gid[t.cmap[u]]] = table[u]
        if t.platformID == platform:
            break
    post = font["post"] if "post" in font else None
    names = {}
    charstrings = {}
    if post is not None and post.formatType == 2:
        raw = font.reader["post"]
        count = struct.unpack(">H", raw[32:34])[0]
        index = list(struct.unpack(">%dH" % count, raw[34:34 + 2 * count]))
        strings, at = [], 34 + 2 * count
        while at < len(raw) and raw[at] < 128:
            strings.append(raw[at + 1:at + 1 + raw[at]].decode("latin-1"))
            at += 1 + raw[at]
        from fontTools.ttLib import standardGlyphOrder as sgo
        used = set()
        for g, i in enumerate(index):
            i = 0 if i >= num + 258 else i
            n = sgo.standardGlyphOrder[i] if i < 258 else strings[i - 258] if i - 258 < len(strings) else ""
            if n and n not in used:
                used.add(n)
                names[g] = n
            else:
                names[g] = "$%02X$" % g if g else ".notdef"
        names[0] = ".notdef"
        # fontTools reads the same names (it renames a shared name instead).
        order = font.getGlyphOrder()
        for g in range(num):
            assert names[g] == order[g] or names[g].startswith("$") or g == 0, (g, names[g], order[g])
        for g in range(num):
            charstrings[names[g]] = g
        for g in sorted(unicode):
            names[g] = unicode[g]
            charstrings[unicode[g]] = g
    elif post is not None and post.formatType == 1:
        raise SystemExit("names: post version 1 is not read here")
    elif unicode:
        names = {g: unicode.get(g, ".notdef") for g in range(num)}
    else:
        names = {g: "$%02X$" % g if g else ".notdef" for g in range(num)}
    if not charstrings:
        for g in range(num):
            if names[g] != ".notdef":
                charstrings[names[g]] = g
    charstrings[".notdef"] = 0
    out = ["E %d %s" % (c, names.get(codes[c], ".notdef")) for c in range(256)]
    out += ["C %s %d" % (n, g) for n, g in sorted(charstrings.items())]
    return out


def fixtures(folder):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

    def square(x0, y0, size, curve=False):
        pen = TTGlyphPen(None)
        pen.moveTo((x0, y0))
        pen.lineTo((x0 + size, y0))
        if curve:
            pen.qCurveTo((x0 + size, y0 + size), (x0, y0 + size))
        else:
            pen.lineTo((x0 + size, y0 + size))
            pen.lineTo((x0, y0 + size))
        pen.closePath()
        return pen.glyph()

    def build(path, order, glyphs, cmap, post=True, widths=None, post_names=None):
        fb = FontBuilder(1000, isTTF=True)
        fb.setupGlyphOrder(order)
        fb.setupCharacterMap(cmap)
        fb.setupGlyf(glyphs)
        fb.setupHorizontalMetrics({n: ((widths or {}).get(n, 600), 0) for n in order})
        fb.setupHorizontalHeader(ascent=800, descent=-200)
        fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular"})
        fb.setupOS2()
        if post:
            fb.setupPost()
        fb.save(path)
        font = TTFont(path)
        if not post and "post" in font:
            del font["post"]
        # Left side bearings as real fonts have them: the glyph's xMin.
        glyf = font["glyf"]
        for n in font.getGlyphOrder():
            g = glyf[n]
            g.recalcBounds(glyf)
            font["hmtx"][n] = (font["hmtx"][n][0], getattr(g, "xMin", 0))
        font.save(path)
        return path

    def component(name, x, y, flags_xy=True, transform=None):
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = x, y
        c.flags = 0
        if transform:
            c.transform = transform
        return c

    def composite(components):
        g = Glyph()
        g.numberOfContours = -1
        g.components = components
        return g

    os.makedirs(folder, exist_ok=True)
    # A symbol font: codes 0x20 and 0x41 at F020 and F041.
    build(os.path.join(folder, "symbol.ttf"), [".notdef", "space", "bullet", "box"],
          {".notdef": square(0, 0, 10), "space": TTGlyphPen(None).glyph(), "bullet": square(100, 100, 300, True),
           "box": square(50, 0, 500)},
          {0xF020: "space", 0xF041: "box", 0xF042: "bullet"})
    # Two glyphs sharing a post name, written over a plain post table.
    path = build(os.path.join(folder, "shared.ttf"), [".notdef", "A", "B", "C"],
                 {".notdef": square(0, 0, 10), "A": square(0, 0, 500), "B": square(0, 0, 400),
                  "C": square(0, 0, 300)},
                 {0x41: "A", 0x42: "B", 0x43: "C"})
    font = TTFont(path)
    font["post"].formatType = 2.0
    font["post"].extraNames = []
    font["post"].mapping = {}
    font.save(path)
    data = bytearray(open(path, "rb").read())
    num_tables = struct.unpack(">H", data[4:6])[0]
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i:28 + 16 * i])
        if tag == b"post":
            # glyph name indexes of B and C: both the standard index of A (36)
            data[offset + 34 + 4:offset + 34 + 8] = struct.pack(">HH", 36, 36)
    open(path, "wb").write(bytes(data))
    # No post: names from the (3,1) cmap.
    build(os.path.join(folder, "nopost.ttf"), [".notdef", "glyph1", "glyph2", "glyph3"],
          {".notdef": square(0, 0, 10), "glyph1": square(0, 0, 500), "glyph2": square(0, 0, 400),
           "glyph3": square(0, 0, 300)},
          {0x20AC: "glyph1", 0x41: "glyph2", 0x3A9: "glyph3"}, post=False)
    # Composite glyphs: offsets, a scale, x and y scales, a 2x2 matrix, point
    # matching, nesting, and use-my-metrics.
    base = square(100, 0, 400, True)
    glyphs = {".notdef": square(0, 0, 10), "base": base, "dot": square(0, 0, 100)}
    c_offset = composite([component("base", 0, 0), component("dot", 250, 600)])
    c_scale = composite([component("base", 10, 20, transform=[[0.5, 0], [0, 0.5]])])
    c_xy = composite([component("base", 0, 0, transform=[[1.5, 0], [0, 0.75]])])
    c_2x2 = composite([component("base", 30, -40, transform=[[0.8, 0.3], [-0.2, 0.9]])])
    c_nested = composite([component("offset", 0, 0), component("scale", 500, 0)])
    glyphs.update({"offset": c_offset, "scale": c_scale, "xy": c_xy, "matrix": c_2x2, "nested": c_nested})
    order = [".notdef", "base", "dot", "offset", "scale", "xy", "matrix", "nested", "matched", "metrics"]
    glyphs["matched"] = composite([component("base", 0, 0), component("dot", 0, 0)])
    glyphs["metrics"] = composite([component("base", 0, 0), component("dot", 300, 500)])
    path = build(os.path.join(folder, "composite.ttf"), order, glyphs,
                 {0x41 + i: n for i, n in enumerate(order[1:])}, widths={"metrics": 700, "base": 650})
    font = TTFont(path)
    glyf = font["glyf"]
    # Point matching: point 2 of the dot onto point 1 of the base (its
    # lower right corner... the base's second point).
    m = glyf["matched"]
    m.components[1].flags = 0
    m.components[1].firstPt, m.components[1].secondPt = 1, 2
    del m.components[1].x
    del m.components[1].y
    # fontTools cannot place a point-matched component: the left side
    # bearing is the base's xMin.
    font["hmtx"]["matched"] = (600, 100)
    # use my metrics on the first component of "metrics": its advance is
    # the base's 650, not its own 700
    glyf["metrics"].components[0].flags |= 0x200
    font.save(path)
    # Damaged fonts, patched after fontTools wrote them (it refuses to
    # write them itself).
    g = dict(glyphs)
    g["loop"] = composite([component("base", 0, 0)])
    p = build(os.path.join(folder, "selfref.ttf"), order + ["loop"], g, {0x41: "loop"})
    patch(p, lambda t, font: t["glyf"] + font["loca"].locations[len(order)] + 12,
          struct.pack(">H", len(order)))
    g = dict(glyphs)
    deep = ["base"]
    for i in range(9):
        g["d%d" % i] = composite([component(deep[-1], 1, 0)])
        deep.append("d%d" % i)
    build(os.path.join(folder, "deep.ttf"), order + deep[1:], g, {0x41: "d7", 0x42: "d8"})
    # Fan-out: each level 20 components of the one below, over an empty
    # glyph: 20, 400 and 8,000 components.
    g = dict(glyphs)
    g["empty"] = TTGlyphPen(None).glyph()
    fan = ["empty"]
    for i in range(1, 4):
        g["f%d" % i] = composite([component(fan[-1], 0, 0) for _ in range(20)])
        fan.append("f%d" % i)
    build(os.path.join(folder, "fanout.ttf"), order + fan, g, {0x41: "f2", 0x42: "f3"})
    g = dict(glyphs)
    g["many"] = composite([component("base", 0, 0), component("base", 10, 0), component("base", 20, 0)])
    p = build(os.path.join(folder, "toomany.ttf"), order + ["many"], g, {0x41: "many"})
    # maxCompositePoints 8 and maxCompositeContours 2: room for two of the
    # three components.
    patch(p, lambda t, font: t["maxp"] + 10, struct.pack(">HH", 8, 2))
    # unitsPerEm 0; numberOfHMetrics 0; each table the glyphs need, missing.
    import shutil
    source = os.path.join(folder, "composite.ttf")
    for name, where, data in (("upem0", lambda t, font: t["head"] + 18, b"\0\0"),
                              ("nometrics", lambda t, font: t["hhea"] + 34, b"\0\0")):
        shutil.copy(source, os.path.join(folder, name + ".ttf"))
        patch(os.path.join(folder, name + ".ttf"), where, data)
    # post version 1: the standard Macintosh order names the glyphs.
    shutil.copy(os.path.join(folder, "shared.ttf"), os.path.join(folder, "post1.ttf"))
    patch(os.path.join(folder, "post1.ttf"), lambda t, font: t["post"], struct.pack(">L", 0x00010000))
    for tag in ("glyf", "head", "hhea", "hmtx", "loca", "maxp"):
        p = os.path.join(folder, "no-%s.ttf" % tag)
        shutil.copy(source, p)
        raw = bytearray(open(p, "rb").read())
        at = raw.index(tag.encode(), 12)
        raw[at:at + 4] = b"zzzz"
        open(p, "wb").write(bytes(raw))


def cidmap_font(path):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    def polygons(*contours):
        pen = TTGlyphPen(None)
        for points in contours:
            pen.moveTo(points[0])
            for p in points[1:]:
                pen.lineTo(p)
            pen.closePath()
        return pen.glyph()

    def box(x0, y0, x1, y1):
        return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]

    order = [".notdef", "space", "exclam", "comma", "A", "B", "C"]
    glyphs = {
        ".notdef": polygons(box(100, 0, 200, 100)),
        "space": TTGlyphPen(None).glyph(),
        "exclam": polygons(box(250, 250, 350, 700), box(250, 0, 350, 120)),
        "comma": polygons(box(250, -150, 350, 120)),
        "A": polygons([(50, 0), (300, 700), (550, 0)]),
        "B": polygons(box(50, 0, 550, 700)),
        "C": polygons([(50, 0), (50, 700), (550, 700), (550, 550), (200, 550), (200, 150), (550, 150), (550, 0)]),
    }
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Cidmap", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)
    font = TTFont(path)
    glyf = font["glyf"]
    for n in order:
        glyf[n].recalcBounds(glyf)
        font["hmtx"][n] = (600, getattr(glyf[n], "xMin", 0))
    for tag in ("name", "OS/2", "post", "cmap"):
        del font[tag]
    font.save(path)


def patch(path, where, data):
    raw = bytearray(open(path, "rb").read())
    tables = {}
    for i in range(struct.unpack(">H", raw[4:6])[0]):
        tag, _, offset, _ = struct.unpack(">4sLLL", raw[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = offset
    at = where(tables, TTFont(path))
    raw[at:at + len(data)] = data
    open(path, "wb").write(bytes(raw))


def main():
    what = sys.argv[1]
    if what == "font":
        sys.stdout.write(font_program(sys.argv[2], sys.argv[3]))
    elif what == "sfnts":
        sys.stdout.write(sfnts_text(sys.argv[2]) + "\n")
    elif what == "names":
        sys.stdout.write("\n".join(expected_names(sys.argv[2], int(sys.argv[3]))) + "\n")
    elif what == "glyphs":
        font = TTFont(sys.argv[2])
        cmap, order = font.getBestCmap(), font.getReverseGlyphMap()
        for ch in sys.argv[3]:
            sys.stdout.write("%d %s\n" % (order[cmap[ord(ch)]], cmap[ord(ch)]))
    elif what == "subset":
        from fontTools import subset
        subset.main([sys.argv[2], "--text=" + sys.argv[4], "--retain-gids", "--output-file=" + sys.argv[3]])
    elif what == "subsetgids":
        from fontTools import subset
        subset.main([sys.argv[2], "--gids=" + sys.argv[4], "--retain-gids", "--notdef-outline",
                     "--output-file=" + sys.argv[3]])
    elif what == "seeds":
        # Fuzz seeds: each fixture after a byte that cuts its sfnts in two.
        import tempfile
        with tempfile.TemporaryDirectory() as work:
            fixtures(work)
            os.makedirs(sys.argv[2], exist_ok=True)
            for i, name in enumerate(sorted(os.listdir(work))):
                data = open(os.path.join(work, name), "rb").read()
                with open(os.path.join(sys.argv[2], os.path.splitext(name)[0]), "wb") as out:
                    out.write(bytes([(i * 13 + 5) % 120]) + data)
    elif what == "cidmapfont":
        cidmap_font(sys.argv[2])
    elif what == "fixtures":
        fixtures(sys.argv[2])


if __name__ == "__main__":
    main()
