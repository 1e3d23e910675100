#!/usr/bin/env python3
"""Writes CIDFontType 0 fonts made of URW Type 1 glyphs for the CID tests.

  cid_fonts.py cidfont0 <out.ps> <Binary|Hex> [name]
      A CIDFont resource file: CIDs 1..26 are A..Z of NimbusSans-Regular
      (FD 0, plain charstrings, lenIV -1), CIDs 27..52 a..z of
      NimbusRoman-Regular (FD 1, encrypted, lenIV 4), CID 0 the sans
      .notdef, CIDs 53..59 empty (they show CID 0); CIDCount 60. Each FD's
      subroutines are reached through its subroutine map in GlyphData,
      which StartData reads (binary, or hexadecimal ending in '>').
  cid_fonts.py glyphdir <out.ps> [name]
      The same glyphs through a GlyphDirectory array, Subrs arrays in the
      FDs' Private dictionaries, no StartData.
  cid_fonts.py seeds <folder>
      GlyphData layouts for the q5_cidfont fuzz target: a header line of
      the font's numbers, then GlyphData.
"""
import os
import sys

from fontTools import t1Lib

URW = "/usr/share/fonts/type1/urw-base35"
CID_COUNT = 60


def load(name):
    f = t1Lib.T1Font(os.path.join(URW, name + ".t1"))
    f.parse()
    return f.font


def program(cs):
    if cs.bytecode is None:
        cs.compile()
    return bytes(cs.bytecode)


def encrypt(data, lenIV):
    if lenIV < 0:
        return data
    r = 4330
    out = bytearray()
    for b in bytes(range(lenIV)) + data:
        c = b ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def glyphs():
    """(fd, charstring bytes) per CID, and per FD its subroutines and lenIV."""
    sans, roman = load("NimbusSans-Regular"), load("NimbusRoman-Regular")
    fds = [(sans, -1), (roman, 4)]
    cids = [(0, encrypt(program(sans["CharStrings"][".notdef"]), -1))]
    for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
        cids.append((0, program(sans["CharStrings"][c])))
    for c in "abcdefghijklmnopqrstuvwxyz":
        cids.append((1, encrypt(program(roman["CharStrings"][c]), 4)))
    while len(cids) < CID_COUNT:
        cids.append((0, b""))
    subrs = [[encrypt(program(s), lenIV) for s in f["Private"]["Subrs"]] for f, lenIV in fds]
    return fds, cids, subrs


def private(font, lenIV, extra):
    p = font["Private"]
    keys = ["BlueValues", "StdHW", "StdVW", "StemSnapH", "StemSnapV"]
    items = ["/%s [%s]" % (k, " ".join(str(v) for v in p[k])) for k in keys if k in p]
    items.append("/BlueScale %s" % p.get("BlueScale", 0.039625))
    items.append("/lenIV %d" % lenIV)
    return "<< " + " ".join(items) + " " + extra + " >>"


def fd_dict(font, name, priv):
    return ("<< /FontName /%s /FontType 1 /PaintType 0 /FontMatrix [0.001 0 0 0.001 0 0] /Private %s >>"
            % (name, priv))


def header(name):
    return ("%%!PS-Adobe-3.0 Resource-CIDFont\n/CIDInit /ProcSet findresource begin\n20 dict begin\n"
            "/CIDFontName /%s def\n/CIDFontType 0 def\n"
            "/CIDSystemInfo 3 dict dup begin /Registry (Test) def /Ordering (URW) def /Supplement 0 def end def\n"
            "/FontBBox [-200 -300 1200 1000] def\n/FontMatrix [1 0 0 1 0 0] def\n/CIDCount %d def\n"
            % (name, CID_COUNT))


