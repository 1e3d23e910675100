#!/usr/bin/env python3
"""A small image under a large 1-bit soft mask, drawn again and again (as
slides drawn from one picture are): q5 /opdf against Ghostscript's
pdfwrite, in one run, in processor time (user and system, best of a few
runs) and as their ratio. Generated files whose masks grow tenfold (43,
433 and 4332 rows of 34862 pixels, each image drawn 40 times), then the
corpus file of that shape (issue16263.pdf) when the corpus has it.

Usage: bench/q5_soft_mask_convert.py [build folder] [runs]
"""
import os
import shutil
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from q5_workfile_convert import pdf_file, programs_and_corpus, run, stream  # noqa: E402

MASK_WIDTH = 34862
DRAWS = 40


def soft_mask_pdf(rows):
    """One page drawing a 2 x 2 image with a soft mask of `rows` rows 40
    times over; the mask's rows are stripes that move along."""
    row_bytes = (MASK_WIDTH + 7) // 8
    mask = bytearray()
    for y in range(rows):
        mask += bytes(((0xF0 >> (y % 4)) | (0x0F << (y % 4))) & 0xFF for _ in range(row_bytes))
    content = bytearray()
    for i in range(DRAWS):
        content += b"q 500 0 0 60 %d %d cm /Im0 Do Q\n" % (20 + (i % 2) * 520, 20 + (i // 2) * 70)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1100 1450] /Resources << /XObject << /Im0 5 0 R >> >> "
               b"/Contents 4 0 R >>",
               stream(b"", bytes(content)),
               stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 1 "
                      b"/ColorSpace [/Indexed /DeviceRGB 1 <000000ffffff>] /SMask 6 0 R", b"\x40\x80"),
               stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray "
                      b"/Filter /FlateDecode" % (MASK_WIDTH, rows), zlib.compress(bytes(mask)))]
    return pdf_file(objects)


def cpu_best(argv, cwd, runs):
    """Processor seconds of the child, the least of `runs` runs."""
    return min(run(argv, cwd)[2] for _ in range(runs))


def main():
    q5, gs, corpus, runs = programs_and_corpus("pdf")
    print("%-22s %10s %10s %7s" % ("file", "q5 cpu s", "gs cpu s", "q5/gs"))
    with tempfile.TemporaryDirectory(prefix="q5-softmask-") as work:
        inputs = []
        for rows in (43, 433, 4332):
            name = "softmask-%d.in" % rows
            with open(os.path.join(work, name), "wb") as f:
                f.write(soft_mask_pdf(rows))
            inputs.append(name)
        if os.path.exists(os.path.join(corpus, "issue16263.pdf")):
            shutil.copy(os.path.join(corpus, "issue16263.pdf"), os.path.join(work, "issue16263.in"))
            inputs.append("issue16263.in")
        for name in inputs:
            q5_cpu = cpu_best([q5, "/pdf", "/opdf", name], work, runs)
            gs_cpu = cpu_best([gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=gs.pdf",
                               name], work, runs)
            print("%-22s %10.3f %10.3f %6.2fx" % (name, q5_cpu, gs_cpu, q5_cpu / gs_cpu))


if __name__ == "__main__":
    main()
