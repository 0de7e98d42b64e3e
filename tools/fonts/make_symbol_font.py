#!/usr/bin/python3
"""Builds assets/ZorvSymbols.ttf: the monochrome symbols the program
shows, so that every line that holds one can be drawn whatever fonts a PC has.

The glyphs come from Symbola (Debian's fonts-symbola; "free for any use; they
may be opened, edited, modified, regenerated, packaged and redistributed"),
subset to the code points below and renamed, as a modified font should be.
Symbola predates the jigsaw piece and the toolbox (U+1F9E9, U+1F9F0): those
two are drawn here. The full-width plus (U+FF0B) takes Symbola's heavy plus.

Run: /usr/bin/python3 tools/fonts/make_symbol_font.py [SYMBOLA.ttf] [OUT.ttf]
(needs Debian's python3-fonttools and fonts-symbola).
"""
import math
import sys

from fontTools import subset
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SYMBOLA = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"
FAMILY = "Zorv Symbols"

# Every symbol the program's texts hold, and a few its users' names may
# (check marks, arrows).
CODE_POINTS = [
    0x2014, 0x2022, 0x2026, 0x2190, 0x2191, 0x2192, 0x2193, 0x2328, 0x23CE,
    0x25B6, 0x25C0, 0x25CF, 0x2605, 0x2666, 0x26A0, 0x2699, 0x2705, 0x2713,
    0x2714, 0x2715, 0x2716, 0x2717, 0x274C, 0x2795, 0x2796, 0x27A4,
    0x1F310, 0x1F4C1, 0x1F4C2, 0x1F4DD, 0x1F512, 0x1F513, 0x1F589, 0x1F5D1,
    0x1F916, 0x1F527, 0x1F6E0,
]
DRAWN = {0x1F9E9: "jigsaw", 0x1F9F0: "toolbox"}
ALIASES = {0xFF0B: 0x2795}
ADVANCE = 1600


def circle(pen, cx, cy, r, clockwise=True):
    """A circle of eight quadratic arcs; TrueType fills clockwise contours."""
    n = 8
    k = r / math.cos(math.pi / n)
    sign = -1 if clockwise else 1
    pts = [(cx + r * math.cos(sign * 2 * math.pi * i / n), cy + r * math.sin(sign * 2 * math.pi * i / n))
           for i in range(n)]
    offs = [(cx + k * math.cos(sign * (2 * math.pi * i / n + math.pi / n)),
             cy + k * math.sin(sign * (2 * math.pi * i / n + math.pi / n))) for i in range(n)]
    pen.moveTo(tuple(map(round, pts[0])))
    for i in range(n):
        pen.qCurveTo(tuple(map(round, offs[i])), tuple(map(round, pts[(i + 1) % n])))
    pen.closePath()


def rect(pen, x0, y0, x1, y1, clockwise=True):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if not clockwise:
        pts.reverse()
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def jigsaw(pen):
    # A piece: a square with a knob on its top and on its right, and a
    # round notch in its left side.
    rect(pen, 150, -250, 1250, 850)
    circle(pen, 700, 1030, 230)
    circle(pen, 1430, 300, 230)
    circle(pen, 150, 300, 200, clockwise=False)


def toolbox(pen):
    # A box with a lid line, a latch and a handle (an arch with its opening).
    rect(pen, 100, -250, 1500, 500)
    rect(pen, 100, 580, 1500, 900)
    rect(pen, 700, 380, 900, 700)
    rect(pen, 450, 900, 1150, 1300)
    rect(pen, 600, 900, 1000, 1150, clockwise=False)


def add_drawn(font, name, draw):
    pen = TTGlyphPen(None)
    draw(pen)
    glyph = pen.glyph()
    font["glyf"][name] = glyph
    glyph.recalcBounds(font["glyf"])
    font["hmtx"][name] = (ADVANCE, glyph.xMin)
    order = font.getGlyphOrder()
    if name not in order:
        font.setGlyphOrder(order + [name])


def rename(font):
    names = font["name"]
    for rec in list(names.names):
        if rec.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22):
            names.removeNames(nameID=rec.nameID)
    for nid, text in ((1, FAMILY), (2, "Regular"), (3, FAMILY + " 1.0"), (4, FAMILY),
                      (5, "Version 1.0; from Symbola 9.17"), (6, FAMILY.replace(" ", "") + "-Regular")):
        names.setName(text, nid, 3, 1, 0x409)
        names.setName(text, nid, 1, 0, 0)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else SYMBOLA
    out = sys.argv[2] if len(sys.argv) > 2 else "assets/ZorvSymbols.ttf"
    font = TTFont(src)
    opts = subset.Options()
    opts.layout_features = []
    opts.hinting = False
    opts.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    opts.notdef_outline = True
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=CODE_POINTS)
    sub.subset(font)
    for cp, name in DRAWN.items():
        add_drawn(font, name, globals()[name])
    for table in font["cmap"].tables:
        if table.isUnicode():
            for cp, name in DRAWN.items():
                if table.format in (12, 13) or cp <= 0xFFFF:
                    table.cmap[cp] = name
            for alias, target in ALIASES.items():
                if target in table.cmap:
                    table.cmap[alias] = table.cmap[target]
    rename(font)
    font["maxp"].numGlyphs = len(font.getGlyphOrder())
    font.save(out)


if __name__ == "__main__":
    main()
