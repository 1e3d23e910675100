#!/usr/bin/env python3
"""Memory that jobs free and make again, against Ghostscript, in one run:

1. fresh 64 KB strings: 200 a page (as a driver that allocates a row buffer
   for every image does), on 20, 100 and 500 pages, through "/opdf" against
   pdfwrite; processor time (user + system of the child) as a ratio, the
   system's share of q5's time, and q5's growth from size to size (5 for
   work that grows linearly);
2. a job that keeps its 64 KB strings until the VM runs out: q5 must end
   with "Out of memory"; its wall-clock and processor time and the system's
   share.

Times are the median of a few runs, q5's and Ghostscript's taking turns, as
in q5_long_jobs.py: the machine is shared, and its load moves both.

Usage: bench/q5_freed_memory.py [build folder] [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def strings_job(pages):
    return ("%%!PS\n1 1 %d {\n  /Helvetica findfont 12 scalefont setfont\n  0 1 199 { pop 65535 string pop } for\n"
            "  72 720 moveto (Page ) show 3 string cvs show\n  showpage\n} for\n" % pages).encode()


FILL_JOB = b"%!PS\n/keep null def\n{ /keep [keep 65535 string] def } loop\n"


def run(argv, cwd):
    """User and system seconds, wall-clock seconds, exit status and standard error of one child."""
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return usage.ru_utime, usage.ru_stime, wall, child.returncode, err.read().decode(errors="replace")


def median_of(results, pick):
    return statistics.median(pick(r) for r in results)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build", "main")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    q5 = os.path.join(build, "bin", "q5")
    gs = shutil.which("gs")
    if not os.access(q5, os.X_OK):
        sys.exit("no %s: build the targets q5 and q5_vm_image" % q5)
    if not gs:
        sys.exit("Ghostscript is missing: install the Debian package ghostscript (scripts/setup)")
    cpu = lambda r: r[0] + r[1]
    print("processor time (user + system), median of %d runs; ratios q5 / Ghostscript" % runs)
    print("\n%-26s %8s %8s %7s %11s" % ("fresh 64 KB strings", "q5 s", "gs s", "ratio", "q5 system"))
    with tempfile.TemporaryDirectory(prefix="q5-freed-") as work:
        before = None
        growth = []
        for pages in (20, 100, 500):
            name = "strings-%d.ps" % pages
            with open(os.path.join(work, name), "wb") as f:
                f.write(strings_job(pages))
            ours, theirs = [], []
            for _ in range(runs):
                ours.append(run([q5, "/opdf", name], work))
                theirs.append(run([gs, "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite",
                                   "-sOutputFile=gs.pdf", name], work))
            for r in ours + theirs:
                if r[3] != 0:
                    sys.exit("a run of %s failed (%d): %s" % (name, r[3], r[4][-500:]))
            q5_time, gs_time = median_of(ours, cpu), median_of(theirs, cpu)
            system = median_of(ours, lambda r: r[1] / max(cpu(r), 1e-9))
            print("%-26s %8.3f %8.3f %7.2f %10.0f%%" % ("/opdf %d pages" % pages, q5_time, gs_time, q5_time / gs_time,
                                                        100 * system))
            if before:
                growth.append("%d / %d pages %.2fx" % (pages, before[0], q5_time / before[1]))
            before = (pages, q5_time)
        print("q5's growth: " + ", ".join(growth))

        with open(os.path.join(work, "fill.ps"), "wb") as f:
            f.write(FILL_JOB)
        fills = [run([q5, "/opdf", "fill.ps"], work) for _ in range(runs)]
        for r in fills:
            if r[3] != 1 or "Out of memory" not in r[4]:
                sys.exit("the VM-filling job did not end with \"Out of memory\" (exit %d): %s" % (r[3], r[4][-500:]))
        print("\nVM filled until \"Out of memory\": %.2f s wall, %.2f s processor, system %.0f%%" %
              (median_of(fills, lambda r: r[2]), median_of(fills, cpu),
               100 * median_of(fills, lambda r: r[1] / max(cpu(r), 1e-9))))


if __name__ == "__main__":
    main()
