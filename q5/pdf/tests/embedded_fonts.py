#!/usr/bin/env python3
"""Writes one-page PDF files with an embedded simple font, for the tests of
the reader's embedded font programs.

  embedded_fonts.py type1 <file.t1> <file.afm | -> <out.pdf> [damage]
      The Type 1 program as /FontFile (Length1 the clear-text part, Length2
      the binary eexec part, Length3 the zeros and cleartomark), under an
      /Encoding of /Differences: codes 1, 2, 3 are A, ampersand and Q, code
      4 a name the font does not have; the page shows codes 1 to 4 and
      "Wave". damage: "truncated" (the program cut inside the eexec part)
      or "length1" (a /Length1 beyond the data); "pfb" writes the program in
      the segments of a font file (not as PDF asks); "hijack" has the clear
      text define a second font (a copy of NimbusSans-Regular under the name
      HijackedFont); "shared" adds object 8, a
      second font of the same descriptor and program without /Encoding.
  embedded_fonts.py truetype <file.ttf> <out.pdf> <flags> [encoding] [nomaxp]
      The TrueType program as /FontFile2 with the descriptor's /Flags, and
      /Encoding when given (a name, or "differences" for a dictionary over
      WinAnsiEncoding with code 1 as A and code 2 as germandbls); the page
      shows the codes 1 and 2 and "AgQ&'`~ WaveAB". "nomaxp": the program
      without its maxp table.
  embedded_fonts.py cff <file.otf> <out.pdf> [damage]
      The CFF table of the OpenType font as /FontFile3 of /Subtype /Type1C
      under WinAnsiEncoding; the page shows "AgQ&". damage: "offsets" (the
      Top DICT INDEX's end offset far beyond the data), "truncated" (the
      data cut in half) or "opentype" (the whole file, /Subtype /OpenType).
  embedded_fonts.py type0 <font> <out.pdf> <descendant> <cmap> [damage]
      A Type 0 font of one descendant. descendant: "truetype" (the TrueType
      program as /FontFile2 of a /CIDFontType2, /CIDToGIDMap /Identity),
      "truetype-map" (the same with a /CIDToGIDMap stream: the CIDs are the
      text's characters renumbered), "cff" (the CFF table of an OpenType
      font as /FontFile3 /CIDFontType0C of a /CIDFontType0, its glyph
      indexes the CIDs), "cff-map" (the same with a /CIDToGIDMap stream,
      the CIDs renumbered as for truetype-map), "type1" (a Type 1 program as /FontFile of a
      /CIDFontType0, the CIDs the codes of the program's own encoding, with a /ToUnicode CMap as
      for substitute; the text "AgQ&Wave", /W the glyphs' advances, no word spacing and no code
      32 added), "opentype" (the same, the whole OpenType font as
      /FontFile3 /OpenType), "cff-cid" (a CID-keyed CFF file of cff_fonts.py
      cid, CIDs 3 4 10 11 300 302), "none" (a descendant without a
      program) or "substitute" (as truetype-map without the program and
      the map, and with a /ToUnicode CMap of the characters). cmap: "Identity-H", "Identity-V", "embedded" (a CMap stream
      of one-byte codes, each code c the CID c + 100, over a /CIDToGIDMap
      stream for the TrueType descendants) or "90ms-RKSJ-H" (ASCII bytes
      are CIDs 231 to 325). /W gives each CID of the text its glyph's
      advance times 1.25, other CIDs /DW 700; the page shows the text
      with 30 units of word spacing, "AgQ& Wave" (for cff-cid "AB go Q%"),
      and for the two-byte CMaps the code 32 (<0020>) after the third
      character, which word spacing leaves alone. damage: "truncated" (the program cut in half),
      "cmap" (a CMap stream of garbage), for substitute "tounicode" (a /ToUnicode program that
      fails when run, its mappings sound), "relabelled" (the descendant's /Subtype the other
      CIDFont type; for opentype the font as /FontFile2), "nomaxp" (a TrueType program without
      its maxp table, and a /ToUnicode CMap as for substitute), "shortpost" (a TrueType
      program whose version 2 post table is cut to its 32-byte header, as subsets have it),
      "offsize" (a CFF header whose offSize byte is 0), "nosubtype" (a /FontFile3 without
      /Subtype); for type1 a comma-separated list of "ownencoding" (the program's encoding
      replaced by one of its own, the text's glyphs at codes 1, 2, ...) and "simple" (the twin:
      the program under a simple font of the same widths, showing the CIDs as one-byte codes).

  embedded_fonts.py type0-advances <file.ttf> <out.pdf> [usecmap | loop]
      A Type 0 font whose /W gives the CIDs of the text's codes widths of
      their own: codes 1 to 4 are CIDs 11 to 14 of an embedded CMap, all
      the glyph I, /W [11 [1000 1500 2000 500]], /DW 700; the page shows
      codes 1 2 3 4 4 at size 20 from x = 20. "usecmap": the mapping is in
      the CMap stream's /UseCMap; "loop": the stream's /UseCMap is itself.
  embedded_fonts.py cmap <file.ttf> <out.ttf> <kind>
      The font with its cmap replaced: "mac" keeps only a (1,0) subtable (format 6) of
      the Mac OS Roman codes, "none" drops the table (codes are then glyph
      indexes).
  embedded_fonts.py seeds <folder>
      Seeds of the q5_pdf_pages fuzz target, each under 64 KB: a small Type 1
      font (t1asm), TrueType and CFF subsets of DejaVu and Nimbus Sans, the
      symbolic TrueType of type42_font.py, a truncated Type 1 program, and
      Type 0 fonts over the DejaVu subset (an embedded CMap), the Nimbus
      Sans subset (as OpenType) and a CID-keyed CFF font of cff_fonts.py (also under a
      descendant labelled CIDFontType2), the DejaVu subset without its maxp table, and the
      small Type 1 font under a CIDFontType0.

The font dictionary is always object 5 and its descriptor object 6.
"""
import os
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from classic_pdf import classic_pdf  # noqa: E402


