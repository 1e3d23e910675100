#!/usr/bin/env python3
"""Converting into PDF: q5 /opdf against Ghostscript's pdfwrite, in one
run, for the corpus PostScript files, generated PDF files of colour spaces
and functions (10, 100 and 1000 pages), and the corpus PDF files without
fonts and images that q5 converts. For each file: the wall time and the
processor time (user and system) of each, best of a few runs, their
ratios, and the peak memory of each process (getrusage of the child); then
the totals. Each run works on a copy in a
private folder, since q5 writes beside its input.

Usage: bench/q5_workfile_convert.py [build folder] [runs]
The corpus comes from $TESSEL_CORPUS or ../shared/corpus beside the
checkout (its ps and pdf folders).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
from classic_pdf import classic_pdf  # noqa: E402

# The twelve files of the corpus: line art, text (Type 3 fonts of captured
# glyphs in q5's output) and images.
FILES = ["alphabet.ps", "colorcir.ps", "doretree.ps", "escher.ps", "golfer.eps", "grayalph.ps",
         "ridt91.eps", "snowflak.ps", "spots.ps", "tiger.eps", "vasarely.ps", "waterfal.ps"]

# Some files use Ghostscript's own min, .max and QUIET; both programs run
# this first, so both convert the same program.
PROLOGUE = b"""/min where { pop } { /min { 2 copy gt { exch } if pop } bind def } ifelse
/.max where { pop } { /.max { 2 copy lt { exch } if pop } bind def } ifelse
/QUIET where { pop } { /QUIET true def } ifelse
"""


def corpus_folder(root, kind="ps"):
    env = os.environ.get("TESSEL_CORPUS")
    for base in ([env] if env else []) + [os.path.join(root, "..", "shared", "corpus")]:
        folder = os.path.join(base, kind)
        if os.path.isdir(folder):
            return folder
    return None


def pdf_file(objects):
    """A classic PDF of the objects (1 the catalog, 2 the page tree)."""
    return classic_pdf(objects)


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def colour_pages(pages):
    """Pages of 40 rectangles each in six colour spaces: a Separation with
    an exponential tint transform, DeviceN with a sampled one, a stitching
    and a calculator tint transform, Lab and Indexed."""
    spaces = (b"/CS0 [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
              b"/C1 [0.1 0.6 0.9 0] /N 1 >>] "
              b"/CS1 [/DeviceN [/Gold /Silver] /DeviceGray 3 0 R] "
              b"/CS2 [/Separation /Rust /DeviceRGB << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
              b"/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.6 0.2 0.1] /N 1 >> "
              b"<< /FunctionType 2 /Domain [0 1] /C0 [0.6 0.2 0.1] /C1 [0.2 0.1 0] /N 2 >>] >>] "
              b"/CS3 [/Separation /Teal /DeviceCMYK 4 0 R] "
              b"/CS4 [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
              b"/CS5 [/Indexed /DeviceRGB 2 <ff000000ff00c0e0f0>]")
    colours = [b"/CS0 cs %.2f scn", b"/CS1 cs %.2f 0.3 scn", b"/CS2 cs %.2f scn", b"/CS3 cs %.2f scn",
               b"/CS4 cs 60 %.0f -20 scn", b"/CS5 cs %.0f scn"]
    content = bytearray()
    for i in range(40):
        value = (i % 10) / 10.0
        if i % 6 == 4:
            value = value * 100 - 50
        if i % 6 == 5:
            value = i % 3
        content += colours[i % 6] % value + b" %d %d 50 40 re f\n" % (20 + (i % 8) * 70, 20 + (i // 8) * 60)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"",
               stream(b"/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 16",
                      b"\xff\xff\x80\x00\xc0\x00\x20\x00"),
               stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]",
                      b"{ dup 0.8 mul exch 0.3 mul 0 exch 0 exch }"),
               stream(b"", bytes(content))]
    kids = []
    for _ in range(pages):
        kids.append(b"%d 0 R" % (len(objects) + 1))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 400] /Resources << /ColorSpace << " +
                       spaces + b" >> >> /Contents 5 0 R >>")
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    return pdf_file(objects)


def plain_pdf(path):
    """pdffonts and pdfimages read the file and list neither fonts nor images."""
    for tool in (["pdffonts"], ["pdfimages", "-list"]):
        try:
            out = subprocess.run(tool + [path], capture_output=True, timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            return False
        if out.returncode != 0 or out.stdout.count(b"\n") != 2:
            return False
    return True


def run(argv, cwd):
    """Wall seconds, peak resident kilobytes and processor seconds (user and
    system) of one child process."""
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.chdir(cwd)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.monotonic() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise RuntimeError("%s failed (%s)" % (os.path.basename(argv[0]), "exit status %d" % os.WEXITSTATUS(status)
                                                   if os.WIFEXITED(status) else "signal %d" % os.WTERMSIG(status)))
    return elapsed, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def best(argv, cwd, runs):
    """The least wall seconds, the most kilobytes and the least processor
    seconds of a few runs."""
    results = [run(argv, cwd) for _ in range(runs)]
    return min(r[0] for r in results), max(r[1] for r in results), min(r[2] for r in results)


HEADER = "%-30s %9s %9s %7s %9s %9s %7s %10s %10s" % ("file", "q5 s", "gs s", "q5/gs", "q5 cpu", "gs cpu", "q5/gs",
                                                    "q5 KB", "gs KB")


def line(name, ours, theirs):
    """A file's figures: wall, processor time and memory of both."""
    return "%-30s %9.3f %9.3f %6.2fx %9.3f %9.3f %6.2fx %10d %10d" % (
        name, ours[0], theirs[0], ours[0] / theirs[0], ours[2], theirs[2], ours[2] / max(theirs[2], 1e-6), ours[1],
        theirs[1])


