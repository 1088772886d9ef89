#!/usr/bin/env python3
"""Draws the sample issue's ANSI art pages (cover.ans, inks.ans, keymap.ans).

The .ans files are the sources the manifest names; this script is how they
were made, kept so that they can be redrawn or changed. Run it in this
directory: python3 draw_art.py

Attributes are written in the stored form the reader uses: bit 7 clear is
an ordinary PC attribute (ink 0-15 low, paper 0-7 high) in the ROM font; bit
7 set selects the magazine's own font, ink 8-15 in the high nibble and paper
0-15 in the low one. In ANSI terms bit 7 is blink (SGR 5), so own-font cells
are written with blink, their ink as a bright background and their paper as
the foreground.
"""

ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def rom(ink, paper=0):
    assert 0 <= ink <= 15 and 0 <= paper <= 7
    return ink | (paper << 4)


def own(ink, paper=0):
    assert 8 <= ink <= 15 and 0 <= paper <= 15
    return (ink << 4) | paper


class Page:
    def __init__(self):
        self.cells = [[(0x20, rom(7)) for _ in range(80)] for _ in range(25)]

    def put(self, row, col, ch, attr):
        if 0 <= row < 25 and 0 <= col < 80:
            self.cells[row][col] = (ch if isinstance(ch, int) else ord(ch), attr)

    def text(self, row, col, s, attr):
        for i, ch in enumerate(s):
            self.put(row, col + i, ch, attr)

    def fill(self, row, col, height, width, ch, attr):
        for r in range(row, row + height):
            for c in range(col, col + width):
                self.put(r, c, ch, attr)

    def box(self, row, col, height, width, attr, double=True):
        tl, tr, bl, br, h, v = (0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA) if double else \
                               (0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3)
        for c in range(col + 1, col + width - 1):
            self.put(row, c, h, attr)
            self.put(row + height - 1, c, h, attr)
        for r in range(row + 1, row + height - 1):
            self.put(r, col, v, attr)
            self.put(r, col + width - 1, v, attr)
        self.put(row, col, tl, attr)
        self.put(row, col + width - 1, tr, attr)
        self.put(row + height - 1, col, bl, attr)
        self.put(row + height - 1, col + width - 1, br, attr)

    def ansi(self, title):
        out = bytearray(b"\x1b[0m\x1b[2J")
        current = None
        for row in self.cells:
            for ch, a in row:
                if a != current:
                    sgr = "\x1b[0"
                    if a & 0x08:
                        sgr += ";1"
                    if a & 0x80:
                        sgr += ";5"
                    sgr += ";3%d;4%dm" % (ANSI_OF_PC[a & 7], ANSI_OF_PC[(a >> 4) & 7])
                    out += sgr.encode()
                    current = a
                out.append(ch)
        out += b"\x1b[0m"
        size = len(out)
        out.append(0x1A)
        sauce = bytearray(b"SAUCE00")
        sauce += title.encode().ljust(35, b" ")[:35]
        sauce += b"Kelvo team".ljust(20, b" ") + b"Kelvo".ljust(20, b" ") + b"19941217"
        sauce += size.to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little")
        sauce += (25).to_bytes(2, "little") + bytes(4) + bytes([0, 1]) + bytes(22)
        assert len(sauce) == 128
        return bytes(out + sauce)


# A 5-row block font for the cover, drawn with the own font's blocks.
BIG = {
    "K": ["#  # ", "# #  ", "##   ", "# #  ", "#  # "],
    "E": ["#### ", "#    ", "###  ", "#    ", "#### "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#### "],
    "V": ["#   #", "#   #", " # # ", " # # ", "  #  "],
    "O": [" ## ", "#  #", "#  #", "#  #", " ## "],
    "1": [" #", "##", " #", " #", " #"],
    "7": ["###", "  #", " # ", " # ", " # "],
}


def big_text(page, row, col, s, attr, shadow, scale=2):
    for ch in s:
        glyph = BIG[ch]
        for r, line in enumerate(glyph):
            for c, bit in enumerate(line):
                if bit == "#":
                    if scale > 1:
                        page.put(row + r + 1, col + c * scale + 1, 0xDF, shadow)
                    for k in range(scale):
                        page.put(row + r, col + c * scale + k, 0xDB, attr)
        col += (len(glyph[0]) + 1) * scale
    return col


def cover():
    p = Page()
    p.fill(0, 0, 25, 80, 0x20, own(8, 1))
    p.box(0, 0, 25, 80, own(11, 1))
    for c in range(2, 78):
        p.put(2, c, 0xB1, own(9, 1))
        p.put(10, c, 0xB1, own(9, 1))
    big_text(p, 3, 12, "KELVO", own(14, 1), own(8, 1))
    p.text(3, 70, "issue", own(15, 1))
    big_text(p, 4, 71, "17", own(12, 1), own(8, 1), scale=1)
    p.text(12, 4, "The disk magazine about disk magazines", own(15, 1))
    lines = [
        ("Fifteen pages of history, a guide to the keys,", 7),
        ("the 80x30 mode and its two fonts, tracker music,", 7),
        ("run-length packing, an ANSI gallery and pictures", 7),
        ("drawn by our own code. Make your own issue with", 7),
        ("kelvo-make -- it is all in here.", 7),
    ]
    for i, (s, ink) in enumerate(lines):
        p.text(14 + i, 4, s, rom(ink, 1))
    # A sixteen-ink ribbon: every ROM ink once, on black.
    p.fill(20, 3, 3, 74, 0x20, rom(7, 0))
    p.text(20, 5, "sixteen inks:", rom(7, 0))
    for ink in range(16):
        p.put(21, 5 + ink * 4, 0xDB, rom(ink, 0 if ink else 7))
        p.put(21, 6 + ink * 4, 0xDB, rom(ink, 0 if ink else 7))
        p.text(22, 5 + ink * 4, "%2d" % ink, rom(ink, 0 if ink else 7))
    p.text(20, 58, "Issue 17, 1994", own(13, 0))
    p.text(23, 52, "Up/Down + Enter: read", own(10, 1))
    return p


INK_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "light gray",
             "dark gray", "light blue", "light green", "light cyan", "light red",
             "light magenta", "yellow", "white"]