def pdf_string(data):
    out = b"("
    for b in data:
        c = bytes([b])
        out += b"\\" + c if c in b"()\\" else c if 32 <= b < 127 else b"\\%03o" % b
    return out + b")"


def write_pdf(path, font, descriptor, program_dict, program, codes, extra=(), content=None):
    if content is None:
        content = b"BT /F1 24 Tf 10 40 Td " + pdf_string(codes) + b" Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        font,
        descriptor,
        program_dict + b"\nstream\n" + program + b"\nendstream",
    ] + list(extra)
    out = classic_pdf(objects)
    with open(path, "wb") as f:
        f.write(out)


def widths_array(first, last, width_of):
    return b"[" + b" ".join(b"%d" % round(width_of(c)) for c in range(first, last + 1)) + b"]"


def type1_parts(data):
    """Where a Type 1 program's clear text and eexec part end."""
    clear_end = data.index(b"eexec") + len(b"eexec")
    while data[clear_end:clear_end + 1] in (b"\r", b"\n"):
        clear_end += 1
    # The trailer: the lines of zeros (and cleartomark) after the eexec part.
    zeros = data.find(b"0" * 64, clear_end)
    zeros = data.rindex(b"\n", 0, zeros) + 1 if zeros >= 0 else len(data)
    return clear_end, zeros


