#!/usr/bin/env python3
"""Draws the button glyphs and the program icon and writes them as XPM files under resources/."""
# Run from anywhere: python3 tools/make_pictures.py. The XPM files are committed; rerun this
# after changing a picture here and commit both. Pure Python, no imaging library needed.
#
# Glyph backgrounds are transparent ("None"): the buttons are drawn by the widget style, and a
# transparent background lets the picture sit on the button face whatever its colour, as the
# light grey background of the glyph bitmaps does on a button face of the same grey.

import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GLYPHS = os.path.join(ROOT, "resources", "glyphs")
ICONS = os.path.join(ROOT, "resources", "icons")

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

def collapse_rows():
    # Two triangles pointing down, stacked: black above, red below.
    art = []
    for colour in "kr":
        for i in range(5):
            art.append("." * i + colour * (10 - 2 * i) + "." * i)
    return from_art(art, {".": CLEAR, "k": BLACK, "r": RED})


def expand_rows():
    # The collapse picture upside down: the red triangle now above, both pointing up.
    return list(reversed(collapse_rows()))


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


def spanner_rows():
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

    shape = rasterise(20, 20, inside)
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


def cancel_rows():
    # A red diagonal cross over its grey shadow, cast one pixel down and right.
    def cross(dx, dy):
        def inside(x, y):
            x -= dx
            y -= dy
            return (segment_distance(x, y, 4, 4, 15, 15) <= 1.75
                    or segment_distance(x, y, 15, 4, 4, 15) <= 1.75)
        return rasterise(20, 20, inside)

    red = cross(0, 0)
    shadow = cross(1.5, 1.5)
    return [[RED if red[y][x] else (GREY if shadow[y][x] else CLEAR) for x in range(20)]
            for y in range(20)]


# ---- the program icon ----

def icon_scene(u, v):
    """Colour (r, g, b) of the icon at unit coordinates (u right, v down), or None outside."""

    def rounded_rect(x0, y0, x1, y1, r):
        cx = min(max(u, x0 + r), x1 - r)
        cy = min(max(v, y0 + r), y1 - r)
        return math.hypot(u - cx, v - cy) <= r

    def rect(x0, y0, x1, y1):
        return x0 <= u <= x1 and y0 <= v <= y1

    # Thermometer at the right: a white tube with a red column rising from a red bulb.
    bulb = math.hypot(u - 0.76, v - 0.78)
    if bulb <= 0.15:
        return (0x7A, 0x00, 0x00) if bulb > 0.11 else (0xE8, 0x10, 0x10)
    if rounded_rect(0.67, 0.06, 0.85, 0.74, 0.09):
        if rounded_rect(0.705, 0.095, 0.815, 0.74, 0.055):
            return (0xE8, 0x10, 0x10) if rect(0.725, 0.34, 0.795, 0.74) else (0xF4, 0xF4, 0xF4)
        return (0x7A, 0x00, 0x00) if v > 0.34 else (0x40, 0x40, 0x40)

    # The board: a green card with a dark edge.
    if not rounded_rect(0.02, 0.02, 0.98, 0.98, 0.12):
        return None
    if not rounded_rect(0.07, 0.07, 0.93, 0.93, 0.08):
        return (0x0B, 0x3D, 0x19)
    # Gold contacts along the lower edge.
    if 0.82 <= v <= 0.92 and 0.12 <= u <= 0.56 and (u - 0.12) % 0.11 < 0.07:
        return (0xE0, 0xB0, 0x20)
    # The monitoring chip: a black package with silver legs left and right.
    if rect(0.20, 0.22, 0.54, 0.66):
        if rect(0.22, 0.24, 0.30, 0.32):
            return (0x90, 0x90, 0x90)  # pin-1 mark
        return (0x1A, 0x1A, 0x1A)
    if (rect(0.12, 0.24, 0.20, 0.64) or rect(0.54, 0.24, 0.62, 0.64)) and (v - 0.24) % 0.1 < 0.055:
        return (0xD0, 0xD0, 0xD0)
    # A trace from the chip to the contacts.
    if rect(0.35, 0.66, 0.39, 0.82):
        return (0xC8, 0x98, 0x18)
    return (0x1E, 0x7B, 0x34)


def icon_rows(size, samples=6):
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
            if hits * 2 < samples * samples:
                row.append(CLEAR)
            else:
                row.append("#%02X%02X%02X" % tuple(round(a / hits) for a in acc))
        rows.append(row)
    return rows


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
    for size in (16, 20, 32, 40):
        write_xpm(os.path.join(ICONS, f"varno{size}.xpm"), f"varno{size}", icon_rows(size))


if __name__ == "__main__":
    main()
