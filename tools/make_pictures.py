#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the button glyphs and the program icon: XPM files for the windows, and the desktop
theme's icons (PNG at each size and a scalable SVG) under resources/icons/hicolor/."""
# Run from anywhere: python3 tools/make_pictures.py. The XPM files are committed; rerun this
# after changing a picture here and commit both. Pure Python, no imaging library needed.
#
# Glyph backgrounds are transparent ("None"): the buttons are drawn by the widget style, and a
# transparent background lets the picture sit on the button face whatever its colour, as the
# light grey background of the glyph bitmaps does on a button face of the same grey.

import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GLYPHS = os.path.join(ROOT, "resources", "glyphs")
ICONS = os.path.join(ROOT, "resources", "icons")
HICOLOR = os.path.join(ICONS, "hicolor")
APP_ID = "io.github.varno.Varno"  # as VARNO_APP_ID in CMakeLists.txt
# The desktop theme's sizes (hicolor), besides the scalable picture.
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The standard 16-colour palette; glyphs use only these.
BLACK = "#000000"
MAROON = "#800000"
GREEN = "#008000"
OLIVE = "#808000"
NAVY = "#000080"
PURPLE = "#800080"
TEAL = "#008080"
SILVER = "#C0C0C0"
GREY = "#808080"
RED = "#FF0000"
LIME = "#00FF00"
YELLOW = "#FFFF00"
BLUE = "#0000FF"
MAGENTA = "#FF00FF"
CYAN = "#00FFFF"
WHITE = "#FFFFFF"
CLEAR = None  # transparent

# Characters usable as XPM colour codes (no quote, no backslash).
CODE_CHARS = " .+@#$%&*=-;>,')!~{]^/(_:<[}|1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ`"


