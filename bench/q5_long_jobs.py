#!/usr/bin/env python3
"""Long jobs against Ghostscript, in one run, as ratios:

1. "/opdf" against pdfwrite on 20, 200 and 2,000 pages of mixed text and
   paths (headings, paragraphs in four fonts, rules, filled and stroked
   shapes), with the work files' sizes;
2. q5-raster (glyphs from the cache, "-cache") against Ghostscript's gray
   raster at 72 dpi on the same pages;
3. a 20-megapixel RGB image through "/opdf": time, peak memory and size,
   the size against lossless Flate with the PNG Up filter (zlib level 9);
4. start-up: q5 on an empty file against "gs -dNODISPLAY";
5. the work-file line's switches ("/colorseparation /r=2540 /findtrim
   /ppdf") on 200 pages against "/opdf" alone: the previews' share.

Times are processor time (user + system of the child, from wait4), the
median of a few runs, q5's and Ghostscript's runs taking turns: the machine
is shared, and wall-clock times swing with the others' builds. Peak memory
is the child's largest resident size.

Usage: bench/q5_long_jobs.py [build folder] [runs] [measurements]
measurements: a comma-separated choice of opdf, raster, image, startup and
line (all of them when left out; raster and line use opdf's pages).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zlib

WORDS = ("the quick brown fox jumps over lazy dog imposition signature sheet plate proof colour press ink "
         "paper fold").split()
FONTS = ["/Times-Roman", "/Helvetica", "/Times-Bold", "/Courier"]


def mixed_pages(pages):
    """PostScript of `pages` pages of text and paths, the same every run."""
    seed = 7
    def rand():  # a small LCG: the pages do not depend on Python's random
        nonlocal seed
        seed = (seed * 1103515245 + 12345) % 2147483648
        return seed / 2147483648.0
    out = ["%!PS-Adobe-3.0\n"]
    for p in range(pages):
        out.append("/Helvetica-Bold findfont 18 scalefont setfont 0 0 0.4 setrgbcolor 72 740 moveto "
                   "(Chapter %d: press notes) show\n" % (p + 1))
        y = 710
        for para in range(4):
            out.append("%s findfont 10 scalefont setfont 0 setgray\n" % FONTS[para])
            for _ in range(9):
                text = " ".join(WORDS[int(rand() * len(WORDS))] for _ in range(11))
                out.append("72 %d moveto (%s) show\n" % (y, text))
                y -= 12
            y -= 8
            out.append("0.5 setlinewidth 0.6 setgray 72 %d moveto 540 %d lineto stroke\n" % (y + 4, y + 4))
        for _ in range(8):
            x0, y0 = 72 + rand() * 428, 60 + rand() * 180
            out.append("%.2f %.2f %.2f setrgbcolor %.1f %.1f moveto %.1f %.1f rlineto %.1f %.1f rlineto closepath fill\n"
                       % (rand(), rand(), rand(), x0, y0, rand() * 80 - 40, rand() * 80 - 40, rand() * 80 - 40,
                          rand() * 80 - 40))
            out.append("1 setlinewidth 0 0 1 setrgbcolor newpath %.1f %.1f 20 0 360 arc stroke\n" % (x0, y0))
        out.append("showpage\n")
    return "".join(out).encode()


IMAGE_W, IMAGE_H = 5472, 3648  # 19.96 megapixels


def image_rows():
    """The rows of the 20 MP image: smooth ramps with a coarse pattern."""
    red = bytes(x * 255 // IMAGE_W for x in range(IMAGE_W))
    for y in range(IMAGE_H):
        row = bytearray(IMAGE_W * 3)
        row[0::3] = red
        row[1::3] = bytes([y * 255 // IMAGE_H]) * IMAGE_W
        row[2::3] = bytes(((x // 7 + y // 5) & 0x3F) + 96 for x in range(IMAGE_W))
        yield bytes(row)


def write_image_job(path):
    with open(path, "wb") as f:
        f.write(b"%%!PS\ngsave 10 10 translate 575 383 scale\n%d %d 8 [%d 0 0 -%d 0 %d] currentfile false 3 colorimage\n"
                % (IMAGE_W, IMAGE_H, IMAGE_W, IMAGE_H, IMAGE_H))
        for row in image_rows():
            f.write(row)
        f.write(b"\ngrestore showpage\n")


def up_filtered_flate_size():
    """Lossless Flate of the image with the PNG Up filter on every row."""
    z = zlib.compressobj(9)
    size = 0
    previous = bytes(IMAGE_W * 3)
    for row in image_rows():
        # Byte-wise (row - previous) mod 256 without a loop: each byte gets
        # a 16-bit lane with a guard bit, so no borrow crosses lanes.
        a = bytearray(len(row) * 2)
        a[0::2] = row
        a[1::2] = b"\x01" * len(row)
        b = bytearray(len(row) * 2)
        b[0::2] = previous
        diff = (int.from_bytes(a, "little") - int.from_bytes(b, "little")).to_bytes(len(a), "little")[0::2]
        size += len(z.compress(b"\x02" + diff))
        previous = row
    return size + len(z.flush())


# The measured program runs under a small helper process: a child's peak
# resident size counts what it held before exec, so a child forked from
# this script (which held the image's rows) would report this script's size.
# The helper starts it with posix_spawn, which shares the helper's memory
# until the exec (no copy of the helper to fault in and tear down), so the
# child's processor time is the program's own: a forked copy of the Python
# helper cost about 20 ms of it, a constant that weighed on a short run
# (start-up) far more than on Ghostscript's longer one.
SPAWN = """import os, sys
null = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]
pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ, file_actions=null)
_, status, usage = os.wait4(pid, 0)
print(usage.ru_utime + usage.ru_stime, usage.ru_maxrss, os.waitstatus_to_exitcode(status))
"""


def run(argv, cwd):
    """Processor seconds and peak resident kilobytes of one child."""
    out = subprocess.run([sys.executable, "-c", SPAWN] + argv, cwd=cwd, capture_output=True, check=True).stdout
    seconds, kilobytes, status = out.split()
    if int(status) != 0:
        raise RuntimeError("%s failed (%s): %s" % (os.path.basename(argv[0]), status.decode(), " ".join(argv[1:])))
    return float(seconds), int(kilobytes)


def median(argv, cwd, runs):
    results = [run(argv, cwd) for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


def paired(first, second, cwd, runs, after_first=None):
    """Medians (time, peak) of two programs whose runs take turns, so that
    both meet the same changes of the machine's load; `after_first` runs
    after each run of the first (to read its output before the second
    overwrites it)."""
    a, b = [], []
    for _ in range(runs):
        a.append(run(first, cwd))
        if after_first:
            after_first()
        b.append(run(second, cwd))
    return ((statistics.median(r[0] for r in a), max(r[1] for r in a)),
            (statistics.median(r[0] for r in b), max(r[1] for r in b)))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build", "main")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    chosen = set(sys.argv[3].split(",")) if len(sys.argv) > 3 else {"opdf", "raster", "image", "startup", "line"}
    unknown = chosen - {"opdf", "raster", "image", "startup", "line"}
    if unknown:
        sys.exit("unknown measurements: %s" % ", ".join(sorted(unknown)))
    q5 = os.path.join(build, "bin", "q5")
    raster = os.path.join(build, "bin", "q5-raster")
    gs = shutil.which("gs")
    for program in (q5, raster):
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build the targets q5, q5_vm_image, q5-raster and q5_raster_vm_image" % program)
    if not gs:
        sys.exit("Ghostscript is missing: install the Debian package ghostscript (scripts/setup)")
    gs_pdf = [gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=gs.pdf"]
    print("processor time, median of %d runs; ratios q5 / Ghostscript" % runs)
    with tempfile.TemporaryDirectory(prefix="q5-long-") as work:
        for pages in (20, 200, 2000):
            if chosen & {"opdf", "raster", "line"}:
                with open(os.path.join(work, "mixed-%d.ps" % pages), "wb") as f:
                    f.write(mixed_pages(pages))
        if "opdf" in chosen:
            print("\n%-28s %8s %8s %7s %10s %10s %7s" % ("mixed pages", "q5 s", "gs s", "ratio", "q5 bytes",
                                                        "gs bytes", "size"))
            for pages in (20, 200, 2000):
                name = "mixed-%d.ps" % pages
                sizes = []
                (q5_time, _), (gs_time, _) = paired(
                    [q5, "/opdf", name], gs_pdf + [name], work, runs,
                    lambda: sizes.append(os.path.getsize(os.path.join(work, "mixed-%d.pdf" % pages))))
                q5_size = sizes[-1]
                gs_size = os.path.getsize(os.path.join(work, "gs.pdf"))
                print("%-28s %8.3f %8.3f %7.2f %10d %10d %7.2f" % ("/opdf %d pages" % pages, q5_time, gs_time,
                                                                  q5_time / gs_time, q5_size, gs_size,
                                                                  q5_size / gs_size))
        if "raster" in chosen:
            print()
            for pages in (20, 200, 2000):
                name = "mixed-%d.ps" % pages

                def clear_pages():
                    for f in os.listdir(work):
                        if f.endswith(".pgm"):
                            os.unlink(os.path.join(work, f))

                (q5_time, _), (gs_time, _) = paired(
                    [raster, "-cache", "-o", "page", "/r=72", "/x=.612", "/y=.792", "/nosetpage", name],
                    [gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", "-r72", "-dGraphicsAlphaBits=1",
                     "-sOutputFile=gs-%d.pgm", name], work, runs, clear_pages)
                clear_pages()
                print("%-28s %8.3f %8.3f %7.2f" % ("q5-raster %d pages" % pages, q5_time, gs_time, q5_time / gs_time))

        if "image" in chosen:
            write_image_job(os.path.join(work, "image.ps"))
            (q5_time, q5_kb), (gs_time, gs_kb) = paired(
                [q5, "/opdf", "image.ps"],
                gs_pdf + ["-dAutoFilterColorImages=false", "-dColorImageFilter=/FlateEncode", "image.ps"], work, runs)
            q5_size = os.path.getsize(os.path.join(work, "image.pdf"))
            reference = up_filtered_flate_size()
            print("\n20 MP image: q5 %.3f s, gs %.3f s, ratio %.2f; peak q5 %d KB, gs %d KB" %
                  (q5_time, gs_time, q5_time / gs_time, q5_kb, gs_kb))
            print("20 MP image: work file %d bytes, Flate with the Up filter %d bytes, ratio %.2f" %
                  (q5_size, reference, q5_size / reference))

        if "startup" in chosen:
            with open(os.path.join(work, "empty.ps"), "wb") as f:
                f.write(b"\n")
            (q5_time, _), (gs_time, _) = paired([q5, "empty.ps"],
                                                [gs, "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "empty.ps"], work,
                                                max(runs, 15))
            print("\nstart-up: q5 %.3f s, gs -dNODISPLAY %.3f s, ratio %.2f" % (q5_time, gs_time, q5_time / gs_time))

        if "line" in chosen:
            (main_time, _), (plain_time, _) = paired(
                [q5, "/colorseparation", "/r=2540", "/findtrim", "/ppdf", "mixed-200.ps"], [q5, "/opdf", "mixed-200.ps"],
                work, runs)
            print("\nwork-file line on 200 pages: %.3f s, /opdf alone %.3f s: %.1fx, previews' share %.0f %%" %
                  (main_time, plain_time, main_time / plain_time, 100 * (main_time - plain_time) / main_time))


if __name__ == "__main__":
    main()
