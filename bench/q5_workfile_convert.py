#!/usr/bin/env python3
"""Converting the corpus PostScript files into PDF: q5 /opdf against
Ghostscript's pdfwrite, in one run. For each file: the wall time of each
(best of a few runs), their ratio, and the peak memory of each process
(getrusage of the child). Each run works on a copy in a private folder,
since q5 writes beside its input.

Usage: bench/q5_workfile_convert.py [build folder] [runs]
The corpus comes from $TESSEL_CORPUS/ps or ../shared/corpus/ps beside the
checkout.
"""
import os
import shutil
import sys
import tempfile
import time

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


def corpus_folder(root):
    env = os.environ.get("TESSEL_CORPUS")
    for base in ([env] if env else []) + [os.path.join(root, "..", "shared", "corpus")]:
        folder = os.path.join(base, "ps")
        if os.path.isdir(folder):
            return folder
    return None


def run(argv, cwd):
    """Wall seconds and peak resident kilobytes of one child process."""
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
        raise RuntimeError("%s failed (status %d)" % (argv[0], status))
    return elapsed, usage.ru_maxrss


def best(argv, cwd, runs):
    results = [run(argv, cwd) for _ in range(runs)]
    return min(r[0] for r in results), max(r[1] for r in results)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build", "main")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    q5 = os.path.join(build, "bin", "q5")
    gs = shutil.which("gs")
    corpus = corpus_folder(root)
    if not os.access(q5, os.X_OK):
        sys.exit("no q5 in %s: build the targets q5 and q5_vm_image first" % build)
    if not gs:
        sys.exit("Ghostscript is missing: install the Debian package ghostscript (scripts/setup)")
    if not corpus:
        sys.exit("no corpus: set TESSEL_CORPUS or put it in ../shared/corpus")
    print("%-12s %10s %10s %7s %10s %10s" % ("file", "q5 s", "gs s", "q5/gs", "q5 KB", "gs KB"))
    total_q5 = total_gs = 0.0
    with tempfile.TemporaryDirectory(prefix="q5-convert-") as work:
        with open(os.path.join(work, "prologue.ps"), "wb") as f:
            f.write(PROLOGUE)
        for name in FILES:
            source = os.path.join(corpus, name)
            if not os.path.exists(source):
                print("%-12s missing from the corpus" % name)
                continue
            shutil.copy(source, os.path.join(work, name))
            q5_time, q5_kb = best([q5, "/opdf", "prologue.ps", name], work, runs)
            gs_time, gs_kb = best([gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                   "-sOutputFile=gs.pdf", "prologue.ps", name], work, runs)
            total_q5 += q5_time
            total_gs += gs_time
            print("%-12s %10.3f %10.3f %6.2fx %10d %10d" % (name, q5_time, gs_time, q5_time / gs_time, q5_kb, gs_kb))
    if total_gs > 0:
        print("%-12s %10.3f %10.3f %6.2fx" % ("total", total_q5, total_gs, total_q5 / total_gs))


if __name__ == "__main__":
    main()
