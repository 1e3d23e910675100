#!/usr/bin/env python3
"""Instructions q5 executes, one build against another, as ratios.

For changes whose cost is a few percent, which wall-clock times on a shared
machine cannot show: each job runs once under `valgrind --tool=callgrind`
with each build's q5 (or q5-raster), and the ratio of the instruction
counts is printed. The jobs are those of the long-job, preview and raster
benchmarks, and loops of colour procedures (tint transforms, Indexed
lookups, CIE decode procedures), each at sizes growing tenfold.

Usage: bench/q5_instruction_ratio.py <build folder> <anchor build folder> [job ...]
(a build folder such as build/main; the anchor is the build compared with,
for instance one of the commit before a change). Without job names every
job runs; `--list` names them.
"""
import importlib.util
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("TESSEL_CORPUS", os.path.join(HERE, "..", "..", "shared", "corpus"))
WHITE = "/WhitePoint [0.9505 1 1.089]"


def mixed_pages(pages):
    found = importlib.util.spec_from_file_location("long_jobs", os.path.join(HERE, "q5_long_jobs.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.mixed_pages(pages)


def shapes(n):
    """n filled and stroked shapes in random colours, as the raster benchmark draws."""
    r = random.Random(n)
    out = []
    for i in range(n):
        x, y = r.uniform(0, 612), r.uniform(0, 792)
        d = lambda: f"{r.uniform(-40, 40):.2f}"
        s = f"{r.random():.4f} {r.random():.4f} {r.random():.4f} setrgbcolor {x:.2f} {y:.2f} moveto "
        if i % 3 == 0:
            s += f"{d()} {d()} rlineto {d()} {d()} rlineto closepath fill"
        elif i % 3 == 1:
            s += " ".join(d() for _ in range(6)) + " rcurveto closepath eofill"
        else:
            s += f"{d()} {d()} rlineto stroke"
        out.append(s)
    return ("\n".join(out) + "\nshowpage\n").encode()


def colour_loop(space, colour, n):
    """n fills, each after a setcolor whose procedure runs."""
    return (f"{space} setcolorspace 0 1 {n - 1} {{ /i exch def {colour} "
            f"i 50 mod 10 mul i 500 mod 0.5 mul 8 8 rectfill }} for showpage\n").encode()


TINT = "[/Separation /Spot /DeviceCMYK {dup 0.5 mul 0 0.1 4 -1 roll}]"
INDEXED = "[/Indexed /DeviceRGB 255 {255 div dup 0.5 mul 1 index 0.25 mul}]"
CIE = f"[/CIEBasedABC << /DecodeABC [{{0.9 mul}} {{}} {{}}] {WHITE} >>]"

# name -> (program, q5 or q5-raster, words before the file, file name)
def jobs():
    j = {}
    for pages in (20, 200):
        j[f"opdf-mixed-{pages}"] = (lambda p=pages: mixed_pages(p), "q5", ["/opdf"], "job.ps")
    tiger = os.path.join(CORPUS, "ps", "tiger.eps")
    if os.path.exists(tiger):
        for dpi in (30, 95, 300):
            j[f"preview-tiger-{dpi}"] = (lambda: open(tiger, "rb").read(), "q5", ["/pv", f"/pvr={dpi}"], "job.eps")
        j["raster-tiger"] = (lambda: open(tiger, "rb").read(), "q5-raster",
                             ["-o", "out", "/r=300", "/x=.612", "/y=.792", "/nosetpage", "/rgb"], "job.eps")
    for n in (100, 1000, 10000):
        j[f"raster-shapes-{n}"] = (lambda n=n: shapes(n), "q5-raster",
                                   ["-o", "out", "/r=300", "/x=.612", "/y=.792", "/nosetpage", "/rgb"], "job.ps")
    for n in (100, 1000, 10000):
        j[f"opdf-tint-{n}"] = (lambda n=n: colour_loop(TINT, "i 1000 div setcolor", n), "q5", ["/opdf"], "job.ps")
        j[f"opdf-indexed-{n}"] = (lambda n=n: colour_loop(INDEXED, "i 256 mod setcolor", n), "q5", ["/opdf"], "job.ps")
        j[f"opdf-cie-{n}"] = (lambda n=n: colour_loop(CIE, "i 1000 div 0.5 0.5 setcolor", n), "q5", ["/opdf"],
                              "job.ps")
    return j


def instructions(build, program, words, source, name):
    binary = os.path.join(build, "bin", program)
    with tempfile.TemporaryDirectory(prefix="q5-instructions-") as work:
        with open(os.path.join(work, name), "wb") as f:
            f.write(source)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
        r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", binary] + words + [name],
                           cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
        m = re.search(r"Collected : (\d+)", r.stderr)
        if not m:
            sys.exit(f"{program} under callgrind gave no count:\n{r.stderr[-2000:]}")
        return int(m.group(1))


def main():
    if "--list" in sys.argv:
        print("\n".join(jobs()))
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    if not shutil.which("valgrind"):
        sys.exit("valgrind is missing: install the Debian package valgrind")
    build, anchor = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    chosen = sys.argv[3:] or list(jobs())
    print(f"{'job':<24} {'instructions':>15} {'anchor':>15} {'ratio':>7}")
    for name in chosen:
        make, program, words, file_name = jobs()[name]
        source = make()
        ours = instructions(build, program, words, source, file_name)
        theirs = instructions(anchor, program, words, source, file_name)
        print(f"{name:<24} {ours:>15,} {theirs:>15,} {ours / theirs:>7.4f}", flush=True)


if __name__ == "__main__":
    main()