def type1(t1_path, afm_path, out, damage=None):
    data = open(t1_path, "rb").read()
    clear_end, zeros = type1_parts(data)
    length1, length2, length3 = clear_end, zeros - clear_end, len(data) - zeros
    if damage == "truncated":
        data = data[:clear_end + length2 // 3]
        length2, length3 = len(data) - clear_end, 0
    elif damage == "length1":
        length1 = len(data) * 3
    elif damage == "hijack":
        extra = b"/HijackedFont FontDirectory /NimbusSans-Regular get definefont pop\n"
        data = extra + data
        length1 += len(extra)
    elif damage == "pfb":
        def segment(kind, part):
            return b"\x80" + bytes([kind]) + len(part).to_bytes(4, "little") + part
        data = (segment(1, data[:clear_end]) + segment(2, data[clear_end:zeros]) + segment(1, data[zeros:]) +
                b"\x80\x03")
    name = data[data.index(b"/FontName") + 9:].split()[0].lstrip(b"/").decode()
    widths = {}
    for line in open(afm_path, encoding="latin-1") if afm_path != "-" else []:
        if line.startswith("FontName "):
            name = line.split()[1]
        if line.startswith("C "):
            fields = dict(p.strip().split(" ", 1) for p in line.split(";") if p.strip())
            widths[fields["N"]] = float(fields["WX"])
    if afm_path == "-":
        widths = {n: 500 for n in ("A", "ampersand", "Q", "W", "a", "v", "e")}
    names = {1: "A", 2: "ampersand", 3: "Q", 4: "nosuchglyph", 87: "W", 97: "a", 118: "v", 101: "e"}
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 1 /LastChar 118 /Widths %s "
            b"/Encoding << /Differences [1 /A /ampersand /Q /nosuchglyph] >> /FontDescriptor 6 0 R >>"
            % (name.encode(), widths_array(1, 118, lambda c: widths.get(names.get(c, ""), 0))))
    descriptor = (b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-200 -300 1200 1000] "
                  b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>" % name.encode())
    program_dict = b"<< /Length %d /Length1 %d /Length2 %d /Length3 %d >>" % (len(data), length1, length2, length3)
    extra = []
    if damage == "shared":
        extra.append(font[:font.index(b"/Encoding")] + b"/FontDescriptor 6 0 R >>")
    write_pdf(out, font, descriptor, program_dict, data, b"\x01\x02\x03\x04Wave", extra)


