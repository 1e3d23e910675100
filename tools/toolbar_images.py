#!/usr/bin/env python3
"""Draws the program's toolbar images (16 x 15 pixels, and 32 x 30 for 2x
screens) and writes them with their Qt resource file:

    tools/toolbar_images.py tessel/app/images

Each image is a few shapes on a transparent ground, drawn at both scales
from the same 1x coordinates; the build compiles the PNG files into the app
library (tessel/app/images/toolbar_images.qrc). A command's image is named
after its id ("cmd-<id>"), a state image as tessel/app/commands/
CommandTables.h names it ("rotate-<code>", "invert-on", "lock-on")."""
import os
import struct
import sys
import zlib

W, H = 16, 15

BLACK = (0, 0, 0, 255)
GREY = (128, 128, 128, 255)
LIGHT = (212, 208, 200, 255)
WHITE = (255, 255, 255, 255)
BLUE = (0, 64, 192, 255)
NAVY = (0, 0, 128, 255)
RED = (200, 0, 0, 255)
GREEN = (0, 128, 0, 255)
YELLOW = (240, 200, 0, 255)
TEAL = (0, 128, 128, 255)
PAGE = (255, 255, 240, 255)


class Canvas:
    def __init__(self, scale):
        self.s = scale
        self.w, self.h = W * scale, H * scale
        self.px = [[(0, 0, 0, 0)] * self.w for _ in range(self.h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        """Fills the 1x pixels x0..x1, y0..y1 (inclusive)."""
        s = self.s
        for y in range(y0 * s, (y1 + 1) * s):
            for x in range(x0 * s, (x1 + 1) * s):
                self.dot(x, y, c)

    def box(self, x0, y0, x1, y1, c, inside=None):
        if inside:
            self.fill(x0, y0, x1, y1, inside)
        self.fill(x0, y0, x1, y0, c)
        self.fill(x0, y1, x1, y1, c)
        self.fill(x0, y0, x0, y1, c)
        self.fill(x1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c):
        """A one-pixel (at 1x) line between pixel centres."""
        s = self.s
        ax, ay, bx, by = x0 * s, y0 * s, x1 * s, y1 * s
        steps = max(abs(bx - ax), abs(by - ay), 1)
        for i in range(steps + 1):
            x = ax + (bx - ax) * i // steps
            y = ay + (by - ay) * i // steps
            for dy in range(s):
                for dx in range(s):
                    self.dot(x + dx, y + dy, c)

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
        head = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def page(c, x0=3, y0=1, x1=12, y1=13, ink=BLACK, ground=PAGE):
    c.box(x0, y0, x1, y1, ink, ground)


def text_lines(c, x0, x1, ys, ink=GREY):
    for y in ys:
        c.line(x0, y, x1, y, ink)


def arrow_left(c, x0, x1, y, ink):
    c.line(x0, y, x1, y, ink)
    c.line(x0, y, x0 + 3, y - 3, ink)
    c.line(x0, y, x0 + 3, y + 3, ink)


def arrow_right(c, x0, x1, y, ink):
    c.line(x0, y, x1, y, ink)
    c.line(x1, y, x1 - 3, y - 3, ink)
    c.line(x1, y, x1 - 3, y + 3, ink)


def new_job(c):  # 32861: a sheet with pages on it
    page(c, 2, 1, 13, 13)
    for x0, y0 in ((4, 3), (9, 3), (4, 8), (9, 8)):
        c.fill(x0, y0, x0 + 2, y0 + 3, BLUE)


def new_manual(c):  # 57600: a blank page with a folded corner
    page(c, 3, 1, 12, 13)
    c.line(10, 1, 12, 3, BLACK)
    c.fill(10, 2, 11, 3, LIGHT)


def open_file(c):  # 57601: an open folder
    c.box(1, 4, 12, 13, BLACK, YELLOW)
    c.fill(2, 3, 5, 3, BLACK)
    c.line(4, 8, 15, 8, BLACK)
    c.line(4, 8, 1, 13, BLACK)
    c.line(15, 8, 12, 13, BLACK)
    c.line(10, 1, 13, 1, BLACK)
    c.line(13, 1, 13, 4, BLACK)


def save(c):  # 57603: a disk
    c.box(1, 1, 14, 13, BLACK, NAVY)
    c.box(4, 1, 11, 6, BLACK, WHITE)
    c.fill(5, 9, 10, 13, LIGHT)
    c.fill(8, 10, 9, 12, NAVY)


def print_(c):  # 57607: a printer
    c.box(4, 1, 11, 5, BLACK, WHITE)
    c.box(1, 5, 14, 11, BLACK, LIGHT)
    c.box(4, 9, 11, 14, BLACK, WHITE)
    c.fill(12, 7, 12, 7, GREEN)


def undo(c):  # 57643: an arrow curving back to the left
    c.line(4, 6, 11, 6, NAVY)
    c.line(11, 6, 13, 8, NAVY)
    c.line(13, 8, 13, 10, NAVY)
    c.line(13, 10, 11, 12, NAVY)
    c.line(4, 6, 7, 3, NAVY)
    c.line(4, 6, 7, 9, NAVY)


def redo(c):  # 57644: the mirror of undo
    c.line(4, 6, 11, 6, NAVY)
    c.line(4, 6, 2, 8, NAVY)
    c.line(2, 8, 2, 10, NAVY)
    c.line(2, 10, 4, 12, NAVY)
    c.line(11, 6, 8, 3, NAVY)
    c.line(11, 6, 8, 9, NAVY)


def rotate_at(quarter, mirrored=False):
    """A page with a marked top edge, turned by quarter turns (and
    mirrored), with the turning arrow: the rotate button's images."""
    def draw(c):
        marks = [(4, 3, 11, 4), (10, 3, 11, 10), (4, 9, 11, 10), (4, 3, 5, 10)]
        c.box(3, 2, 12, 11, BLACK, PAGE)
        x0, y0, x1, y1 = marks[quarter % 4]
        c.fill(x0, y0, x1, y1, RED if not mirrored else BLUE)
        c.line(13, 4, 13, 12, GREEN)
        c.line(13, 12, 8, 13, GREEN)
        c.line(8, 13, 10, 11, GREEN)
        c.line(8, 13, 10, 14, GREEN)
    return draw


def invert(c, on=False):  # 32885: a page and its negative
    c.box(1, 2, 7, 12, BLACK, BLACK if on else WHITE)
    c.box(8, 2, 14, 12, BLACK, WHITE if on else BLACK)
    c.fill(3, 5, 5, 9, WHITE if on else BLACK)
    c.fill(10, 5, 12, 9, BLACK if on else WHITE)


def mirror_y(c):  # 32886: flipped top to bottom
    c.line(1, 7, 14, 7, GREY)
    c.line(7, 1, 4, 5, BLUE)
    c.line(7, 1, 10, 5, BLUE)
    c.line(4, 5, 10, 5, BLUE)
    c.line(7, 13, 4, 9, RED)
    c.line(7, 13, 10, 9, RED)
    c.line(4, 9, 10, 9, RED)


def mirror_x(c):  # 32887: flipped left to right
    c.line(7, 0, 7, 14, GREY)
    c.line(1, 7, 5, 4, BLUE)
    c.line(1, 7, 5, 10, BLUE)
    c.line(5, 4, 5, 10, BLUE)
    c.line(13, 7, 9, 4, RED)
    c.line(13, 7, 9, 10, RED)
    c.line(9, 4, 9, 10, RED)


def transparent(c):  # 32888: two overlapping pages, the top one see-through
    c.box(1, 1, 9, 10, BLACK, BLUE)
    c.box(5, 4, 14, 13, BLACK)
    for y in range(5, 13):
        for x in range(6, 14):
            if (x + y) % 2 == 0:
                c.fill(x, y, x, y, LIGHT)


def press_marks(c):  # 32889: a page with crop marks at its corners
    c.box(4, 4, 11, 10, GREY, PAGE)
    for x, y, dx, dy in ((1, 4, 2, 0), (4, 1, 0, 2), (12, 4, 2, 0), (11, 1, 0, 2),
                         (1, 10, 2, 0), (4, 12, 0, 2), (12, 10, 2, 0), (11, 12, 0, 2)):
        c.line(x, y, x + dx, y + dy, BLACK)


def lock(c, on=False):  # 32890: a padlock, shut when on
    c.box(3, 7, 12, 14, BLACK, YELLOW)
    c.fill(7, 9, 8, 11, BLACK)
    c.line(5, 7, 5, 3, BLACK)
    c.line(5, 3, 7, 1, BLACK)
    c.line(7, 1, 8, 1, BLACK)
    c.line(8, 1, 10, 3, BLACK)
    c.line(10, 3, 10, 7 if on else 5, BLACK)


def group(c):  # 32881: two shapes in one frame
    c.box(0, 1, 15, 13, GREY)
    c.box(2, 3, 7, 8, BLACK, BLUE)
    c.box(8, 6, 13, 11, BLACK, RED)


def ungroup(c):  # 32883: two shapes apart
    c.box(1, 1, 6, 6, BLACK, BLUE)
    c.box(9, 8, 14, 13, BLACK, RED)
    c.line(3, 11, 7, 11, GREY)
    c.line(8, 3, 12, 3, GREY)


def zoom_mode(c):  # 32904: a magnifier
    c.box(2, 1, 9, 8, BLACK, WHITE)
    c.line(4, 4, 7, 4, BLACK)
    c.line(5, 3, 5, 6, BLACK)
    c.line(9, 8, 14, 13, BLACK)
    c.line(10, 8, 14, 12, BLACK)


def pointing_left(c, apex):
    for i in range(6):
        c.line(apex + i, 7 - i, apex + i, 7 + i, BLACK)


def pointing_right(c, apex):
    for i in range(6):
        c.line(apex - i, 7 - i, apex - i, 7 + i, BLACK)


def first_layout(c):  # 32919: back to the first
    c.fill(2, 2, 3, 12, BLACK)
    pointing_left(c, 5)


def previous_layout(c):  # 32920
    pointing_left(c, 5)


def next_layout(c):  # 32921
    pointing_right(c, 10)


def last_layout(c):  # 32922: on to the last
    pointing_right(c, 10)
    c.fill(12, 2, 13, 12, BLACK)


def add_signature(c):  # 32952: a folded sheet and a plus
    c.box(1, 3, 10, 13, BLACK, PAGE)
    c.line(5, 3, 5, 13, GREY)
    c.fill(12, 1, 12, 7, GREEN)
    c.fill(9, 4, 15, 4, GREEN)


def edit_signature(c):  # 32953: a folded sheet and a pencil
    c.box(1, 3, 10, 13, BLACK, PAGE)
    c.line(5, 3, 5, 13, GREY)
    c.line(14, 1, 7, 8, YELLOW)
    c.line(15, 2, 8, 9, BLACK)
    c.fill(7, 9, 7, 9, BLACK)


def delete_signature(c):  # 32954: a folded sheet crossed out
    c.box(1, 3, 10, 13, BLACK, PAGE)
    c.line(5, 3, 5, 13, GREY)
    c.line(9, 1, 15, 7, RED)
    c.line(15, 1, 9, 7, RED)


def page_numbering(c):  # 32956: a page with a number sign
    page(c, 2, 1, 13, 13)
    c.line(6, 3, 5, 11, BLUE)
    c.line(10, 3, 9, 11, BLUE)
    c.line(4, 5, 11, 5, BLUE)
    c.line(4, 9, 11, 9, BLUE)


def create_imposition(c):  # 32960: pages going onto a sheet
    c.box(6, 4, 15, 14, BLACK, PAGE)
    for x0, y0 in ((7, 5), (11, 5), (7, 10), (11, 10)):
        c.fill(x0, y0, x0 + 2, y0 + 2, BLUE)
    c.box(0, 0, 3, 4, BLACK, WHITE)
    arrow_right(c, 1, 6, 7, GREEN)


def screen_dots(c, x0, y0, x1, y1, ink=TEAL):
    """Halftone dots on a grid turned by 45 degrees."""
    for y in range(y0, y1 + 1, 2):
        for x in range(x0 + (y - y0) % 4 // 2 * 2, x1 + 1, 4):
            c.fill(x, y, x, y, ink)


def edit_screens(c):  # 32937: a screen and a pencil
    screen_dots(c, 0, 4, 9, 14)
    c.line(14, 1, 7, 8, YELLOW)
    c.line(15, 2, 8, 9, BLACK)
    c.fill(7, 9, 7, 9, BLACK)


def reset_screens(c):  # 32938: a screen and an arrow back
    screen_dots(c, 0, 6, 13, 14)
    c.line(4, 1, 11, 1, GREEN)
    c.line(11, 1, 13, 3, GREEN)
    c.line(13, 3, 11, 5, GREEN)
    c.fill(2, 1, 4, 1, GREEN)
    c.line(2, 1, 4, 3, GREEN)
    c.line(2, 1, 4, 0, GREEN)


def screen_angle(c):  # 32941: two rays and the arc between them
    c.line(1, 13, 14, 13, BLACK)
    c.line(1, 13, 11, 3, BLACK)
    c.line(7, 13, 7, 11, RED)
    c.line(7, 11, 6, 9, RED)
    c.line(6, 9, 5, 9, RED)


def screen_frequency(c):  # 32942: dots in a row and their spacing
    for x in (1, 5, 9, 13):
        c.fill(x, 3, x + 1, 4, TEAL)
        c.fill(x, 7, x + 1, 8, TEAL)
    c.line(1, 12, 14, 12, BLUE)
    c.line(1, 12, 3, 10, BLUE)
    c.line(1, 12, 3, 14, BLUE)
    c.line(14, 12, 12, 10, BLUE)
    c.line(14, 12, 12, 14, BLUE)


def bring_forward(c):  # 32871: the back page comes to the front
    c.box(1, 1, 9, 9, BLACK, LIGHT)
    c.box(6, 5, 14, 13, BLACK, BLUE)
    c.line(3, 13, 3, 11, GREEN)
    c.line(3, 11, 1, 13, GREEN)
    c.line(3, 11, 5, 13, GREEN)


def send_backward(c):  # 32873: the front page goes behind
    c.box(6, 5, 14, 13, BLACK, LIGHT)
    c.box(1, 1, 9, 9, BLACK, BLUE)
    c.line(12, 1, 12, 3, RED)
    c.line(12, 3, 10, 1, RED)
    c.line(12, 3, 14, 1, RED)


def aligned(c, bars, line):
    """Two bars (x0, y0, x1, y1) against a guide line (x0, y0, x1, y1)."""
    for x0, y0, x1, y1 in bars:
        c.box(x0, y0, x1, y1, BLACK, BLUE)
    c.line(*line, RED)


def align_left(c):  # 32875
    aligned(c, ((2, 2, 12, 5), (2, 9, 8, 12)), (1, 0, 1, 14))


def align_right(c):  # 32876
    aligned(c, ((3, 2, 13, 5), (7, 9, 13, 12)), (14, 0, 14, 14))


def align_top(c):  # 32877
    aligned(c, ((2, 2, 5, 12), (9, 2, 12, 8)), (0, 1, 15, 1))


def align_bottom(c):  # 32878
    aligned(c, ((2, 2, 5, 12), (9, 6, 12, 12)), (0, 13, 15, 13))


def center_vertically(c):  # 32879: centres on one vertical line
    aligned(c, ((2, 2, 13, 5), (5, 9, 10, 12)), (7, 0, 7, 14))


def center_horizontally(c):  # 32880: centres on one horizontal line
    aligned(c, ((2, 1, 5, 13), (9, 4, 12, 10)), (0, 7, 15, 7))


def folder(c, x0=1, y0=4, x1=12, y1=13, ink=BLACK, ground=YELLOW):
    """A closed folder with its tab."""
    c.box(x0, y0, x1, y1, ink, ground)
    c.fill(x0 + 1, y0 - 1, x0 + 4, y0 - 1, ink)


def parent_folder(c):  # 32837: a folder and an arrow up out of it
    folder(c, 0, 6, 10, 14)
    c.line(13, 1, 13, 9, GREEN)
    c.line(13, 1, 10, 4, GREEN)
    c.line(13, 1, 15, 3, GREEN)


def browse_folder(c):  # 32827: a folder and a magnifier
    folder(c, 0, 4, 10, 13)
    c.box(8, 1, 13, 6, NAVY, WHITE)
    c.line(13, 6, 15, 9, NAVY)


def refresh_folder(c):  # 32924: an arrow going round
    c.line(4, 2, 10, 2, GREEN)
    c.line(10, 2, 13, 5, GREEN)
    c.line(13, 5, 13, 9, GREEN)
    c.line(13, 9, 10, 12, GREEN)
    c.line(10, 12, 5, 12, GREEN)
    c.line(5, 12, 2, 9, GREEN)
    c.line(2, 9, 2, 6, GREEN)
    c.line(2, 6, 0, 8, GREEN)
    c.line(2, 6, 4, 8, GREEN)


def remember_folder(c):  # 32829: a folder and a plus
    folder(c, 0, 5, 10, 14)
    c.fill(13, 1, 13, 7, GREEN)
    c.fill(10, 4, 15, 4, GREEN)


def forget_folder(c):  # 32830: a folder and a cross
    folder(c, 0, 5, 10, 14)
    c.line(10, 1, 15, 6, RED)
    c.line(15, 1, 10, 6, RED)


def forget_all_folders(c):  # 32839: two folders and a cross
    folder(c, 3, 3, 12, 10, BLACK, LIGHT)
    folder(c, 0, 6, 9, 14)
    c.line(10, 9, 15, 14, RED)
    c.line(15, 9, 10, 14, RED)


def file_properties(c):  # 32850: a page with rows of text
    page(c, 2, 1, 13, 13)
    for y in (3, 6, 9):
        c.fill(4, y, 6, y, NAVY)
        c.line(8, y, 11, y, GREY)


def file_preview(c):  # 32852: a page with a picture on it
    page(c, 2, 1, 13, 13)
    c.fill(4, 3, 11, 8, BLUE)
    c.fill(7, 5, 11, 8, GREEN)
    text_lines(c, 4, 11, (10, 11))


def plate_view(c):  # 32970: the four plates of a page, stacked
    for i, ink in enumerate((TEAL, RED, YELLOW, BLACK)):
        c.box(i * 2, i * 2 + 1, i * 2 + 8, i * 2 + 8, ink, PAGE if i < 3 else WHITE)


def file_info(c):  # 32868: a file and the information sign
    page(c, 1, 1, 10, 13)
    c.fill(8, 5, 14, 13, BLUE)
    c.fill(10, 6, 12, 7, WHITE)
    c.fill(10, 9, 12, 12, WHITE)


IMAGES = {
    "cmd-32861": new_job,
    "cmd-57600": new_manual,
    "cmd-57601": open_file,
    "cmd-57603": save,
    "cmd-57607": print_,
    "cmd-57643": undo,
    "cmd-57644": redo,
    "cmd-32884": rotate_at(0),
    "cmd-32885": invert,
    "cmd-32886": mirror_y,
    "cmd-32887": mirror_x,
    "cmd-32888": transparent,
    "cmd-32889": press_marks,
    "cmd-32890": lock,
    "cmd-32881": group,
    "cmd-32883": ungroup,
    "cmd-32904": zoom_mode,
    "cmd-32919": first_layout,
    "cmd-32920": previous_layout,
    "cmd-32921": next_layout,
    "cmd-32922": last_layout,
    "cmd-32952": add_signature,
    "cmd-32953": edit_signature,
    "cmd-32954": delete_signature,
    "cmd-32956": page_numbering,
    "cmd-32960": create_imposition,
    "cmd-32937": edit_screens,
    "cmd-32938": reset_screens,
    "cmd-32941": screen_angle,
    "cmd-32942": screen_frequency,
    "cmd-32871": bring_forward,
    "cmd-32873": send_backward,
    "cmd-32875": align_left,
    "cmd-32876": align_right,
    "cmd-32877": align_top,
    "cmd-32878": align_bottom,
    "cmd-32879": center_vertically,
    "cmd-32880": center_horizontally,
    "cmd-32837": parent_folder,
    "cmd-32827": browse_folder,
    "cmd-32924": refresh_folder,
    "cmd-32829": remember_folder,
    "cmd-32830": forget_folder,
    "cmd-32839": forget_all_folders,
    "cmd-32850": file_properties,
    "cmd-32852": file_preview,
    "cmd-32970": plate_view,
    "cmd-32868": file_info,
    "cmd-32854": first_layout,
    "cmd-32855": previous_layout,
    "cmd-32856": next_layout,
    "cmd-32857": last_layout,
    "invert-on": lambda c: invert(c, True),
    "lock-on": lambda c: lock(c, True),
}
for n in range(8):
    IMAGES["rotate-%d" % n] = rotate_at(n % 4, n >= 4)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tessel/app/images"
    os.makedirs(out, exist_ok=True)
    files = []
    for name, draw in sorted(IMAGES.items()):
        for scale, suffix in ((1, ""), (2, "@2x")):
            c = Canvas(scale)
            draw(c)
            file = name + suffix + ".png"
            with open(os.path.join(out, file), "wb") as f:
                f.write(c.png())
            files.append(file)
    with open(os.path.join(out, "toolbar_images.qrc"), "w") as f:
        f.write("<RCC>\n  <qresource prefix=\"/tessel/toolbar\">\n")
        for file in files:
            f.write("    <file>%s</file>\n" % file)
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
