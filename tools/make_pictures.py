#!/usr/bin/env python3
"""Draws the pop-up's pictures and writes them to popup/pictures/.

    python3 tools/make_pictures.py [--out DIR] [--sheet PNG]

Standard library only. Shapes are signed-distance functions sampled 4 x 4
per pixel, composited, averaged down, flattened onto white (the pop-up's
background) and quantised to a 256-colour palette. The image list treats
RGB(192,192,192) as transparent, so that colour is the background of every
icon and of the close image and is never used by a drawn pixel.

Each picture is also drawn at 1.25, 1.5 and 2 times its size (NAME_125.bmp,
NAME_150.bmp, NAME_200.bmp) for screens of 120, 144 and 192 dpi.

--sheet writes a contact sheet through ImageMagick (convert), for review.
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import tempfile

SS = 4                      # samples per pixel along each axis
MASK = (192, 192, 192)      # the image list's mask colour
WHITE = (255, 255, 255)
KEEP_ALPHA = 0.12           # below this coverage a pixel stays background


# --- colours ---------------------------------------------------------------

def hexc(s):
    s = s.lstrip('#')
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16))


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# --- signed distance functions (pixel units, y down, negative inside) -------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Not an exact distance; good enough for soft highlights.
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * min(rx, ry)


def rrect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return f


def _seg_dist(x, y, ax, ay, bx, by):
    px, py, ex, ey = x - ax, y - ay, bx - ax, by - ay
    h = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
    return math.hypot(px - ex * h, py - ey * h)


def polyline(points, r):
    """A stroke of half-width r along the points, with round joins and caps."""
    segs = list(zip(points, points[1:]))
    return lambda x, y: min(_seg_dist(x, y, a[0], a[1], b[0], b[1]) for a, b in segs) - r


def polygon(points):
    n = len(points)

    def f(x, y):
        d = float('inf')
        inside = False
        j = n - 1
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[j]
            d = min(d, _seg_dist(x, y, ax, ay, bx, by))
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
            j = i
        return -d if inside else d
    return f


def arc(cx, cy, r, t0, t1, hw):
    """A stroke of half-width hw along a circular arc from angle t0 to t1
    (degrees, y down, clockwise on screen), with round caps."""
    a0, a1 = math.radians(t0), math.radians(t1)
    e0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    e1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))

    def f(x, y):
        t = math.atan2(y - cy, x - cx)
        while t < a0:
            t += 2 * math.pi
        if t <= a1:
            return abs(math.hypot(x - cx, y - cy) - r) - hw
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) - hw
    return f


def sector_ring(cx, cy, r0, r1, t0, t1):
    """The part of the ring r0..r1 between angles t0 and t1 (flat ends)."""
    a0, a1 = math.radians(t0), math.radians(t1)

    def f(x, y):
        t = math.atan2(y - cy, x - cx)
        while t < a0:
            t += 2 * math.pi
        d = math.hypot(x - cx, y - cy)
        radial = max(r0 - d, d - r1)
        return radial if t <= a1 else max(radial, 0.5)
    return f


def inset(f, d):
    return lambda x, y: f(x, y) + d


def union(*fs):
    return lambda x, y: min(g(x, y) for g in fs)


def intersect(*fs):
    return lambda x, y: max(g(x, y) for g in fs)


def shifted(f, dx, dy):
    return lambda x, y: f(x - dx, y - dy)


# --- paints: (x, y) -> (r, g, b, alpha) --------------------------------------

def solid(c, a=1.0):
    return lambda x, y: (c[0], c[1], c[2], a)


def vgrad(c0, c1, y0, y1, a=1.0):
    def p(x, y):
        c = mix(c0, c1, (y - y0) / (y1 - y0))
        return (c[0], c[1], c[2], a)
    return p


def dgrad(c0, c1, x0, y0, x1, y1):
    """Linear gradient from c0 at (x0, y0) to c1 at (x1, y1)."""
    ex, ey = x1 - x0, y1 - y0
    ll = ex * ex + ey * ey

    def p(x, y):
        c = mix(c0, c1, ((x - x0) * ex + (y - y0) * ey) / ll)
        return (c[0], c[1], c[2], 1.0)
    return p


def gloss(y0, y1, a0, a1=0.0):
    """White that fades from alpha a0 at y0 to a1 at y1."""
    def p(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return (255.0, 255.0, 255.0, a0 + (a1 - a0) * t)
    return p


# --- canvas ------------------------------------------------------------------

class Canvas:
    """A square of 'size' design units drawn at 'scale' pixels a unit."""

    def __init__(self, size, scale=1.0):
        self.scale = scale
        self.size = int(round(size * scale))
        self.n = self.size * SS
        self.buf = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.n * self.n)]  # premultiplied

    def fill(self, shape, paint, box=None):
        unit = self.scale
        x0, y0, x1, y1 = (v * unit for v in box) if box else (0, 0, self.size, self.size)
        sx0, sy0 = max(0, int(x0 * SS)), max(0, int(y0 * SS))
        sx1, sy1 = min(self.n, int(math.ceil(x1 * SS))), min(self.n, int(math.ceil(y1 * SS)))
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / SS / unit
            row = sy * self.n
            for sx in range(sx0, sx1):
                x = (sx + 0.5) / SS / unit
                if shape(x, y) <= 0.0:
                    r, g, b, a = paint(x, y)
                    if a <= 0.0:
                        continue
                    d = self.buf[row + sx]
                    k = 1.0 - a
                    d[0] = r * a + d[0] * k
                    d[1] = g * a + d[1] * k
                    d[2] = b * a + d[2] * k
                    d[3] = a + d[3] * k

    def outlined(self, shape, line, body, box=None, width=1.0):
        """The shape in the line colour with the body paint 'width' inside."""
        self.fill(shape, solid(line), box)
        self.fill(inset(shape, width), body, box)

    def pixels(self):
        """Rows of RGB tuples flattened onto white, None where background."""
        out = []
        inv = 1.0 / (SS * SS)
        for py in range(self.size):
            row = []
            for px in range(self.size):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(py * SS, py * SS + SS):
                    base = sy * self.n + px * SS
                    for s in self.buf[base:base + SS]:
                        acc[0] += s[0]; acc[1] += s[1]; acc[2] += s[2]; acc[3] += s[3]
                a = acc[3] * inv
                if a < KEEP_ALPHA:
                    row.append(None)
                    continue
                row.append(tuple(min(255, max(0, int(round(acc[i] * inv + (1.0 - a) * 255.0))))
                                 for i in range(3)))
            out.append(row)
        return out


# --- palette -----------------------------------------------------------------

def _nearest(c, palette):
    best, bi = None, 0
    for i, p in enumerate(palette):
        d = (c[0] - p[0]) ** 2 * 3 + (c[1] - p[1]) ** 2 * 4 + (c[2] - p[2]) ** 2 * 2
        if best is None or d < best:
            best, bi = d, i
    return bi


def _median_cut(counts, n):
    boxes = [list(counts.items())]
    while len(boxes) < n:
        best, bi, bch = -1, -1, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for ch in range(3):
                vals = [c[ch] for c, _ in box]
                spread = (max(vals) - min(vals)) * math.sqrt(sum(w for _, w in box))
                if spread > best:
                    best, bi, bch = spread, i, ch
        if bi < 0:
            break
        box = sorted(boxes.pop(bi), key=lambda e: (e[0][bch], e[0]))
        total, run, cut = sum(w for _, w in box), 0, 1
        for k, (_, w) in enumerate(box):
            run += w
            if run * 2 >= total:
                cut = max(1, min(len(box) - 1, k + 1))
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(w for _, w in box)
        palette.append(tuple(sum(c[ch] * w for c, w in box) / total for ch in range(3)))
    # A few rounds of k-means tighten the boxes' averages.
    for _ in range(4):
        sums = [[0.0, 0.0, 0.0, 0] for _ in palette]
        for c, w in counts.items():
            s = sums[_nearest(c, palette)]
            s[0] += c[0] * w; s[1] += c[1] * w; s[2] += c[2] * w; s[3] += w
        palette = [(s[0] / s[3], s[1] / s[3], s[2] / s[3]) if s[3] else p
                   for s, p in zip(sums, palette)]
    return [tuple(int(round(v)) for v in p) for p in palette]


def quantise(rows):
    """Palette (index 0 = mask colour) and rows of indices."""
    counts = {}
    for row in rows:
        for c in row:
            if c is not None:
                counts[c] = counts.get(c, 0) + 1
    colours = sorted(counts) if len(counts) <= 255 else _median_cut(counts, 255)
    # A drawn pixel must never match the mask colour.
    colours = [(193, 193, 193) if c == MASK else c for c in colours]
    palette = [MASK] + colours
    lookup = {}
    indices = []
    for row in rows:
        out = []
        for c in row:
            if c is None:
                out.append(0)
                continue
            if c not in lookup:
                lookup[c] = 1 + _nearest(c, colours)
            out.append(lookup[c])
        indices.append(out)
    palette += [(0, 0, 0)] * (256 - len(palette))
    return palette, indices


# --- file formats --------------------------------------------------------------

def _info_header(w, h, image_bytes):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, image_bytes, 2835, 2835, 256, 0)


def _palette_bytes(palette):
    return b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)


def _rows_8bit(indices):
    w = len(indices[0])
    pad = b'\0' * ((4 - w % 4) % 4)
    return b''.join(bytes(row) + pad for row in reversed(indices))


def bmp_bytes(palette, indices):
    w, h = len(indices[0]), len(indices)
    pixels = _rows_8bit(indices)
    offset = 14 + 40 + 1024
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    return head + _info_header(w, h, len(pixels)) + _palette_bytes(palette) + pixels


def ico_bytes(palette, indices):
    """One 8-bit image with an AND mask; background pixels are transparent."""
    w, h = len(indices[0]), len(indices)
    pal = [(0, 0, 0)] + palette[1:]     # transparent pixels are black under the mask
    xor = _rows_8bit(indices)
    stride = ((w + 31) // 32) * 4
    mask = b''
    for row in reversed(indices):
        bits = bytearray(stride)
        for x, i in enumerate(row):
            if i == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bytes(bits)
    image = _info_header(w, h * 2, len(xor) + len(mask)) + _palette_bytes(pal) + xor + mask
    head = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, 8, len(image), 6 + 16)
    return head + entry + image


# --- the 48 x 48 icons -----------------------------------------------------------

C = 24.0        # centre of a 48-pixel icon
R = 21.0        # radius of the round icons (3 px margin)


def round_badge(cv, top, bottom, line):
    disc = circle(C, C, R)
    cv.outlined(disc, hexc(line), vgrad(hexc(top), hexc(bottom), C - R, C + R))
    # Soft light on the upper half, clipped inside the outline.
    cv.fill(intersect(inset(disc, 1.5), ellipse(C, C - 9.5, 16.5, 11.5)), gloss(C - R, C - 1, 0.42, 0.04))


def glyph_shadow(cv, shape, colour, alpha=0.35):
    cv.fill(shifted(shape, 0.0, 1.0), solid(hexc(colour), alpha))


def draw_critical(cv):
    round_badge(cv, '#F46A5E', '#C0190F', '#8E1008')
    k = 7.6
    x = union(polyline([(C - k, C - k), (C + k, C + k)], 2.6),
              polyline([(C + k, C - k), (C - k, C + k)], 2.6))
    glyph_shadow(cv, x, '#6E0A04')
    cv.fill(x, solid(WHITE))


def draw_exclamation(cv):
    top, left, right = (C, 5.9), (5.4, 40.4), (42.6, 40.4)
    tri = inset(polygon([top, right, left]), -2.6)     # corners rounded by 2.6 px
    cv.outlined(tri, hexc('#A86A00'), vgrad(hexc('#FFE27A'), hexc('#F2A900'), 3, 44))
    cv.fill(intersect(inset(tri, 1.5), ellipse(C, 18, 12, 14)), gloss(3, 26, 0.40, 0.0))
    ink = hexc('#3B2A05')
    bar = polygon([(C - 2.6, 15.5), (C + 2.6, 15.5), (C + 1.6, 31.0), (C - 1.6, 31.0)])
    bar = inset(bar, -0.4)
    dot = circle(C, 36.2, 2.7)
    cv.fill(union(bar, dot), solid(ink))


def draw_information(cv):
    round_badge(cv, '#6AB0F5', '#1C5FC4', '#124191')
    dot = circle(C, 13.6, 3.1)
    stem = rrect(C - 2.6, 19.2, C + 2.6, 35.6, 1.0)
    foot = rrect(C - 5.6, 33.0, C + 5.6, 35.8, 0.8)
    cap = rrect(C - 5.0, 19.2, C + 2.6, 21.8, 0.8)
    i = union(dot, stem, foot, cap)
    glyph_shadow(cv, i, '#0D3A80')
    cv.fill(i, solid(WHITE))


def draw_question(cv):
    round_badge(cv, '#6AB0F5', '#1C5FC4', '#124191')
    cy, r = 17.6, 6.4
    hook = arc(C, cy, r, 160, 450, 2.55)
    stem = polyline([(C, cy + r), (C, 28.4)], 2.55)
    dot = circle(C, 34.6, 2.95)
    q = union(hook, stem, dot)
    glyph_shadow(cv, q, '#0D3A80')
    cv.fill(q, solid(WHITE))


def _bezier(p0, p1, p2, p3, n):
    out = []
    for k in range(n + 1):
        t = k / n
        u = 1 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


def shield_outline():
    # Right half, from the top centre down to the point; mirrored for the left.
    right = _bezier((C, 3.8), (30.5, 6.8), (37.0, 7.6), (42.6, 7.2), 8)
    right += _bezier((42.6, 7.2), (42.8, 22.0), (41.0, 34.5), (C, 44.8), 14)[1:]
    left = [(2 * C - x, y) for x, y in reversed(right[1:-1])]
    return right + left


def draw_guardblock(cv):
    pts = shield_outline()
    box = (2, 2, 46, 46)
    shield = inset(polygon(pts), -0.6)
    cv.fill(shield, solid(hexc('#1B3A66')), box)
    # A light inner rim, then the face: the left half lit, the right half in shade.
    cv.fill(inset(shield, 1.0), solid(hexc('#B9D3F2')), box)
    face = inset(shield, 2.0)
    cv.fill(face, dgrad(hexc('#5F93D6'), hexc('#2A5A9E'), 10, 6, 30, 44), box)
    right_half = lambda x, y: C - x  # noqa: E731
    cv.fill(intersect(face, right_half), dgrad(hexc('#4679BE'), hexc('#1F4883'), 18, 6, 38, 44), box)
    cv.fill(intersect(face, ellipse(C, 8.0, 22.0, 14.0)), gloss(4, 22, 0.32, 0.0), box)
    tick = polyline([(14.6, 24.4), (21.2, 31.0), (33.8, 17.0)], 2.8)
    glyph_shadow(cv, tick, '#0E2A52', 0.45)
    cv.fill(tick, solid(WHITE), box)


def draw_mail(cv):
    x0, y0, x1, y1 = 3.0, 9.5, 45.0, 38.5
    body = rrect(x0, y0, x1, y1, 2.4)
    line = hexc('#5B6E8C')
    cv.outlined(body, line, vgrad(hexc('#FFFFFF'), hexc('#D5DFEB'), y0, y1))
    inner = inset(body, 1.0)
    # The folds of the back: two creases from the lower corners.
    crease = hexc('#9EAEC4')
    cv.fill(intersect(inner, union(polyline([(x0 + 1.2, y1 - 1.2), (19.0, 25.0)], 0.55),
                                   polyline([(x1 - 1.2, y1 - 1.2), (29.0, 25.0)], 0.55))),
            solid(crease))
    # The flap, a triangle from the top corners down to the middle.
    tip = (C, 27.2)
    flap = intersect(inner, polygon([(x0 - 2, y0 - 1.5), (x1 + 2, y0 - 1.5), (tip[0], tip[1] + 1.6)]))
    cv.fill(flap, solid(line))
    cv.fill(intersect(inner, polygon([(x0 - 2, y0 - 1.5), (x1 + 2, y0 - 1.5), tip])),
            vgrad(hexc('#F6F9FD'), hexc('#C9D5E4'), y0, tip[1]))
    cv.fill(intersect(inner, ellipse(C, y0, 22.0, 6.0)), gloss(y0, y0 + 6, 0.55, 0.0))


def draw_rssfeeds(cv):
    sq = rrect(4.0, 4.0, 44.0, 44.0, 8.0)
    cv.outlined(sq, hexc('#B0470B'), vgrad(hexc('#FDB46A'), hexc('#E2620F'), 4, 44))
    cv.fill(intersect(inset(sq, 1.5), ellipse(C, 7.0, 26.0, 16.0)), gloss(4, 24, 0.38, 0.0))
    ox, oy = 12.0, 36.0
    marks = union(circle(ox + 2.6, oy - 2.6, 4.3),
                  sector_ring(ox, oy, 11.0, 16.4, 270, 360),
                  sector_ring(ox, oy, 20.2, 25.6, 270, 360))
    glyph_shadow(cv, marks, '#9A3A06', 0.35)
    cv.fill(marks, solid(WHITE))


def draw_close(cv):
    sq = rrect(4.0, 4.0, 44.0, 44.0, 8.0)
    cv.outlined(sq, hexc('#363D48'), vgrad(hexc('#8A94A3'), hexc('#4A5362'), 4, 44))
    cv.fill(intersect(inset(sq, 1.5), ellipse(C, 7.0, 26.0, 16.0)), gloss(4, 24, 0.36, 0.0))
    k = 8.2
    x = union(polyline([(C - k, C - k), (C + k, C + k)], 2.8),
              polyline([(C + k, C - k), (C - k, C + k)], 2.8))
    glyph_shadow(cv, x, '#262B33', 0.45)
    cv.fill(x, solid(WHITE))


ICONS = [
    ('Critical', draw_critical),
    ('Exclamation', draw_exclamation),
    ('Information', draw_information),
    ('Question', draw_question),
    ('GuardBlock', draw_guardblock),
    ('Mail', draw_mail),
    ('RSSFeeds', draw_rssfeeds),
    ('Close', draw_close),
]


# --- the 16 x 16 pictures ----------------------------------------------------------

def window_icon():
    """A speech bubble: rounded body, a tail at the lower left, two lines of text."""
    cv = Canvas(16)
    # Edges on pixel boundaries keep the outline and the lines sharp.
    bubble = union(rrect(0.0, 1.0, 16.0, 12.0, 3.0),
                   polygon([(3.0, 10.0), (9.0, 10.0), (3.0, 16.0)]))
    cv.outlined(bubble, hexc('#1F4F96'), vgrad(hexc('#7DB8F4'), hexc('#2F73CF'), 1.0, 12))
    for y, x1 in ((4.0, 13.0), (7.0, 10.0)):
        cv.fill(rrect(3.0, y, x1, y + 1.0, 0.0), solid(WHITE))
    return cv.pixels()


def exit_picture():
    """A cross in a square, set pixel by pixel so that it stays sharp."""
    frame = hexc('#9EA7B4')
    corner = hexc('#C8CED6')
    ink = hexc('#58616E')
    halo = hexc('#C3C9D1')
    rows = [[None] * 16 for _ in range(16)]
    for y in range(1, 15):
        for x in range(1, 15):
            edge = x in (1, 14) or y in (1, 14)
            if edge:
                rows[y][x] = corner if x in (1, 14) and y in (1, 14) else frame
            else:
                c = mix(hexc('#FFFFFF'), hexc('#E6EAF0'), (y - 2) / 11.0)
                rows[y][x] = tuple(int(round(v)) for v in c)
    for y in range(4, 12):
        for x in range(4, 12):
            a, b = abs(x - y), abs(x + y - 15)
            if a == 0 or b == 0:
                rows[y][x] = ink
            elif (a == 1 and b >= 3) or (b == 1 and a >= 3):
                # Half-tone beside the strokes gives them weight without blur;
                # none near the crossing, which would clot.
                rows[y][x] = halo
    return rows


def exit_drawing(scale):
    """The close image drawn as shapes, for the larger scales: the same
    frame, fill and cross as the pixel-set picture, on whole pixels where
    the scale allows."""
    cv = Canvas(16, scale)
    sq = rrect(1.0, 1.0, 15.0, 15.0, 0.6)
    cv.outlined(sq, hexc('#9EA7B4'), vgrad(hexc('#FFFFFF'), hexc('#E6EAF0'), 2.0, 13.0), width=1.0)
    k = 3.6
    cross = union(polyline([(8 - k, 8 - k), (8 + k, 8 + k)], 0.62),
                  polyline([(8 + k, 8 - k), (8 - k, 8 + k)], 0.62))
    cv.fill(cross, solid(hexc('#58616E')))
    return cv.pixels()


# Scales beside 1x, with the suffix of their file names: each picture is
# drawn for 120, 144 and 192 dpi too, and the pop-up picks the one that
# fills its control.
SCALES = [(1.25, '_125'), (1.5, '_150'), (2.0, '_200')]


# --- output --------------------------------------------------------------------------

def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def contact_sheet(out_dir, names, sheet):
    if not shutil.which('convert'):
        raise SystemExit('--sheet needs ImageMagick (convert)')
    with tempfile.TemporaryDirectory() as tmp:
        tiles = []
        for name in names:
            src = os.path.join(out_dir, name + '.bmp')
            for tag, extra in (('raw', []),
                               ('white', ['-transparent', 'rgb(192,192,192)', '-background', 'white', '-flatten'])):
                png = os.path.join(tmp, f'{name}-{tag}.png')
                subprocess.run(['convert', src] + extra + ['-filter', 'point', '-resize', '400%',
                               '-bordercolor', 'white', '-border', '8', png], check=True)
                tiles.append(png)
        big = os.path.join(tmp, 'big.png')
        subprocess.run(['convert'] + [t for t in tiles if t.endswith('-white.png')] + ['+append', big], check=True)
        raw = os.path.join(tmp, 'raw.png')
        subprocess.run(['convert'] + [t for t in tiles if t.endswith('-raw.png')] + ['+append', raw], check=True)
        small = os.path.join(tmp, 'small.png')
        ones = []
        for name in names:
            png = os.path.join(tmp, f'{name}-1x.png')
            subprocess.run(['convert', os.path.join(out_dir, name + '.bmp'), '-transparent', 'rgb(192,192,192)',
                            '-background', 'white', '-flatten', '-bordercolor', 'white', '-border', '10', png],
                           check=True)
            ones.append(png)
        subprocess.run(['convert'] + ones + ['+append', small], check=True)
        subprocess.run(['convert', big, raw, small, '-background', 'white', '-gravity', 'west', '-append', sheet],
                       check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', default=os.path.join(here, '..', 'popup', 'pictures'))
    ap.add_argument('--sheet', help='also write a contact sheet PNG here')
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    for name, draw in ICONS:
        cv = Canvas(48)
        draw(cv)
        palette, indices = quantise(cv.pixels())
        write(os.path.join(args.out, name + '.bmp'), bmp_bytes(palette, indices))

    palette, indices = quantise(exit_picture())
    write(os.path.join(args.out, 'Exit.bmp'), bmp_bytes(palette, indices))

    for scale, suffix in SCALES:
        for name, draw in ICONS:
            cv = Canvas(48, scale)
            draw(cv)
            palette, indices = quantise(cv.pixels())
            write(os.path.join(args.out, name + suffix + '.bmp'), bmp_bytes(palette, indices))
        palette, indices = quantise(exit_drawing(scale))
        write(os.path.join(args.out, 'Exit' + suffix + '.bmp'), bmp_bytes(palette, indices))

    palette, indices = quantise(window_icon())
    write(os.path.join(args.out, 'WindowIcon.bmp'), bmp_bytes(palette, indices))
    write(os.path.join(args.out, 'WindowIcon.ico'), ico_bytes(palette, indices))

    if args.sheet:
        os.makedirs(os.path.dirname(os.path.abspath(args.sheet)), exist_ok=True)
        contact_sheet(args.out, [n for n, _ in ICONS] + ['Exit', 'WindowIcon'], args.sheet)


if __name__ == '__main__':
    main()