def truetype(ttf_path, out, flags, encoding=None, damage=None):
    from fontTools.ttLib import TTFont

    data = open(ttf_path, "rb").read()
    if damage == "nomaxp":
        data = without_table(data, b"maxp")
    try:
        tt = TTFont(ttf_path)
        upem = tt["head"].unitsPerEm
        hmtx = tt["hmtx"]
        cmap = tt.getBestCmap() or {}
        symbol = {}
        for table in tt["cmap"].tables:
            if table.platformID == 3 and table.platEncID == 0:
                symbol = table.cmap
    except Exception:  # a damaged file: no widths
        upem, hmtx, cmap, symbol = 1000, {}, {}, {}

    def width_of(c):
        glyph = cmap.get(c) or symbol.get(0xF000 + c) or symbol.get(c)
        return hmtx[glyph][0] * 1000.0 / upem if glyph else 0

    entry = b""
    if encoding == "differences":
        entry = b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /A /germandbls] >> "
    elif encoding:
        entry = b"/Encoding /%s " % encoding.encode()
    font = (b"<< /Type /Font /Subtype /TrueType /BaseFont /TestTrueType /FirstChar 1 /LastChar 126 /Widths %s "
            b"%s/FontDescriptor 6 0 R >>" % (widths_array(1, 126, width_of), entry))
    descriptor = (b"<< /Type /FontDescriptor /FontName /TestTrueType /Flags %d /FontBBox [-200 -300 1200 1000] "
                  b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>" % int(flags))
    compressed = zlib.compress(data)
    program_dict = b"<< /Length %d /Length1 %d /Filter /FlateDecode >>" % (len(compressed), len(data))
    write_pdf(out, font, descriptor, program_dict, compressed, b"\x01\x02 AgQ&'`~ Wave\x41\x42")


def cff(otf_path, out, damage=None):
    from fontTools.ttLib import TTFont

    raw = open(otf_path, "rb").read()
    data = TTFont(otf_path).reader["CFF "] if raw[:4] == b"OTTO" else raw
    subtype = b"Type1C"
    if damage == "offsets":
        # Header (hdrSize bytes), the Name INDEX, then the Top DICT INDEX:
        # count, offSize, offsets; its last offset made huge.
        at = data[2]
        count, off_size = int.from_bytes(data[at:at + 2], "big"), data[at + 2]
        at += 3 + count * off_size + int.from_bytes(data[at + 3 + count * off_size:at + 3 + (count + 1) * off_size], "big") - 1
        top = bytearray(data)
        off_size = top[at + 2]
        top[at + 3 + off_size:at + 3 + 2 * off_size] = b"\xff" * off_size
        data = bytes(top)
    elif damage == "truncated":
        data = data[:len(data) // 2]
    elif damage == "opentype":
        data, subtype = raw, b"OpenType"
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /TestCFF /FirstChar 32 /LastChar 126 "
            b"/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % b" ".join([b"600"] * 95))
    descriptor = (b"<< /Type /FontDescriptor /FontName /TestCFF /Flags 32 /FontBBox [-200 -300 1200 1000] "
                  b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>")
    program_dict = b"<< /Length %d /Subtype /%s >>" % (len(data), subtype)
    write_pdf(out, font, descriptor, program_dict, data, b"AgQ&")


def pdf_hex(data):
    return b"<" + data.hex().upper().encode() + b">"


def cmap_stream(codes_to_cids):
    """A CMap program of one-byte codes: a cidchar entry for each code."""
    entries = sorted(codes_to_cids.items())
    body = b"".join(b"<%02X> %d\n" % (c, cid) for c, cid in entries)
    return (b"%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Test) /Supplement 0 >> def\n"
            b"/CMapName /Test-Codes-H def\n/CMapType 1 def\n"
            b"1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
            b"%d begincidchar\n" % len(entries) + body + b"endcidchar\n"
            b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n")


def without_table(data, tag):
    """The sfnt data with the table `tag` left out of its directory (the
    directory keeps its length: a zero record takes its place)."""
    count = int.from_bytes(data[4:6], "big")
    records = [data[12 + 16 * i:28 + 16 * i] for i in range(count)]
    kept = [r for r in records if r[:4] != tag]
    pad = b"\0" * 16 * (count - len(kept))
    return data[:4] + len(kept).to_bytes(2, "big") + data[6:12] + b"".join(kept) + pad + data[12 + 16 * count:]


def table_cut(data, tag, length):
    """The sfnt data with the directory's length of table `tag` cut to
    `length` bytes."""
    count = int.from_bytes(data[4:6], "big")
    for i in range(count):
        at = 12 + 16 * i
        if data[at:at + 4] == tag:
            return data[:at + 12] + length.to_bytes(4, "big") + data[at + 16:]
    raise SystemExit("no %s table" % tag.decode())


def type0(font_path, out, descendant, cmap, damage=None):
    from fontTools.ttLib import TTFont

    text = {"cff-cid": "AB go Q%", "type1": "AgQ&Wave"}.get(descendant, "AgQ& Wave")
    cid_cff_cids = {"A": 3, "B": 4, "g": 10, "o": 11, "Q": 300, "%": 302}
    raw = open(font_path, "rb").read()
    if descendant == "cff-cid":
        advance = {cid: 600 + 10 * (i + 1) for i, cid in enumerate([3, 4, 10, 11, 300, 301, 302])}
        advance[0] = 0
        gid_of = None
    elif descendant == "type1":
        type1_flags = set((damage or "").split(","))
        # The CIDs are codes of the program's own encoding: its standard
        # one, or with "ownencoding" one of its own placing the text's
        # glyphs at codes 1, 2, ...
        from fontTools.agl import UV2AGL
        from fontTools.pens.basePen import NullPen
        from fontTools.t1Lib import T1Font
        names = {ch: UV2AGL[ord(ch)] for ch in text}
        t1 = T1Font(font_path)
        t1.parse()
        if "ownencoding" in type1_flags:
            encoding = {names[ch]: i + 1 for i, ch in enumerate(dict.fromkeys(text))}
            array = b"/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\n" + b"".join(
                b"dup %d /%s put\n" % (code, name.encode()) for name, code in sorted(encoding.items())) + b"readonly def"
            raw = raw.replace(b"/Encoding StandardEncoding def", array, 1)
        else:
            encoding = {}
            for code, name in enumerate(t1.font["Encoding"]):
                encoding.setdefault(name, code)
        damage = None
        charstrings = t1.font["CharStrings"]

        def advance_of_gid(code):
            name = next(n for n, c in encoding.items() if c == code)
            glyph = charstrings.get(name, charstrings[".notdef"])
            glyph.draw(NullPen())
            return glyph.width

        gid_of = lambda ch: encoding[names[ch]]
    else:
        tt = TTFont(font_path)
        upem = tt["head"].unitsPerEm
        best = tt.getBestCmap()
        gid_of = lambda ch: tt.getGlyphID(best[ord(ch)])
        advance_of_gid = lambda g: tt["hmtx"][tt.getGlyphName(g)][0] * 1000.0 / upem

    # The codes of the text and the CID of each code.
    two_byte = cmap in ("Identity-H", "Identity-V")
    cid_to_gid = None
    if cmap == "embedded":
        codes = [(ord(ch), ord(ch) + 100) for ch in text]
        if descendant == "cff-cid":
            codes = [(ord(ch), cid_cff_cids.get(ch, 0)) for ch in text]
        if descendant.startswith("truetype"):
            cid_to_gid = {ord(ch) + 100: gid_of(ch) for ch in text}
    elif cmap == "90ms-RKSJ-H":
        codes = [(ord(ch), ord(ch) + 199) for ch in text]
        cid_to_gid = {ord(ch) + 199: gid_of(ch) for ch in text}
    elif descendant == "cff-cid":
        codes = [(cid_cff_cids[ch], cid_cff_cids[ch]) if ch != " " else (0, 0) for ch in text]
    elif descendant in ("truetype-map", "cff-map", "substitute"):
        # The characters numbered from the end of the text, the space CID 32.
        order = [ch for ch in dict.fromkeys(reversed(text)) if ch != " "]
        cid_of = {ch: i + 1 for i, ch in enumerate(order)}
        cid_of[" "] = 32
        codes = [(cid_of[ch], cid_of[ch]) for ch in text]
        cid_to_gid = {cid_of[ch]: gid_of(ch) for ch in text}
    else:
        codes = [(gid_of(ch), gid_of(ch)) for ch in text]

    def cid_advance(cid):
        if descendant == "cff-cid":
            return advance.get(cid, 0)
        g = cid_to_gid.get(cid, 0) if cid_to_gid is not None else cid
        return advance_of_gid(g)

    # pdftoppm places the glyphs of a Type 1 program under a CIDFont by their
    # own advances (a space otherwise) and gives a two-byte space word
    # spacing: that font has its glyphs' advances as /W, no space and no
    # word spacing.
    plain_spacing = descendant == "type1"
    widths = {cid: round(cid_advance(cid) * (1 if plain_spacing else 1.25)) for _, cid in codes}
    w_array = b"[" + b" ".join(b"%d [%d]" % (cid, w) for cid, w in sorted(widths.items())) + b"]"
    if two_byte:
        shown = b"".join(code.to_bytes(2, "big") for code, _ in codes)
        if not plain_spacing:
            shown = shown[:6] + b"\x00\x20" + shown[6:]
    else:
        shown = bytes(code for code, _ in codes)

    extra = []
    next_object = 8

    def add(body):
        nonlocal next_object
        extra.append(body)
        next_object += 1
        return next_object - 1

    if cmap == "embedded":
        program = cmap_stream({code: cid for code, cid in codes})
        if damage == "cmap":
            program = b"begincmap 1 begincodespacerange <00> endcmap ] } >> (unfinished"
        encoding = b"%d 0 R" % add(b"<< /Type /CMap /CMapName /Test-Codes-H /CIDSystemInfo << /Registry (Adobe) "
                                   b"/Ordering (Test) /Supplement 0 >> /Length %d >>\nstream\n" % len(program) +
                                   program + b"\nendstream")
    else:
        encoding = b"/" + cmap.encode()
    map_entry = b""
    to_unicode = b""
    if descendant in ("substitute", "type1") or damage == "nomaxp":
        chars = {code: ch for (code, _), ch in zip(codes, text)}
        body = b"".join(b"<%04X> <%04X>\n" % (code, ord(ch)) for code, ch in sorted(chars.items()))
        program = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /Test-UCS def\n"
                   b"/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                   b"%d beginbfchar\n" % len(chars) + body +
                   b"endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n")
        if damage == "tounicode":
            # Not sound PostScript, as documents have it: CIDSystemInfo
            # entries defined with no dictionary to hold them (the "end"
            # ends the CMap's), a bfchar count that is not its entries';
            # the first codes as bfrange entries, one with an array.
            items = sorted(chars.items())
            (c0, ch0), (c1, ch1) = items[0], items[1]
            body = b"".join(b"<%04X> <%04X>\n" % (code, ord(ch)) for code, ch in items[2:])
            program = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n"
                       b"  /Registry (Adobe) def\n  /Ordering (UCS) def\n  /Supplement 0 def\nend def\n"
                       b"/CMapName /Test-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
                       b"endcodespacerange\n2 beginbfrange\n<%04X> <%04X> <%04X>\n<%04X> <%04X> [<%04X>]\n"
                       b"endbfrange\n" % (c0, c0, ord(ch0), c1, c1, ord(ch1)) +
                       b"%d beginbfchar\n" % (len(items) + 5) + body +
                       b"endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n")
        to_unicode = b"/ToUnicode %d 0 R " % add(b"<< /Length %d >>\nstream\n" % len(program) + program +
                                                 b"\nendstream")
    if descendant.startswith("truetype") or descendant == "cff-map":
        if cid_to_gid is not None:
            top = max(cid_to_gid) + 1
            data = b"".join(cid_to_gid.get(c, 0).to_bytes(2, "big") for c in range(top))
            map_entry = b"/CIDToGIDMap %d 0 R " % add(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
        else:
            map_entry = b"/CIDToGIDMap /Identity "
    ordering = b"Japan1" if cmap == "90ms-RKSJ-H" else b"Identity"
    # "relabelled": the descendant's subtype is the other one.
    cid_type2 = descendant.startswith("truetype") != (damage == "relabelled")
    cid_font = (b"<< /Type /Font /Subtype /%s /BaseFont /TestCID /CIDSystemInfo << /Registry (Adobe) /Ordering (%s) "
                b"/Supplement 0 >> /FontDescriptor 6 0 R /DW 700 /W %s %s>>"
                % (b"CIDFontType2" if cid_type2 else b"CIDFontType0", ordering, w_array, map_entry))
    descendant_ref = add(cid_font)
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /TestCID /Encoding %s /DescendantFonts [%d 0 R] %s>>"
            % (encoding, descendant_ref, to_unicode))
    if descendant.startswith("truetype"):
        key, data = b"FontFile2", raw
        program_dict = b"<< /Length %d /Length1 %d >>"
    elif descendant == "type1":
        key, data = b"FontFile", raw
        clear_end, zeros = type1_parts(data)
        program_dict = b"<< /Length %%d /Length1 %d /Length2 %d /Length3 %d >>" % (
            clear_end, zeros - clear_end, len(data) - zeros)
    elif descendant == "opentype" and damage == "relabelled":
        # As some writers embed it: the OpenType font as a TrueType program.
        key, data = b"FontFile2", raw
        program_dict = b"<< /Length %d /Length1 %d >>"
    else:
        key = b"FontFile3"
        if descendant == "opentype":
            data, program_dict = raw, b"<< /Length %d /Subtype /OpenType >>"
        else:
            data = TTFont(font_path).reader["CFF "] if raw[:4] == b"OTTO" else raw
            program_dict = b"<< /Length %d /Subtype /CIDFontType0C >>"
    if damage == "truncated":
        data = data[:len(data) // 2]
    elif damage == "nomaxp":
        data = without_table(data, b"maxp")
    elif damage == "shortpost":
        data = table_cut(data, b"post", 32)
    elif damage == "offsize":
        data = data[:3] + b"\x00" + data[4:]
    elif damage == "nosubtype":
        program_dict = program_dict.replace(b" /Subtype /CIDFontType0C", b"")
    program_dict = program_dict % ((len(data), len(data)) if key == b"FontFile2" else (len(data),))
    file_entry = b"/%s 7 0 R " % key if descendant not in ("none", "substitute") else b""
    descriptor = (b"<< /Type /FontDescriptor /FontName /TestCID /Flags 4 /FontBBox [-200 -300 1200 1000] "
                  b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 %s>>" % file_entry)
    content = (b"BT /F1 24 Tf 10 40 Td " + (b"" if plain_spacing else b"30 Tw ") + pdf_hex(shown) +
               b" Tj ET 0 g 360 10 30 30 re f")
    if descendant == "type1" and "simple" in type1_flags:
        # The twin: the same glyphs of the same program as a simple font.
        first, last = min(widths), max(widths)
        font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /TestCID /FirstChar %d /LastChar %d /Widths %s "
                b"/FontDescriptor 6 0 R >>" % (first, last, widths_array(first, last, lambda c: widths.get(c, 0))))
        content = b"BT /F1 24 Tf 10 40 Td " + pdf_hex(bytes(cid for _, cid in codes)) + b" Tj ET 0 g 360 10 30 30 re f"
        extra = []
    write_pdf(out, font, descriptor, program_dict, data, b"", extra, content)


def type0_advances(ttf_path, out, use=None):
    """Four I glyphs of codes 1 to 4, CIDs 11 to 14 through an embedded
    CMap, placed by /W [11 [1000 1500 2000 500]] at size 20; codes have no
    /W entries of their own (/DW 700). use: "usecmap" (the CMap stream
    maps no codes itself: its /UseCMap, object 11, does) or "loop" (its
    /UseCMap is itself)."""
    from fontTools.ttLib import TTFont

    tt = TTFont(ttf_path)
    gid = tt.getGlyphID(tt.getBestCmap()[ord("I")])
    program = cmap_stream({c: c + 10 for c in range(1, 5)})
    base = b""
    if use:
        base = b"/UseCMap %s " % (b"11 0 R" if use == "usecmap" else b"8 0 R")
        program = cmap_stream({}).replace(b"0 begincidchar\nendcidchar\n", b"")
    data = b"".join((gid if 11 <= c <= 14 else 0).to_bytes(2, "big") for c in range(15))
    extra = [
        b"<< %s/Length %d >>\nstream\n" % (base, len(program)) + program + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestCID /CIDSystemInfo << /Registry (Adobe) "
        b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 700 /W [11 [1000 1500 2000 500]] "
        b"/CIDToGIDMap 9 0 R >>",
    ]
    if use:
        mapping = cmap_stream({c: c + 10 for c in range(1, 5)})
        extra.append(b"<< /Length %d >>\nstream\n" % len(mapping) + mapping + b"\nendstream")
    font = b"<< /Type /Font /Subtype /Type0 /BaseFont /TestCID /Encoding 8 0 R /DescendantFonts [10 0 R] >>"
    descriptor = (b"<< /Type /FontDescriptor /FontName /TestCID /Flags 4 /FontBBox [-200 -300 1200 1000] "
                  b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>")
    raw = open(ttf_path, "rb").read()
    content = b"BT /F1 20 Tf 20 40 Td <0102030404> Tj ET 0 g 360 10 30 30 re f"
    write_pdf(out, font, descriptor, b"<< /Length %d /Length1 %d >>" % (len(raw), len(raw)), raw, b"", extra,
              content)


def replace_cmap(ttf_path, out, kind):
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    font = TTFont(ttf_path)
    if kind == "none":
        del font["cmap"]
    else:
        best = font.getBestCmap()
        table = CmapSubtable.newSubtable(6)
        table.platformID, table.platEncID, table.language = 1, 0, 0
        table.cmap = {}
        for code in range(32, 256):
            glyph = best.get(ord(bytes([code]).decode("mac_roman")))
            if glyph:
                table.cmap[code] = glyph
        font["cmap"].tables = [table]
    font.save(out)


TINY_TYPE1 = """%!PS-AdobeFont-1.0: Tiny 001
12 dict begin
/FontName /Tiny def
/FontType 1 def
/PaintType 0 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {0 0 600 700} readonly def
/Encoding StandardEncoding def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD{string currentfile exch readstring pop}executeonly def
/ND{noaccess def}executeonly def
/NP{noaccess put}executeonly def
/BlueValues [] def
/MinFeature {16 16} def
/password 5839 def
/Subrs 1 array
dup 0 { return } NP
ND
2 index /CharStrings 5 dict dup begin
/.notdef { 0 500 hsbw endchar } ND
/A { 0 600 hsbw 0 0 rmoveto 300 700 rlineto 300 -700 rlineto closepath endchar } ND
/Q { 0 500 hsbw 50 0 rmoveto 0 700 rlineto 300 0 rlineto 0 -700 rlineto closepath 0 callsubr endchar } ND
/ampersand { 0 500 hsbw 0 0 rmoveto 0 100 400 100 400 0 rrcurveto closepath endchar } ND
/space { 0 250 hsbw endchar } ND
end
end
readonly put
noaccess put
dup/FontName get exch definefont pop
mark currentfile closefile
"""


def seeds(folder):
    from fontTools import subset
    from fontTools.ttLib import TTFont

    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        text = os.path.join(tmp, "tiny.txt")
        open(text, "w").write(TINY_TYPE1)
        pfa = os.path.join(tmp, "tiny.pfa")
        subprocess.run(["t1asm", "-a", text, pfa], check=True)
        type1(pfa, "-", os.path.join(folder, "font-type1"))
        type1(pfa, "-", os.path.join(folder, "font-type1-truncated"), "truncated")

        def subset_font(source, out):
            options = subset.Options()
            options.glyph_names = True
            options.notdef_outline = True
            font = TTFont(source)
            s = subset.Subsetter(options)
            s.populate(text="AgQ& Wave")
            s.subset(font)
            font.save(out)

        ttf = os.path.join(tmp, "dejavu.ttf")
        subset_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ttf)
        truetype(ttf, os.path.join(folder, "font-truetype"), "32", "WinAnsiEncoding")
        otf = os.path.join(tmp, "nimbus.otf")
        subset_font("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", otf)
        cff(otf, os.path.join(folder, "font-cff"))
        subprocess.run([sys.executable, os.path.join(here, "../../fonts/tests/type42_font.py"), "fixtures", tmp],
                       check=True, stdout=subprocess.DEVNULL)
        truetype(os.path.join(tmp, "symbol.ttf"), os.path.join(folder, "font-truetype-symbolic"), "4")
        type0(ttf, os.path.join(folder, "font-type0-truetype"), "truetype-map", "embedded")
        type0(otf, os.path.join(folder, "font-type0-opentype"), "opentype", "Identity-H")
        cid_cff = os.path.join(tmp, "cid.cff")
        subprocess.run([sys.executable, os.path.join(here, "../../fonts/tests/cff_fonts.py"), "cid", "3", cid_cff],
                       check=True, stdout=subprocess.DEVNULL)
        type0(cid_cff, os.path.join(folder, "font-type0-cff"), "cff-cid", "Identity-H")
        type0(cid_cff, os.path.join(folder, "font-type0-cff-relabelled"), "cff-cid", "Identity-H", "relabelled")
        type0(ttf, os.path.join(folder, "font-type0-truetype-nomaxp"), "truetype-map", "Identity-H", "nomaxp")
        type0(pfa, os.path.join(folder, "font-type0-type1"), "type1", "Identity-H")


if __name__ == "__main__":
    kind, args = sys.argv[1], sys.argv[2:]
    {"type1": type1, "truetype": truetype, "cff": cff, "type0": type0, "type0-advances": type0_advances, "cmap": replace_cmap, "seeds": seeds}[kind](*args)