class TOTALS:
    """Wall and processor seconds summed over the files both converted."""

    def __init__(self):
        self.q5 = [0.0, 0.0]
        self.gs = [0.0, 0.0]
        self.files = 0

    def add(self, ours, theirs):
        self.q5 = [self.q5[0] + ours[0], self.q5[1] + ours[2]]
        self.gs = [self.gs[0] + theirs[0], self.gs[1] + theirs[2]]
        self.files += 1

    def text(self):
        if self.gs[0] <= 0:
            return "nothing compared"
        return "%-30s %9.3f %9.3f %6.2fx %9.3f %9.3f %6.2fx  (%d files)" % (
            "total", self.q5[0], self.gs[0], self.q5[0] / self.gs[0], self.q5[1], self.gs[1],
            self.q5[1] / max(self.gs[1], 1e-6), self.files)


def programs_and_corpus(kind="ps"):
    """From the command line (build folder, runs): q5, gs, the corpus folder
    of the kind and the runs per file; ends the script naming what is missing."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build", "main")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    q5 = os.path.join(build, "bin", "q5")
    gs = shutil.which("gs")
    corpus = corpus_folder(root, kind)
    if not os.access(q5, os.X_OK):
        sys.exit("no q5 in %s: build the targets q5 and q5_vm_image first" % build)
    if not gs:
        sys.exit("Ghostscript is missing: install the Debian package ghostscript (scripts/setup)")
    if not corpus:
        sys.exit("no corpus: set TESSEL_CORPUS or put it in ../shared/corpus")
    return q5, gs, corpus, runs


def main():
    q5, gs, corpus, runs = programs_and_corpus()
    print(HEADER)
    totals = TOTALS()
    with tempfile.TemporaryDirectory(prefix="q5-convert-") as work:
        with open(os.path.join(work, "prologue.ps"), "wb") as f:
            f.write(PROLOGUE)
        for name in FILES:
            source = os.path.join(corpus, name)
            if not os.path.exists(source):
                print("%-22s missing from the corpus" % name)
                continue
            shutil.copy(source, os.path.join(work, name))
            ours = best([q5, "/opdf", "prologue.ps", name], work, runs)
            theirs = best([gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                           "-sOutputFile=gs.pdf", "prologue.ps", name], work, runs)
            totals.add(ours, theirs)
            print(line(name, ours, theirs))
        # PDF input: generated files, then the corpus files that convert.
        inputs = []
        for pages in (10, 100, 1000):
            name = "colours-%d.in" % pages
            with open(os.path.join(work, name), "wb") as f:
                f.write(colour_pages(pages))
            inputs.append(name)
        pdf_corpus = corpus_folder(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "pdf")
        for name in sorted(os.listdir(pdf_corpus)) if pdf_corpus else []:
            source = os.path.join(pdf_corpus, name)
            if not name.endswith(".pdf") or not plain_pdf(source):
                continue
            shutil.copy(source, os.path.join(work, name[:-4] + ".in"))
            inputs.append(name[:-4] + ".in")
        for name in inputs:
            try:
                ours = best([q5, "/pdf", "/opdf", name], work, runs)
                theirs = best([gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                               "-sOutputFile=gs.pdf", name], work, runs)
            except RuntimeError as e:
                print("%-22s not converted: %s" % (name, e))
                continue
            totals.add(ours, theirs)
            print(line(name, ours, theirs))
    print(totals.text())


if __name__ == "__main__":
    main()