def inks():
    p = Page()
    p.text(0, 2, "Two fonts, sixteen inks", own(14, 0))
    p.text(1, 2, "ROM font (bit 7 clear): 16 inks, 8 papers", rom(11))
    for ink in range(16):
        row = 3 + ink
        paper = 7 if ink == 0 else 0
        p.text(row, 2, "%2d %-13s" % (ink, INK_NAMES[ink]), rom(ink, paper))
        for k, paper2 in enumerate(range(1, 8)):
            if paper2 != ink:
                p.text(row, 20 + k * 3, "Aa", rom(ink, paper2))
    p.text(1, 44, "The own font (bit 7 set)", own(15, 0))
    p.box(3, 44, 9, 34, own(11, 0))
    p.text(4, 46, "Shades", own(15, 0))
    for k, ch in enumerate([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF]):
        p.put(4, 56 + k * 2, ch, own(12 + k % 4, 0))
    for ink in range(8, 16):
        p.put(6, 46 + (ink - 8) * 4, 0xDB, own(ink, 0))
        p.put(6, 47 + (ink - 8) * 4, 0xDB, own(ink, 0))
        p.text(7, 46 + (ink - 8) * 4, "%2d" % ink, own(ink, 0))
    p.text(9, 46, "Papers 0-15 behind ink 15:", own(15, 0))
    for paper in range(16):
        p.put(10, 46 + paper * 2, 0xCE, own(15, paper))
        p.put(10, 47 + paper * 2, 0xCD, own(15, paper))
    p.box(13, 44, 7, 34, own(10, 0), double=False)
    p.text(14, 46, "Lines:", own(15, 0))
    p.text(15, 46, "\xc9\xcd\xcb\xcd\xbb \xda\xc4\xc2\xc4\xbf \xd5\xcd\xd1\xcd\xb8", own(13, 0))
    p.text(16, 46, "\xcc\xcd\xce\xcd\xb9 \xc3\xc4\xc5\xc4\xb4 \xc6\xcd\xd8\xcd\xb5", own(13, 0))
    p.text(17, 46, "\xc8\xcd\xca\xcd\xbc \xc0\xc4\xc1\xc4\xd9 \xd4\xcd\xcf\xcd\xbe", own(13, 0))
    p.text(21, 2, "Stored attribute 0Fh is white ROM text on black; D5h is an own-font",
           rom(7))
    p.text(22, 2, "glyph in colour 13 on colour 5. The ink of an own-font cell is its", rom(7))
    p.text(23, 2, "high nibble, 8 to 15; its paper the low nibble, 0 to 15.", rom(7))
    p.text(22, 69, " D5h ", own(13, 5))
    p.text(23, 69, " 0Fh ", rom(15, 0))
    return p


def keymap():
    p = Page()
    p.text(0, 2, "The keys at a glance", own(14, 0))

    def key(row, col, width, label, note, ink=15):
        p.box(row, col, 3, width, own(ink - 4 if ink > 11 else 9, 0), double=False)
        p.text(row + 1, col + 1 + (width - 2 - len(label)) // 2, label, rom(15))
        if note:
            p.text(row + 3, col, note, rom(7))

    key(2, 2, 7, "Esc", "leave")
    for f in range(12):
        key(2, 11 + f * 5 + (f // 4) * 1, 5, "F%d" % (f + 1), "")
    p.text(5, 11, "F1 to F12: jump to page 1 to 12", rom(7))
    key(7, 2, 11, "Num Lock", "music on/off")
    key(7, 15, 5, "-", "quieter")
    key(7, 24, 5, "+", "louder")
    key(12, 26, 5, chr(0x18), "")
    key(15, 21, 5, chr(0x11), "")
    key(15, 26, 5, chr(0x19), "")
    key(15, 31, 5, chr(0x10), "")
    p.text(13, 32, "Up, Down: choose an article", rom(7))
    p.text(19, 16, "Left, Right: turn pages", rom(7))
    key(12, 62, 9, "Enter", "open article")
    key(20, 2, 40, "Space", "")
    p.text(21, 44, "Space: show the page's picture", rom(7))
    p.box(7, 44, 4, 34, own(11, 0))
    p.text(8, 46, "Scroll Lock on at start:", own(15, 0))
    p.text(9, 46, "no fades, no waiting", rom(11))
    p.text(23, 2, "Keys not listed here are ignored.", rom(8))
    return p


def check(page):
    # TAB, LF, CR, ^Z and ESC steer an ANSI reader; they cannot be glyphs here.
    for row in page.cells:
        for ch, _ in row:
            assert ch not in (0x09, 0x0A, 0x0D, 0x1A, 0x1B), hex(ch)
    return page


if __name__ == "__main__":
    for name, page, title in [("cover.ans", cover(), "Kelvo 17 cover"),
                              ("inks.ans", inks(), "Two fonts, sixteen inks"),
                              ("keymap.ans", keymap(), "The keys at a glance")]:
        data = check(page).ansi(title)
        with open(name, "wb") as f:
            f.write(data)
