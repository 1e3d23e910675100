#!/usr/bin/env python3
"""The whole PDF corpus converted into PDF: q5 /opdf against Ghostscript's
pdfwrite, in one run. For each file: the wall and processor times of each
(best of a few runs), their ratios, and the peak memory of each process
(os.wait4's rusage of the child); then the totals over the files both
convert. A file that q5
stops on (a named error) or Ghostscript refuses is listed and left out of
the totals. Each run works on a copy in a private folder, since q5 writes
beside its input.

Usage: bench/q5_pdf_corpus_convert.py [build folder] [runs]
The corpus comes from $TESSEL_CORPUS or ../shared/corpus beside the
checkout (its pdf folder).
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from q5_workfile_convert import HEADER, TOTALS, best, line, programs_and_corpus  # noqa: E402


def measured(argv, cwd, runs):
    """(seconds, kilobytes, processor seconds), or the reason the program failed."""
    try:
        return best(argv, cwd, runs)
    except RuntimeError as e:
        return str(e)


def main():
    q5, gs, corpus, runs = programs_and_corpus("pdf")
    print(HEADER)
    totals = TOTALS()
    with tempfile.TemporaryDirectory(prefix="q5-pdf-corpus-") as work:
        for name in sorted(n for n in os.listdir(corpus) if n.endswith(".pdf")):
            copy = name[:-4] + ".in"
            shutil.copy(os.path.join(corpus, name), os.path.join(work, copy))
            ours = measured([q5, "/pdf", "/opdf", copy], work, runs)
            theirs = measured([gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                               "-sOutputFile=gs.pdf", copy], work, runs)
            if isinstance(ours, str) or isinstance(theirs, str):
                print("%-22s not compared: %s" % (name, "q5: " + ours if isinstance(ours, str) else "gs: " + theirs))
                continue
            totals.add(ours, theirs)
            print(line(name, ours, theirs))
    print(totals.text())


if __name__ == "__main__":
    main()