def write_xpm(path, name, rows):
    """Writes rows (lists of '#RRGGBB' or None) as an XPM image named name."""
    height = len(rows)
    width = len(rows[0])
    assert all(len(r) == width for r in rows), path
    colours = []
    for row in rows:
        for c in row:
            if c not in colours:
                colours.append(c)
    # Transparent first, then the colours in order of first use.
    colours.sort(key=lambda c: (c is not None,))
    per_pixel = 1 if len(colours) <= len(CODE_CHARS) else 2
    codes = {}
    for i, c in enumerate(colours):
        if per_pixel == 1:
            codes[c] = CODE_CHARS[i]
        else:
            codes[c] = CODE_CHARS[i // len(CODE_CHARS)] + CODE_CHARS[i % len(CODE_CHARS)]
    lines = ["/* XPM */", f"static const char *{name}_xpm[] = {{",
             f'"{width} {height} {len(colours)} {per_pixel}",']
    for c in colours:
        lines.append(f'"{codes[c]} c {c if c is not None else "None"}",')
    for i, row in enumerate(rows):
        end = "," if i + 1 < height else ""
        lines.append('"' + "".join(codes[c] for c in row) + '"' + end)
    lines.append("};")
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def from_art(art, legend):
    """Turns ASCII art (one string per row) into colour rows through legend."""
    return [[legend[ch] for ch in row] for row in art]


# ---- 10 x 10 arrows of the mini-window buttons ----

def collapse_rows(scale=1):
    # Two triangles pointing down, stacked: black above, red below. Drawn at each scale anew, so
    # the edges stay steps of one pixel.
    art = []
    side = 10 * scale
    for colour in "kr":
        for i in range(side // 2):
            art.append("." * i + colour * (side - 2 * i) + "." * i)
    return from_art(art, {".": CLEAR, "k": BLACK, "r": RED})


def expand_rows(scale=1):
    # The collapse picture upside down: the red triangle now above, both pointing up.
    return list(reversed(collapse_rows(scale)))


def doubled(rows):
    """Pixel art at twice the size: each pixel becomes two by two, the picture as designed."""
    return [[c for c in row for _ in range(2)] for row in rows for _ in range(2)]


# ---- 20 x 20 pictures ----

# The door frame narrows to the right so the opening reads as a room seen through the door.
EXIT_ART = [
    "....................",
    ".......kkkkkk.......",
    ".......kggggk.......",
    ".......kggggk.......",
    ".......kkkkkk.......",
    ".p..................",
    ".mppkkkkkkkkkkkkk...",
    ".mmmkwwwwwwwwwwck...",
    ".mmmkwwwwwwwwwcck...",
    ".mmmkwwwwwwwwccck...",
    ".mmmkwwwwwwwcccck...",
    ".mmmkwwwwwwccccck...",
    ".kmmkwwwwwcccccck...",
    ".mmmkwwwwccccccck...",
    ".mmmkwwwcccccccck...",
    ".mmmkwwccccccccck...",
    ".mmmkwcccccccccck...",
    ".mmmkccccccccccck...",
    ".pppkccccccccccck...",
    "kkkkkkkkkkkkkkkkkkkk",
]


def exit_rows():
    # Open door: the magenta leaf swung out to the left on its hinge (a black knob on it), the
    # bright opening, the black frame and floor line, and the green exit light above.
    return from_art(EXIT_ART, {".": CLEAR, "k": BLACK, "g": LIME, "m": MAGENTA, "p": PURPLE,
                               "w": WHITE, "c": CYAN})


SAVE_ART = [
    "....................",
    ".kkkk...............",
    "kyyyyk..............",
    "kyyyyykkkk..........",
    "kyyyyyyyyk..........",
    "kyyyyyyyyk.kkkk.....",
    "kyyyyyyyykkkkkkk....",
    "kyyyyyyyykkkkkkkk...",
    "kyyyyyyyyk.kkkkkkk..",
    "kkkkkkkkkk.kk..kkk..",
    "...............kkk..",
    "...............kkk..",
    ".............kkkkkkk",
    "..............kkkkk.",
    "...............kkk..",
    "kkkkkkkkkkkkkkkkkkkk",
    "kwwwwwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwrrwwk",
    "kwwwwwwwwwwwwwwrrwwk",
    "kkkkkkkkkkkkkkkkkkkk",
]


def save_rows():
    # A yellow folder at the upper left; a black arrow runs right out of it and bends down into
    # a flat white drive with a red light at its lower right.
    return from_art(SAVE_ART, {".": CLEAR, "k": BLACK, "y": YELLOW, "w": WHITE, "r": RED})


def rasterise(width, height, inside, samples=4):
    """Pixels whose centre area is mostly inside the shape: list of rows of booleans."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                        hits += 1
            row.append(hits * 2 >= samples * samples)
        rows.append(row)
    return rows


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def spanner_rows(scale=1):
    # An open-ended spanner lying from the lower left to the upper right: silver with a black
    # outline; the jaw at the upper right opens outwards, the lower-left end is a ring.
    head = (14.6, 5.4)
    tail = (4.6, 15.4)
    ux, uy = 1 / math.sqrt(2), -1 / math.sqrt(2)  # along the handle, towards the upper right

    def inside(x, y):
        if segment_distance(x, y, *tail, *head) <= 1.7:
            body = True
        else:
            body = False
        hx, hy = x - head[0], y - head[1]
        if math.hypot(hx, hy) <= 4.6:
            along = hx * ux + hy * uy
            across = -hx * uy + hy * ux
            slot = along > -0.8 and abs(across) < 1.6
            return not slot
        if body:
            return True
        tx, ty = x - tail[0], y - tail[1]
        return 1.4 < math.hypot(tx, ty) <= 3.3

    shape = rasterise(20 * scale, 20 * scale, lambda x, y: inside(x / scale, y / scale))
    return outline(shape, fill=SILVER, edge=BLACK)


def outline(shape, fill, edge):
    """Colours a boolean shape: pixels next to the outside in edge, the rest in fill."""
    h, w = len(shape), len(shape[0])

    def filled(x, y):
        return 0 <= x < w and 0 <= y < h and shape[y][x]

    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            if not shape[y][x]:
                row.append(CLEAR)
            elif all(filled(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                row.append(fill)
            else:
                row.append(edge)
        rows.append(row)
    return rows


def cancel_rows(scale=1):
    # A red diagonal cross over its grey shadow, cast one pixel down and right.
    def cross(dx, dy):
        def inside(x, y):
            x -= dx
            y -= dy
            return (segment_distance(x, y, 4, 4, 15, 15) <= 1.75
                    or segment_distance(x, y, 15, 4, 4, 15) <= 1.75)
        return rasterise(20 * scale, 20 * scale, lambda x, y: inside(x / scale, y / scale))

    red = cross(0, 0)
    shadow = cross(1.5, 1.5)
    side = 20 * scale
    return [[RED if red[y][x] else (GREY if shadow[y][x] else CLEAR) for x in range(side)]
            for y in range(side)]


# ---- the program icon ----
#
# One description of the icon, a list of shapes painted back to front in unit coordinates
# (u right, v down, the picture spans 0..1). The bitmaps of every size and the scalable SVG are
# all drawn from it, so they cannot drift apart.

def rrect(x0, y0, x1, y1, r):
    return ("rrect", x0, y0, x1, y1, r)


def rect(x0, y0, x1, y1):
    return ("rrect", x0, y0, x1, y1, 0.0)


def circle(cx, cy, r):
    return ("circle", cx, cy, r)


TUBE_OUTER = rrect(0.67, 0.06, 0.85, 0.74, 0.09)
TUBE_INNER = rrect(0.705, 0.095, 0.815, 0.74, 0.055)

# (shape, colour, clip shape or None), back to front.
ICON_SHAPES = (
    # The board: a green card with a dark edge.
    [(rrect(0.02, 0.02, 0.98, 0.98, 0.12), (0x0B, 0x3D, 0x19), None),
     (rrect(0.07, 0.07, 0.93, 0.93, 0.08), (0x1E, 0x7B, 0x34), None),
     # A trace from the chip to the contacts.
     (rect(0.35, 0.66, 0.39, 0.82), (0xC8, 0x98, 0x18), None)]
    # Silver legs left and right of the chip.
    + [(rect(x0, 0.24 + 0.1 * k, x0 + 0.08, 0.295 + 0.1 * k), (0xD0, 0xD0, 0xD0), None)
       for x0 in (0.12, 0.54) for k in range(4)]
    # The monitoring chip: a black package with its pin-1 mark.
    + [(rect(0.20, 0.22, 0.54, 0.66), (0x1A, 0x1A, 0x1A), None),
       (rect(0.22, 0.24, 0.30, 0.32), (0x90, 0x90, 0x90), None)]
    # Gold contacts along the lower edge.
    + [(rect(0.12 + 0.11 * k, 0.82, 0.19 + 0.11 * k, 0.92), (0xE0, 0xB0, 0x20), None) for k in range(4)]
    # Thermometer at the right: a white tube with a red column rising from a red bulb; the
    # tube's wall is dark grey above the column and dark red beside it.
    + [(TUBE_OUTER, (0x40, 0x40, 0x40), None),
       (TUBE_OUTER, (0x7A, 0x00, 0x00), rect(0.60, 0.34, 0.90, 0.80)),
       (TUBE_INNER, (0xF4, 0xF4, 0xF4), None),
       (rect(0.725, 0.34, 0.795, 0.74), (0xE8, 0x10, 0x10), TUBE_INNER),
       (circle(0.76, 0.78, 0.15), (0x7A, 0x00, 0x00), None),
       (circle(0.76, 0.78, 0.11), (0xE8, 0x10, 0x10), None)])


def shape_contains(shape, u, v):
    if shape[0] == "circle":
        _, cx, cy, r = shape
        return math.hypot(u - cx, v - cy) <= r
    _, x0, y0, x1, y1, r = shape
    if r == 0.0:
        return x0 <= u <= x1 and y0 <= v <= y1
    cx = min(max(u, x0 + r), x1 - r)
    cy = min(max(v, y0 + r), y1 - r)
    return math.hypot(u - cx, v - cy) <= r


def icon_scene(u, v):
    """Colour (r, g, b) of the icon at unit coordinates, or None outside."""
    for shape, colour, clip in reversed(ICON_SHAPES):
        if shape_contains(shape, u, v) and (clip is None or shape_contains(clip, u, v)):
            return colour
    return None


def icon_pixels(size, samples):
    """Rows of (r, g, b, coverage 0..1) or None where nothing of the icon is."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = icon_scene((x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits == 0:
                row.append(None)
            else:
                row.append(tuple(round(a / hits) for a in acc) + (hits / (samples * samples),))
        rows.append(row)
    return rows


def icon_rows(size, samples=6):
    """The icon for the window (XPM): a pixel is the icon's where it covers half or more."""
    return [[CLEAR if p is None or p[3] < 0.5 else "#%02X%02X%02X" % p[:3] for p in row]
            for row in icon_pixels(size, samples)]


def write_png(path, size, samples):
    """The icon at size x size as an RGBA PNG, edges smoothed by their coverage."""
    raw = bytearray()
    for row in icon_pixels(size, samples):
        raw.append(0)  # no filter
        for p in row:
            raw.extend((0, 0, 0, 0) if p is None else (p[0], p[1], p[2], round(p[3] * 255)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def svg_element(shape, scale, extra=""):
    if shape[0] == "circle":
        _, cx, cy, r = shape
        return f'<circle cx="{cx * scale:g}" cy="{cy * scale:g}" r="{r * scale:g}"{extra}/>'
    _, x0, y0, x1, y1, r = shape
    corner = f' rx="{r * scale:g}"' if r else ""
    return (f'<rect x="{x0 * scale:g}" y="{y0 * scale:g}" width="{(x1 - x0) * scale:g}" '
            f'height="{(y1 - y0) * scale:g}"{corner}{extra}/>')


def write_svg(path, scale=256):
    clips = []
    body = []
    for shape, colour, clip in ICON_SHAPES:
        extra = ' fill="#%02X%02X%02X"' % colour
        if clip is not None:
            clip_id = f"clip{len(clips)}"
            clips.append(f'<clipPath id="{clip_id}">{svg_element(clip, scale)}</clipPath>')
            extra += f' clip-path="url(#{clip_id})"'
        body.append("  " + svg_element(shape, scale, extra))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{scale}" height="{scale}" '
             f'viewBox="0 0 {scale} {scale}">',
             "  <title>VARNO</title>",
             "  <defs>" + "".join(clips) + "</defs>"] + body + ["</svg>"]
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(GLYPHS, exist_ok=True)
    os.makedirs(ICONS, exist_ok=True)
    glyphs = {
        "collapse": collapse_rows(),
        "expand": expand_rows(),
        "exit": exit_rows(),
        "spanner": spanner_rows(),
        "save": save_rows(),
        "cancel": cancel_rows(),
    }
    for name, rows in glyphs.items():
        write_xpm(os.path.join(GLYPHS, name + ".xpm"), name, rows)
    # The same pictures at twice the size, for screens with two device pixels to a pixel and for
    # windows enlarged for a large font: shapes drawn anew at that size, pixel art doubled.
    glyphs2x = {
        "collapse": collapse_rows(2),
        "expand": expand_rows(2),
        "exit": doubled(exit_rows()),
        "spanner": spanner_rows(2),
        "save": doubled(save_rows()),
        "cancel": cancel_rows(2),
    }
    for name, rows in glyphs2x.items():
        write_xpm(os.path.join(GLYPHS, name + "@2x.xpm"), name + "_2x", rows)
    for size in (16, 20, 32, 40):
        write_xpm(os.path.join(ICONS, f"varno{size}.xpm"), f"varno{size}", icon_rows(size))
    for size in THEME_SIZES:
        folder = os.path.join(HICOLOR, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        # Fewer samples per pixel on the big sizes keep the run short; each still has
        # plenty for smooth edges.
        write_png(os.path.join(folder, APP_ID + ".png"), size, 6 if size <= 64 else 3)
    folder = os.path.join(HICOLOR, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    write_svg(os.path.join(folder, APP_ID + ".svg"))


if __name__ == "__main__":
    main()