def glyph_data(fds, cids, subrs, fd_bytes=1, gd_bytes=3, sd_bytes=2):
    """GlyphData: the CID map, each FD's subroutine map, then the data."""
    cidmap_len = (CID_COUNT + 1) * (fd_bytes + gd_bytes)
    map_offsets, at = [], cidmap_len
    for s in subrs:
        map_offsets.append(at)
        at += (len(s) + 1) * sd_bytes
    data = bytearray()
    subr_maps = bytearray()
    for s in subrs:
        offs = []
        for sub in s:
            offs.append(at + len(data))
            data += sub
        offs.append(at + len(data))
        for o in offs:
            subr_maps += o.to_bytes(sd_bytes, "big")
    cidmap = bytearray()
    for fd, cs in cids:
        cidmap += fd.to_bytes(fd_bytes, "big") + (at + len(data)).to_bytes(gd_bytes, "big")
        data += cs
    cidmap += (0).to_bytes(fd_bytes, "big") + (at + len(data)).to_bytes(gd_bytes, "big")
    return bytes(cidmap + subr_maps + data), map_offsets


def cidfont0(kind, name):
    fds, cids, subrs = glyphs()
    data, map_offsets = glyph_data(fds, cids, subrs)
    fd_text = []
    for i, ((font, lenIV), s) in enumerate(zip(fds, subrs)):
        extra = "/SubrMapOffset %d /SDBytes 2 /SubrCount %d" % (map_offsets[i], len(s))
        fd_text.append(fd_dict(font, "%s-FD%d" % (name, i), private(font, lenIV, extra)))
    text = header(name) + "/CIDMapOffset 0 def\n/FDBytes 1 def\n/GDBytes 3 def\n"
    text += "/FDArray [\n" + "\n".join(fd_text) + "\n] def\n"
    head = text.encode("latin-1")
    if kind == "Binary":
        return head + b"(Binary) %d StartData " % len(data) + data + b"\n%%EndData\n%%EndResource\n"
    h = data.hex()
    body = "\n".join(h[i:i + 64] for i in range(0, len(h), 64))
    return head + b"(Hex) %d StartData\n" % len(data) + body.encode() + b">\n%%EndData\n%%EndResource\n"


def glyphdir(name):
    fds, cids, subrs = glyphs()
    fd_text = []
    for i, ((font, lenIV), s) in enumerate(zip(fds, subrs)):
        extra = "/Subrs [" + " ".join("<" + x.hex() + ">" for x in s) + "]"
        fd_text.append(fd_dict(font, "%s-FD%d" % (name, i), private(font, lenIV, extra)))
    text = header(name) + "/FDBytes 1 def\n/FDArray [\n" + "\n".join(fd_text) + "\n] def\n"
    entries = ["<%02x%s>" % (fd, cs.hex()) if cs else "null" for fd, cs in cids]
    text += "/GlyphDirectory [\n" + "\n".join(entries) + "\n] def\n"
    text += "CIDFontName currentdict /CIDFont defineresource pop end end\n"
    return text.encode("latin-1")


def seeds(folder):
    os.makedirs(folder, exist_ok=True)
    fds, cids, subrs = glyphs()
    for i, (fdb, gdb, sdb) in enumerate([(1, 3, 2), (2, 4, 4), (0, 2, 1)]):
        if sdb == 1 or (fdb == 0):
            cids_i = [(0, cs) for fd, cs in cids] if fdb == 0 else cids
            subrs_i = [s[:3] for s in subrs]
        else:
            cids_i, subrs_i = cids, subrs
        try:
            data, offsets = glyph_data(fds, cids_i, subrs_i, fdb, gdb, sdb)
        except OverflowError:
            continue
        head = "%d %d %d %d %d %d %d %d\n" % (fdb, gdb, sdb, CID_COUNT, offsets[0], len(subrs_i[0]),
                                              offsets[1], len(subrs_i[1]))
        with open(os.path.join(folder, "layout%d" % i), "wb") as out:
            out.write(head.encode() + data)


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "cidfont0":
        name = sys.argv[4] if len(sys.argv) > 4 else "GenCID"
        open(sys.argv[2], "wb").write(cidfont0(sys.argv[3], name))
    elif what == "glyphdir":
        name = sys.argv[3] if len(sys.argv) > 3 else "GenCIDDir"
        open(sys.argv[2], "wb").write(glyphdir(name))
    elif what == "seeds":
        seeds(sys.argv[2])
    else:
        sys.exit("unknown command " + what)
