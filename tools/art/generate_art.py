#!/usr/bin/python3
"""Draws the fourteen PNG images of the Sorvane window.

Usage:
    /usr/bin/python3 tools/art/generate_art.py <output-dir> [--contact-sheet FILE]

Needs Debian's python3-cairo (the system interpreter, not a virtualenv).
Everything is drawn from code: the lettering is a small stroke alphabet
defined below, and the metal grain comes from a seeded generator of our own,
so the same cairo build always produces the same pixels.
"""

import argparse
import math
import os
import sys

import cairo

IMAGE_NAMES = [
    "backgroundImage", "logoImage", "blankButtonImage", "meterStripImage",
    "digitStripImage", "decimalPointImage", "faderCapImage",
    "faderTopShadeImage", "faderBottomShadeImage", "enableToggleStrip",
    "sideChainToggleStrip", "hpEnableToggleStrip", "msInputToggleStrip",
    "limitToggleStrip",
]

LITTLE_ENDIAN = sys.byteorder == "little"

# ---------------------------------------------------------------------------
# Deterministic noise. Python's random module is avoided on purpose: its
# algorithm is an implementation detail, and the committed PNGs must be
# reproducible bit for bit.


class Lcg:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def uniform(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


# ---------------------------------------------------------------------------
# Pixel-level helpers. Small images with exact pixel constraints (meter, digits,
# shades) are written pixel by pixel rather than trusted to the rasteriser.


def surface_from_pixels(w, h, pixel, fmt=cairo.FORMAT_ARGB32):
    """pixel(x, y) -> (r, g, b, a), straight (not premultiplied) 0..255."""
    surface = cairo.ImageSurface(fmt, w, h)
    stride = surface.get_stride()
    surface.flush()
    data = surface.get_data()
    buf = bytearray(stride * h)
    for y in range(h):
        row = y * stride
        for x in range(w):
            r, g, b, a = pixel(x, y)
            a = clamp8(a) if fmt == cairo.FORMAT_ARGB32 else 255
            r, g, b = clamp8(r), clamp8(g), clamp8(b)
            if a < 255:
                r, g, b = (r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255
            o = row + 4 * x
            if LITTLE_ENDIAN:
                buf[o:o + 4] = bytes((b, g, r, a))
            else:
                buf[o:o + 4] = bytes((a, r, g, b))
    data[:] = bytes(buf)
    surface.mark_dirty()
    return surface


def alpha_plane(surface):
    """Alpha values of an ARGB32 or A8 surface as a list of rows of floats 0..1."""
    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = bytes(surface.get_data())
    if surface.get_format() == cairo.FORMAT_A8:
        return [[data[y * stride + x] / 255.0 for x in range(w)] for y in range(h)]
    off = 3 if LITTLE_ENDIAN else 0
    return [[data[y * stride + 4 * x + off] / 255.0 for x in range(w)] for y in range(h)]


def blur_plane(plane, radius, passes=3):
    """Approximates a Gaussian with repeated box blurs; edges are clamped."""
    h, w = len(plane), len(plane[0])
    out = [row[:] for row in plane]
    for _ in range(passes):
        for y in range(h):
            row = out[y]
            out[y] = [sum(row[min(max(x + d, 0), w - 1)] for d in range(-radius, radius + 1))
                      / (2 * radius + 1) for x in range(w)]
        cols = [[out[y][x] for y in range(h)] for x in range(w)]
        for x in range(w):
            col = cols[x]
            for y in range(h):
                out[y][x] = sum(col[min(max(y + d, 0), h - 1)] for d in range(-radius, radius + 1)) \
                    / (2 * radius + 1)
    return out


def plane_to_mask(plane, gain=1.0):
    h, w = len(plane), len(plane[0])
    return surface_from_pixels(w, h, lambda x, y: (0, 0, 0, 255 * min(1.0, plane[y][x] * gain)))


def rect(ctx, x1, y1, x2, y2):
    """Inclusive pixel range, as the layout is drawn in pixels."""
    ctx.rectangle(x1, y1, x2 - x1 + 1, y2 - y1 + 1)


def fill_rect(ctx, x1, y1, x2, y2, rgb, alpha=1.0):
    ctx.set_source_rgba(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, alpha)
    rect(ctx, x1, y1, x2, y2)
    ctx.fill()


def rgb(c, a=1.0):
    return (c[0] / 255, c[1] / 255, c[2] / 255, a)


def rounded_rect(ctx, x, y, w, h, rx, ry=None):
    ry = rx if ry is None else ry
    ctx.new_sub_path()
    for cx, cy, a0 in ((x + w - rx, y + ry, -90), (x + w - rx, y + h - ry, 0),
                       (x + rx, y + h - ry, 90), (x + rx, y + ry, 180)):
        ctx.save()
        ctx.translate(cx, cy)
        ctx.scale(rx, ry)
        ctx.arc(0, 0, 1, math.radians(a0), math.radians(a0 + 90))
        ctx.restore()
    ctx.close_path()


def vertical_gradient(y0, y1, stops):
    g = cairo.LinearGradient(0, y0, 0, y1)
    for off, c in stops:
        g.add_color_stop_rgba(off, *rgb(c[:3], c[3] if len(c) > 3 else 1.0))
    return g


# ---------------------------------------------------------------------------
# Stroke alphabet. Glyphs live on a grid 10 units high (y down); strokes are
# centre lines drawn with square caps and then clipped to the cap-height band,
# which cuts diagonal feet and pointed apexes flat as in a bold grotesque.

def _arc(cx, cy, rx, ry, a0, a1, steps=None):
    steps = steps or max(8, int(abs(a1 - a0) / 8))
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def _bezier(p0, p1, p2, p3, steps=14):
    pts = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                    u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))
    return pts


def _s_curve():
    pts = [(7.0, 1.7)]
    for seg in (((6.2, 0.4), (5.0, 0.0), (3.7, 0.0)),
                ((1.8, 0.0), (0.3, 0.9), (0.3, 2.7)),
                ((0.3, 4.6), (2.0, 5.0), (3.8, 5.3)),
                ((5.6, 5.6), (7.3, 6.2), (7.3, 7.9)),
                ((7.3, 9.4), (5.8, 10.0), (3.8, 10.0)),
                ((2.2, 10.0), (0.8, 9.5), (0.0, 8.3))):
        pts += _bezier(pts[-1], *seg)
    return pts


# name: (advance in units, [polylines]); a polyline whose first point is
# repeated at its end is closed.
GLYPHS = {
    "A": (8.4, [[(0, 11.5), (4.2, -1.5), (8.4, 11.5)], [(1.6, 6.8), (6.8, 6.8)]]),
    "C": (8.0, [_arc(4.3, 5, 4.3, 5, -42, -318)]),
    "D": (8.0, [[(0, 0), (3.2, 0)] + _arc(3.2, 5, 4.8, 5, -90, 90)[1:] + [(0, 10), (0, 0)]]),
    "E": (6.8, [[(6.8, 0), (0, 0), (0, 10), (6.8, 10)], [(0, 5), (6.0, 5)]]),
    "G": (8.6, [_arc(4.4, 5, 4.4, 5, -42, -355) + [(8.7, 5.4), (4.8, 5.4)]]),
    "H": (8.0, [[(0, 0), (0, 10)], [(8, 0), (8, 10)], [(0, 5), (8, 5)]]),
    "I": (0.0, [[(0, 0), (0, 10)]]),
    "K": (7.8, [[(0, 0), (0, 10)], [(7.8, -0.4), (0, 7.0)], [(2.9, 4.4), (8.3, 11.0)]]),
    "L": (6.4, [[(0, 0), (0, 10), (6.4, 10)]]),
    "M": (9.6, [[(0, 10.5), (0, -0.6), (4.8, 8.2), (9.6, -0.6), (9.6, 10.5)]]),
    "N": (8.0, [[(0, 10.5), (0, -0.8), (8, 10.8), (8, -0.5)]]),
    "O": (9.0, [_arc(4.5, 5, 4.5, 5, 0, 360, 72)]),
    "P": (7.4, [[(0, 10), (0, 0), (4.5, 0)] + _arc(4.5, 2.75, 2.9, 2.75, -90, 90)[1:] + [(0, 5.5)]]),
    "R": (7.6, [[(0, 10), (0, 0), (4.5, 0)] + _arc(4.5, 2.75, 2.9, 2.75, -90, 90)[1:] + [(0, 5.5)],
                [(4.0, 5.5), (8.0, 11.0)]]),
    "S": (7.3, [_s_curve()]),
    "T": (8.0, [[(0, 0), (8, 0)], [(4, 0), (4, 10)]]),
    "U": (8.0, [[(0, -1), (0, 6.2)] + _bezier((0, 6.2), (0, 9.0), (1.8, 10), (4, 10))
                + _bezier((4, 10), (6.2, 10), (8, 9.0), (8, 6.2)) + [(8, -1)]]),
    "V": (8.6, [[(0, -1.5), (4.3, 10.6), (8.6, -1.5)]]),
    "W": (12.0, [[(0, -1.5), (2.9, 10.6), (6.0, 0.6), (9.1, 10.6), (12.0, -1.5)]]),
    "/": (4.4, [[(0, 11.5), (4.4, -1.5)]]),
    " ": (2.5, []),
}


def text_layout(text, cap_px, stroke_px, xscale=0.9, tracking=1.0):
    """Returns (units->px x scale, y scale, total ink width in px)."""
    sy = (cap_px - stroke_px) / 10.0
    sx = sy * xscale
    advances = [GLYPHS[ch][0] for ch in text]
    gaps = (len(text) - 1) * (stroke_px + tracking * sy * 1.6)
    return sx, sy, sum(advances) * sx + gaps + stroke_px


def stroke_text(ctx, text, x, y_top, cap_px, stroke_px, *, xscale=0.9, tracking=1.0,
                width=None, align="left", skew=0.0, extra=0.0):
    """Strokes `text` with the current source. `x` is the left ink edge (or the
    centre with align='centre'); the ink occupies y_top .. y_top + cap_px.
    `width` forces the total ink width. `extra` widens the pen without moving
    the letters, for rims and shadows drawn around the same lettering."""
    sx, sy, total = text_layout(text, cap_px, stroke_px, xscale, tracking)
    if width is not None:
        fixed = total - sum(GLYPHS[ch][0] for ch in text) * sx
        sx = (width - fixed) / max(1e-6, sum(GLYPHS[ch][0] for ch in text))
        total = width
    left = x - total / 2 if align == "centre" else x
    hw = stroke_px / 2
    ctx.save()
    ctx.rectangle(-10000, y_top - extra / 2, 20000, cap_px + extra)
    ctx.clip()
    ctx.new_path()
    pen_x = left + hw
    for ch in text:
        adv, polylines = GLYPHS[ch]
        for pl in polylines:
            for i, (u, v) in enumerate(pl):
                px = pen_x + u * sx + skew * (10 - v) * sy
                py = y_top + hw + v * sy
                if i == 0:
                    ctx.move_to(px, py)
                else:
                    ctx.line_to(px, py)
            if len(pl) > 2 and pl[0] == pl[-1]:
                ctx.close_path()
        pen_x += adv * sx + stroke_px + tracking * sy * 1.6
    ctx.set_line_width(stroke_px + extra)
    ctx.set_line_cap(cairo.LINE_CAP_SQUARE)
    ctx.set_line_join(cairo.LINE_JOIN_MITER)
    ctx.set_miter_limit(3.0)
    ctx.stroke()
    ctx.restore()
    return total


# ---------------------------------------------------------------------------
# Brushed metal: horizontal streaks of smoothed noise, row by row, applied as a
# light/dark overlay so each region keeps its own base colour and shading.


def grain_overlay(w, h, seed, streak_len=41):
    rng = Lcg(seed)
    values = []
    for _ in range(h):
        row_offset = (rng.uniform() + rng.uniform() - 1.0) * 0.55
        raw = [rng.uniform() - 0.5 for _ in range(w + streak_len)]
        prefix = [0.0]
        for v in raw:
            prefix.append(prefix[-1] + v)
        norm = 1.0 / math.sqrt(streak_len) * 2.2
        row = []
        for x in range(w):
            streak = (prefix[x + streak_len] - prefix[x]) * norm
            fine = raw[x + streak_len // 2] * 0.35
            row.append(row_offset + streak + fine)
        values.append(row)

    def pixel(x, y):
        v = values[y][x]
        if v >= 0:
            return (255, 255, 255, min(255, v * 255))
        return (0, 0, 0, min(255, -v * 255))

    return surface_from_pixels(w, h, pixel)


def apply_grain(ctx, grain, strength, clip_rects):
    ctx.save()
    for r in clip_rects:
        rect(ctx, *r)
    ctx.clip()
    ctx.set_source_surface(grain, 0, 0)
    ctx.paint_with_alpha(strength)
    ctx.restore()


# ---------------------------------------------------------------------------
# Background

W_BG, H_BG = 1045, 410
CAPTION = (205, 207, 211)
CAPTIONS = ["INPUT", "PEAK", "WIDE", "HP", "KNEE", "THRESHOLD", "RATIO", "ATTACK",
            "RELEASE", "OUTPUT", "WET"]


def recess(ctx, x1, y1, x2, y2, inner=(9, 9, 10), lip=True):
    """A window cut into the panel: light comes from the top left, so the top
    and left walls fall in shadow and the lower edge catches a lip of light."""
    fill_rect(ctx, x1 - 1, y1 - 1, x2, y1 - 1, (0, 0, 0), 0.45)
    fill_rect(ctx, x1 - 1, y1, x1 - 1, y2, (0, 0, 0), 0.35)
    fill_rect(ctx, x1, y1, x2, y2, inner)
    fill_rect(ctx, x1, y1, x2, y1, (0, 0, 0))
    fill_rect(ctx, x1, y1, x1, y2, (0, 0, 0))
    fill_rect(ctx, x1 + 1, y2, x2, y2, (34, 35, 38))
    fill_rect(ctx, x2, y1 + 1, x2, y2, (28, 29, 32))
    if lip:
        fill_rect(ctx, x1, y2 + 1, x2 + 1, y2 + 1, (235, 238, 242), 0.55)
        fill_rect(ctx, x2 + 1, y1, x2 + 1, y2, (235, 238, 242), 0.30)


def draw_hinge(ctx):
    # Leaves either side of the knuckles, then the three knuckles as cylinders
    # whose axis runs vertically.
    for x1, x2 in ((420, 429), (461, 470)):
        ctx.set_source(vertical_gradient(0, 69, [(0, (96, 98, 102)), (1, (64, 66, 70))]))
        rect(ctx, x1, 0, x2, 68)
        ctx.fill()
        fill_rect(ctx, x1, 0, x1, 68, (170, 172, 176), 0.5)
        fill_rect(ctx, x2, 0, x2, 68, (0, 0, 0), 0.5)
    for kx, (y1, y2) in ((0, (0, 20)), (1, (23, 45)), (2, (48, 68))):
        x1, x2 = 428, 462
        fill_rect(ctx, x1 - 1, y1, x2 + 1, y2, (10, 10, 11))
        g = cairo.LinearGradient(x1, 0, x2 + 1, 0)
        for off, c in ((0.0, (52, 54, 58)), (0.18, (196, 199, 204)), (0.30, (236, 238, 241)),
                       (0.48, (150, 153, 158)), (0.80, (72, 74, 78)), (1.0, (34, 35, 38))):
            g.add_color_stop_rgb(off, *rgb(c)[:3])
        ctx.set_source(g)
        rounded_rect(ctx, x1, y1 + (0 if kx == 0 else 0.5), x2 - x1 + 1, y2 - y1 + (1 if kx == 2 else 0.5), 3, 2.5)
        ctx.fill()
        # the ends of each knuckle turn away from the light
        ctx.set_source(vertical_gradient(y1, y2 + 1, [(0, (255, 255, 255, 0.18)), (0.12, (0, 0, 0, 0)),
                                                      (0.85, (0, 0, 0, 0)), (1, (0, 0, 0, 0.45))]))
        rect(ctx, x1, y1, x2, y2)
        ctx.fill()


def draw_grille(ctx):
    x1, x2, y1, y2 = 470, 620, 0, 15
    fill_rect(ctx, x1, y1, x2, y2, (40, 41, 44))
    ctx.save()
    rect(ctx, x1, y1, x2, y2)
    ctx.clip()
    r = 2.6
    dx, dy = 6.6, 5.7
    for row in range(-1, 5):
        for col in range(-1, 25):
            cx = x1 + 3 + col * dx + (dx / 2 if row % 2 else 0)
            cy = y1 + 2 + row * dy
            for ox, oy, c in ((0.6, 0.6, (150, 152, 156, 0.7)), (0, 0, (0, 0, 0, 1.0))):
                ctx.new_path()
                for i in range(6):
                    a = math.radians(30 + 60 * i)
                    ctx.line_to(cx + ox + r * math.cos(a), cy + oy + r * math.sin(a))
                ctx.close_path()
                ctx.set_source_rgba(*rgb(c[:3], c[3]))
                ctx.fill()
    ctx.restore()
    fill_rect(ctx, x1, y2, x2, y2, (0, 0, 0), 0.6)
    fill_rect(ctx, x1, y2 + 1, x2, y2 + 1, (220, 222, 226), 0.35)


def draw_screw(ctx, cx, cy, r, slot_angle):
    ctx.arc(cx + 0.6, cy + 0.8, r + 0.6, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.fill()
    g = cairo.RadialGradient(cx - r * 0.4, cy - r * 0.45, r * 0.1, cx, cy, r)
    g.add_color_stop_rgb(0, *rgb((232, 234, 238))[:3])
    g.add_color_stop_rgb(0.55, *rgb((150, 153, 158))[:3])
    g.add_color_stop_rgb(1, *rgb((70, 72, 76))[:3])
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    ca, sa = math.cos(slot_angle), math.sin(slot_angle)
    k = r * 0.82
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    for off, col, wid in ((0.8, (255, 255, 255, 0.45), max(1.0, r * 0.22)), (0, (12, 12, 14, 1), max(1.2, r * 0.26))):
        ctx.move_to(cx - k * ca + off * 0.5, cy - k * sa + off)
        ctx.line_to(cx + k * ca + off * 0.5, cy + k * sa + off)
        ctx.set_line_width(wid)
        ctx.set_source_rgba(*rgb(col[:3], col[3]))
        ctx.stroke()


def draw_plate(ctx, k):
    x0 = 95 * k
    xr = x0 + 93
    # plate shading: a touch lighter at the top, edges bevelled towards the light
    ctx.set_source(vertical_gradient(80, 409, [(0, (76, 78, 83)), (0.35, (62, 64, 68)), (1, (44, 45, 49))]))
    rect(ctx, x0, 80, xr, 408)
    ctx.fill()
    fill_rect(ctx, x0, 80, xr, 80, (196, 198, 203), 0.55)
    fill_rect(ctx, x0, 81, x0, 407, (170, 172, 176), 0.30)
    fill_rect(ctx, xr, 81, xr, 408, (0, 0, 0), 0.55)
    fill_rect(ctx, x0, 408, xr, 408, (0, 0, 0), 0.45)


def draw_strip_details(ctx, k):
    x0 = 95 * k
    for sx in (x0 + 8, x0 + 85):
        draw_screw(ctx, sx + 0.5, 89.5, 3.2, math.radians(-35 + 17 * k))

    # fader slot
    ctx.set_source_rgba(*rgb((230, 232, 236), 0.35))
    rounded_rect(ctx, x0 + 41, 103, 11, 231, 5.5)
    ctx.fill()
    ctx.set_source_rgba(0, 0, 0, 0.5)
    rounded_rect(ctx, x0 + 40.5, 101.5, 12, 231, 6)
    ctx.fill()

    # centre mark, drawn before the slot's interior so the slot stays black
    fill_rect(ctx, x0 + 8, 218, x0 + 86, 218, (206, 208, 212))
    fill_rect(ctx, x0 + 8, 219, x0 + 86, 219, (150, 152, 156))
    fill_rect(ctx, x0 + 8, 220, x0 + 86, 220, (0, 0, 0), 0.35)

    ctx.set_source(vertical_gradient(102, 333, [(0, (0, 0, 0)), (1, (8, 8, 9))]))
    rounded_rect(ctx, x0 + 41, 102, 11, 231, 5.5)
    ctx.fill()
    # inner wall in shadow on the left, a faint sheen on the right
    ctx.set_source_rgba(*rgb((120, 122, 126), 0.35))
    rect(ctx, x0 + 50, 110, x0 + 50, 324)
    ctx.fill()

    # captions
    ctx.set_source_rgba(*rgb(CAPTION))
    if k == 1:
        stroke_text(ctx, "RMS", x0 + 47, 85, 11, 2.0, align="centre")
    stroke_text(ctx, CAPTIONS[k], x0 + 47, 350, 11, 2.0, align="centre", xscale=0.82,
                tracking=0.55 if len(CAPTIONS[k]) > 7 else 1.0)

    # readout well with its groove and lip
    wx1, wx2 = x0 + 9, x0 + 87
    ctx.set_source(vertical_gradient(366, 373, [(0, (58, 60, 64)), (0.3, (18, 18, 20)), (1, (10, 10, 11))]))
    rect(ctx, wx1 - 1, 366, wx2 + 1, 372)
    ctx.fill()
    fill_rect(ctx, wx1 - 1, 366, wx2 + 1, 366, (0, 0, 0), 0.6)
    ctx.set_source(vertical_gradient(373, 401, [(0, (54, 55, 58)), (0.5, (22, 22, 24)), (1, (5, 5, 6))]))
    rect(ctx, wx1, 373, wx2, 400)
    ctx.fill()
    fill_rect(ctx, wx1, 373, wx1, 400, (0, 0, 0), 0.6)
    fill_rect(ctx, wx1 - 1, 401, wx2 + 1, 401, (214, 216, 220), 0.65)
    fill_rect(ctx, wx1 - 1, 402, wx2 + 1, 402, (150, 152, 156), 0.45)


def draw_background():
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, W_BG, H_BG)
    ctx = cairo.Context(s)
    fill_rect(ctx, 0, 0, W_BG - 1, H_BG - 1, (0, 0, 0))
    grain = grain_overlay(W_BG, H_BG, 0x5EED1)

    # top panel, mid-grey metal
    ctx.set_source(vertical_gradient(0, 70, [(0, (132, 134, 139)), (0.5, (116, 118, 123)), (1, (98, 100, 104))]))
    rect(ctx, 0, 0, W_BG - 1, 69)
    ctx.fill()
    apply_grain(ctx, grain, 0.16, [(0, 0, W_BG - 1, 69)])
    fill_rect(ctx, 0, 0, W_BG - 1, 0, (230, 232, 236), 0.6)
    fill_rect(ctx, 0, 68, W_BG - 1, 68, (40, 41, 44), 0.5)
    fill_rect(ctx, 0, 69, W_BG - 1, 69, (0, 0, 0), 0.7)

    for x1, y1, x2, y2 in ((15, 10, 61, 56), (82, 11, 170, 56), (194, 11, 283, 56),
                           (307, 11, 395, 56), (745, 16, 832, 50)):
        recess(ctx, x1, y1, x2, y2)

    draw_hinge(ctx)
    draw_grille(ctx)

    # meter caption: GR in a bracket that spans the meter
    ctx.set_source_rgba(*rgb(CAPTION))
    stroke_text(ctx, "GR", 545, 21, 11, 2.0, width=18)
    for xa, xb in ((481, 540), (567, 629), (700, 717)):
        fill_rect(ctx, xa, 29, xb, 30, (200, 202, 206), 0.9)
        fill_rect(ctx, xa + (1 if xa == 481 else 0), 31, xb, 31, (0, 0, 0), 0.35)
    for xe in (481, 716):
        fill_rect(ctx, xe, 29, xe + 1, 34, (200, 202, 206), 0.9)
        fill_rect(ctx, xe + 2, 31, xe + 2, 34, (0, 0, 0), 0.3)

    # meter well with the unlit LED bars the lit strip covers
    recess(ctx, 481, 39, 713, 58, inner=(6, 6, 7), lip=False)
    fill_rect(ctx, 481, 59, 713, 59, (225, 228, 232), 0.6)
    fill_rect(ctx, 481, 60, 713, 60, (160, 162, 166), 0.4)
    for i in range(8):
        bx = 492 + 27 * i
        face = (20, 38, 33) if i < 6 else (44, 31, 20)
        fill_rect(ctx, bx, 45, bx + 21, 53, face)
        fill_rect(ctx, bx, 45, bx + 21, 45, tuple(min(255, c + 14) for c in face))
        fill_rect(ctx, bx, 53, bx + 21, 53, tuple(c // 2 for c in face))

    # peak-hold window, lighter at its top like a smoked glass
    fill_rect(ctx, 634, 2, 694, 2, (0, 0, 0), 0.45)
    fill_rect(ctx, 634, 3, 634, 30, (0, 0, 0), 0.35)
    ctx.set_source(vertical_gradient(3, 31, [(0, (62, 64, 68)), (0.35, (26, 27, 29)), (1, (6, 6, 7))]))
    rect(ctx, 635, 3, 694, 30)
    ctx.fill()
    fill_rect(ctx, 635, 3, 694, 3, (0, 0, 0), 0.5)
    fill_rect(ctx, 635, 31, 695, 31, (232, 234, 238), 0.7)
    fill_rect(ctx, 635, 32, 695, 32, (170, 172, 176), 0.45)

    draw_screw(ctx, 715.5, 12.5, 7.6, math.radians(-28))

    # separator
    fill_rect(ctx, 0, 70, W_BG - 1, 79, (5, 5, 6))
    fill_rect(ctx, 0, 79, W_BG - 1, 79, (0, 0, 0))

    for k in range(11):
        draw_plate(ctx, k)
    apply_grain(ctx, grain, 0.085, [(95 * k, 81, 95 * k + 92, 407) for k in range(11)])
    for k in range(11):
        draw_strip_details(ctx, k)
        fill_rect(ctx, 95 * k + 94, 80, min(W_BG - 1, 95 * k + 95), 409, (0, 0, 0))
    fill_rect(ctx, 0, 409, W_BG - 1, 409, (0, 0, 0))
    s.flush()
    return s


# ---------------------------------------------------------------------------
# Logo

def draw_logo():
    w, h = 182, 49
    text = "SORVANE"
    cap, pen, skew = 31, 5.2, 0.20
    x, y, width = 7, 6, 163

    def lettering(extra, dx, dy):
        m = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
        c = cairo.Context(m)
        c.set_source_rgba(0, 0, 0, 1)
        stroke_text(c, text, x + dx, y + dy, cap, pen, width=width, skew=skew, extra=extra)
        return m

    art = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(art)
    shadow = blur_plane(alpha_plane(lettering(1.0, 2.0, 3.0)), 1, 2)
    ctx.set_source_rgba(0, 0, 0, 0.75)
    ctx.mask_surface(plane_to_mask(shadow))
    ctx.set_source_rgba(*rgb((18, 20, 24)))
    ctx.mask_surface(lettering(1.6, 0.7, 0.9))
    ctx.set_source_rgba(*rgb((250, 252, 255)))
    ctx.mask_surface(lettering(1.2, -0.6, -0.6))
    chrome = cairo.LinearGradient(0, y, 0, y + cap)
    for off, c in ((0.0, (246, 248, 252)), (0.30, (196, 202, 212)), (0.48, (120, 128, 142)),
                   (0.52, (58, 64, 76)), (0.68, (112, 120, 134)), (1.0, (222, 228, 236))):
        chrome.add_color_stop_rgb(off, *rgb(c)[:3])
    ctx.set_source(chrome)
    ctx.mask_surface(lettering(-0.8, 0, 0))

    # the logo sits slightly translucent over the metal; ink is kept to its box
    out = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    octx = cairo.Context(out)
    rect(octx, 4, 4, 177, 44)
    octx.clip()
    octx.set_source_surface(art, 0, 0)
    octx.paint_with_alpha(0.82)
    out.flush()
    return out


# ---------------------------------------------------------------------------
# Meter, digits, decimal point

def draw_meter():
    seg = 27
    green = ((192, 255, 233), (36, 196, 132))
    orange = ((255, 213, 150), (232, 110, 24))

    def pixel(x, y):
        i, sx = divmod(x, seg)
        centre, edge = green if i < 6 else orange
        if sx < 1 or sx > 24 or y < 3 or y > 22:
            return (0, 0, 0, 0)
        if 8 <= y <= 17:
            # bright core fading to a saturated rim, like a diffused LED
            dy = abs(y - 12.5) / 5.0
            dx = abs(sx - 12.5) / 12.0
            t = min(1.0, (dy ** 2 * 0.8 + dx ** 6 * 0.6))
            c = tuple(centre[j] + (edge[j] - centre[j]) * t for j in range(3))
            return (*c, 255)
        d = 8 - y if y < 8 else y - 17
        side = 1.0 if 3 <= sx <= 22 else 0.6
        a = (78, 44, 22, 10, 4)[d - 1] * side
        return (*edge, a)

    return surface_from_pixels(216, 26, pixel)


AMBER = (255, 154, 45)
AMBER_CORE = (255, 196, 120)

# segment -> list of filled (x, y) cells of a 16 x 22 glyph, before glow.
# Horizontal segments are three rows thick with tapered ends; verticals three
# columns wide.


def _hseg(y, x1, x2):
    cells = {}
    for x in range(x1, x2 + 1):
        for dy in range(3):
            cells[(x, y + dy)] = 1.0
    for dy, a in ((0, 0.3), (1, 0.95), (2, 0.3)):
        cells[(x1 - 1, y + dy)] = a
        cells[(x2 + 1, y + dy)] = a
    return cells


def _vseg(x, y1, y2):
    cells = {}
    for y in range(y1, y2 + 1):
        for dx in range(3):
            cells[(x + dx, y)] = 1.0
    for dx, a in ((0, 0.3), (1, 0.95), (2, 0.3)):
        cells[(x + dx, y1 - 1)] = a
        cells[(x + dx, y2 + 1)] = a
    return cells


def _segments(right_x):
    return {
        "a": _hseg(2, 5, 10), "d": _hseg(17, 5, 10), "g": _hseg(9, 5, 10),
        "f": _vseg(2, 5, 8), "e": _vseg(2, 12, 16),
        "b": _vseg(right_x, 5, 8), "c": _vseg(right_x, 12, 16),
    }


DIGIT_SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd",
    "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg", "-": "g",
}


def glyph_planes():
    planes = []
    for ch in "0123456789-":
        # the '1' keeps to the columns just left of the other digits' right
        # segments so that it reads centred on the right-hand column of a field
        segs = _segments(10 if ch == "1" else 11)
        body = [[0.0] * 16 for _ in range(22)]
        for s in DIGIT_SEGMENTS[ch]:
            for (x, y), a in segs[s].items():
                body[y][x] = max(body[y][x], a)
        planes.append(body)
    return planes


def glow_alpha(body, gain=0.55):
    """A soft halo that reaches at most two pixels beyond the body."""
    h, w = len(body), len(body[0])
    out = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            best = 0.0
            for dy in range(-2, 3):
                for dx in range(-2, 3):
                    yy, xx = y + dy, x + dx
                    if 0 <= yy < h and 0 <= xx < w and body[yy][xx] > 0:
                        d = math.hypot(dx, dy)
                        if d <= 2.3:
                            best = max(best, body[yy][xx] * gain * (0.6 if d <= 1.01 else 0.32 if d <= 1.5 else 0.14))
            out[y][x] = best
    return out


def compose_glyph(body, glow):
    def pixel(x, y):
        b, g = body[y][x], glow[y][x]
        if b > 0:
            core = 1.0 if b >= 1.0 else 0.0
            c = tuple(AMBER[j] + (AMBER_CORE[j] - AMBER[j]) * 0.35 * core for j in range(3))
            a = b + g * (1 - b)
            return (*c, 255 * a)
        return (*AMBER, 255 * g * 0.5)
    return pixel


def draw_digits():
    planes = glyph_planes()
    pixels = [compose_glyph(p, glow_alpha(p)) for p in planes]
    return surface_from_pixels(16, 242, lambda x, y: pixels[y // 22](x, y % 22))


def draw_decimal_point():
    body = [[0.0] * 8 for _ in range(22)]
    for y in (18, 19):
        for x in (3, 4):
            body[y][x] = 1.0
    return surface_from_pixels(8, 22, compose_glyph(body, glow_alpha(body)))


# ---------------------------------------------------------------------------
# Fader cap and its shades

def draw_fader_cap():
    w, h = 78, 55
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(s)

    sh = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    sc = cairo.Context(sh)
    rounded_rect(sc, 8, 7.5, 64, 42, 7, 9)
    sc.fill()
    shadow = blur_plane(alpha_plane(sh), 2, 3)
    ctx.set_source_rgba(0, 0, 0, 0.85)
    ctx.mask_surface(plane_to_mask(shadow))

    def row(r):
        return (r - 6) / 42.0

    stops = [(6, (34, 35, 38)), (11, (54, 56, 60)), (16, (96, 99, 104)), (18, (178, 181, 186)),
             (19, (250, 251, 252)), (20, (226, 228, 231)), (25, (210, 212, 215)), (26, (196, 198, 201)),
             (28, (200, 202, 205)), (34.99, (184, 186, 189)), (35, (128, 130, 134)),
             (41, (78, 80, 84)), (48, (28, 29, 31))]
    g = cairo.LinearGradient(0, 6, 0, 48)
    for r, c in stops:
        g.add_color_stop_rgb(row(r), *rgb(c)[:3])
    rounded_rect(ctx, 8, 6, 64, 42, 7, 9)
    ctx.set_source(g)
    ctx.fill_preserve()
    # the cap's ends curve away: lit a little on the left, in shade on the right
    side = cairo.LinearGradient(8, 0, 72, 0)
    for off, c, a in ((0, (255, 255, 255), 0.16), (0.09, (255, 255, 255), 0.0), (0.86, (0, 0, 0), 0.0),
                      (1, (0, 0, 0), 0.42)):
        side.add_color_stop_rgba(off, *rgb(c, a))
    ctx.set_source(side)
    ctx.fill()

    # index groove across the face
    fill_rect(ctx, 10, 25, 69, 25, (150, 152, 156), 0.8)
    fill_rect(ctx, 9, 26, 70, 27, (30, 31, 34))
    fill_rect(ctx, 10, 28, 69, 28, (246, 247, 248), 0.8)

    rounded_rect(ctx, 8.5, 6.5, 63, 41, 6.5, 8.5)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.set_line_width(1)
    ctx.stroke()
    s.flush()
    return s


SHADE_ROWS = [120, 156, 128, 102, 80, 61, 45, 32, 21, 12, 6, 2]   # from the cap edge inwards
SHADE_COLUMNS = [0.55, 0.85] + [1.0] * 12 + [0.85, 0.55]          # x 31..46


def draw_fader_shade(top):
    def pixel(x, y):
        if not 31 <= x <= 46:
            return (0, 0, 0, 0)
        i = y - 6 if top else 47 - y
        if not 0 <= i < len(SHADE_ROWS):
            return (0, 0, 0, 0)
        return (0, 0, 0, SHADE_ROWS[i] * SHADE_COLUMNS[x - 31])
    return surface_from_pixels(78, 55, pixel)


# ---------------------------------------------------------------------------
# Toggle keys

OFF_CAPTION = (148, 150, 155)


def key_frame(ctx, fy, fw, fh, on, face, rim=None, glow=None):
    fill_rect(ctx, 0, fy, fw - 1, fy + fh - 1, (8, 8, 9))
    x, y, w, h = 2, fy + 2, fw - 4, fh - 4
    if on and glow:
        for spread, a in ((2.0, 0.22), (1.0, 0.35)):
            rounded_rect(ctx, x - spread, y - spread, w + 2 * spread, h + 2 * spread, 3 + spread)
            ctx.set_source_rgba(*rgb(glow, a))
            ctx.fill()
    rounded_rect(ctx, x, y, w, h, 3)
    top, bottom = face
    ctx.set_source(vertical_gradient(y, y + h, [(0, top), (1, bottom)]))
    ctx.fill()
    if on:
        g = cairo.RadialGradient(x + w * 0.45, y + h * 0.42, 1, x + w / 2, y + h / 2, max(w, h) * 0.62)
        g.add_color_stop_rgba(0, 1, 1, 1, 0.28)
        g.add_color_stop_rgba(1, 1, 1, 1, 0.0)
        rounded_rect(ctx, x, y, w, h, 3)
        ctx.set_source(g)
        ctx.fill()
    # bevel: lit top-left edge, shaded bottom-right edge
    ctx.set_line_width(1)
    ctx.set_source_rgba(1, 1, 1, 0.30 if on else 0.16)
    ctx.move_to(x + 1.5, y + h - 3)
    ctx.line_to(x + 1.5, y + 1.5)
    ctx.line_to(x + w - 3, y + 1.5)
    ctx.stroke()
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.move_to(x + 3, y + h - 1.5)
    ctx.line_to(x + w - 1.5, y + h - 1.5)
    ctx.line_to(x + w - 1.5, y + 3)
    ctx.stroke()
    if rim:
        rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, 2.5)
        ctx.set_source_rgba(*rgb(rim, 0.95))
        ctx.stroke()


def caption_lines(ctx, lines, fy, fw, fh, cap, colour, shadow):
    pen = 2.0 if cap >= 9 else 1.7
    gap = 4
    total = len(lines) * cap + (len(lines) - 1) * gap
    y = fy + (fh - total) / 2.0
    y = round(y)
    for line in lines:
        if shadow:
            ctx.set_source_rgba(0, 0, 0, 0.45)
            stroke_text(ctx, line, fw / 2 + 0.8, y + 0.9, cap, pen, align="centre")
        ctx.set_source_rgba(*rgb(colour))
        stroke_text(ctx, line, fw / 2, y, cap, pen, align="centre")
        y += cap + gap


OFF_FACE = ((74, 76, 80), (42, 43, 46))


def draw_caption_strip(fw, fh, lines, cap, on_face, on_caption, rim=None, glow=None):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, fw, 2 * fh)
    ctx = cairo.Context(s)
    key_frame(ctx, 0, fw, fh, False, OFF_FACE)
    caption_lines(ctx, lines, 0, fw, fh, cap, OFF_CAPTION, False)
    key_frame(ctx, fh, fw, fh, True, on_face, rim, glow)
    caption_lines(ctx, lines, fh, fw, fh, cap, on_caption, True)
    s.flush()
    return s


BOLT = [(27, 6), (14, 24), (21.5, 24), (17, 38), (31, 18.5), (23.5, 18.5), (30, 6)]


def draw_enable_strip():
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 44, 88)
    ctx = cairo.Context(s)
    for frame, on in ((0, False), (1, True)):
        fy = 44 * frame
        if on:
            key_frame(ctx, fy, 44, 44, True, ((255, 92, 40), (196, 36, 12)), glow=(255, 90, 30))
        else:
            key_frame(ctx, fy, 44, 44, False, OFF_FACE)

        def bolt(dx, dy):
            ctx.new_path()
            for px, py in BOLT:
                ctx.line_to(px + dx, fy + py + dy)
            ctx.close_path()

        if on:
            bolt(0.8, 1.0)
            ctx.set_source_rgba(0.35, 0.05, 0, 0.6)
            ctx.fill()
            bolt(0, 0)
            g = cairo.LinearGradient(0, fy + 6, 0, fy + 38)
            g.add_color_stop_rgb(0, 1, 1, 1)
            g.add_color_stop_rgb(1, 1, 0.93, 0.55)
            ctx.set_source(g)
            ctx.fill()
        else:
            bolt(0.7, 0.8)
            ctx.set_source_rgba(0, 0, 0, 0.5)
            ctx.fill()
            bolt(0, 0)
            ctx.set_source_rgba(*rgb(OFF_CAPTION))
            ctx.fill()
    s.flush()
    return s


# ---------------------------------------------------------------------------

def build_images():
    return {
        "backgroundImage": draw_background(),
        "logoImage": draw_logo(),
        "blankButtonImage": cairo.ImageSurface(cairo.FORMAT_ARGB32, 57, 28),
        "meterStripImage": draw_meter(),
        "digitStripImage": draw_digits(),
        "decimalPointImage": draw_decimal_point(),
        "faderCapImage": draw_fader_cap(),
        "faderTopShadeImage": draw_fader_shade(True),
        "faderBottomShadeImage": draw_fader_shade(False),
        "enableToggleStrip": draw_enable_strip(),
        "sideChainToggleStrip": draw_caption_strip(86, 44, ["SIDE", "CHAIN"], 9,
                                                   ((70, 230, 90), (24, 160, 46)), (255, 255, 255),
                                                   glow=(80, 255, 100)),
        "hpEnableToggleStrip": draw_caption_strip(86, 44, ["HP"], 13, ((70, 150, 226), (36, 108, 190)),
                                                  (255, 255, 255), rim=(150, 236, 255)),
        "msInputToggleStrip": draw_caption_strip(86, 44, ["M/S", "INPUT"], 9, ((34, 52, 226), (12, 24, 172)),
                                                 (255, 255, 255), rim=(150, 236, 255)),
        "limitToggleStrip": draw_caption_strip(86, 32, ["LIMIT"], 11, ((255, 92, 40), (196, 36, 12)),
                                               (255, 246, 214), glow=(255, 90, 30)),
    }


def draw_window_preview(images):
    """The images put together roughly as the editor places them, so the sheet
    shows whether they sit right on the background."""
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, W_BG, H_BG)
    ctx = cairo.Context(s)

    def blit(name, x, y, src=None):
        im = images[name]
        sx, sy, w, h = src or (0, 0, im.get_width(), im.get_height())
        ctx.save()
        ctx.rectangle(x, y, w, h)
        ctx.clip()
        ctx.set_source_surface(im, x - sx, y - sy)
        ctx.paint()
        ctx.restore()

    blit("backgroundImage", 0, 0)
    blit("logoImage", 850, 12)
    for i, (name, x, y, w, h) in enumerate((("enableToggleStrip", 17, 12, 44, 44),
                                            ("sideChainToggleStrip", 84, 12, 86, 44),
                                            ("hpEnableToggleStrip", 196, 12, 86, 44),
                                            ("msInputToggleStrip", 309, 12, 86, 44),
                                            ("limitToggleStrip", 747, 17, 86, 32))):
        on = i in (0, 2, 4)
        blit(name, x, y, (0, h if on else 0, w, h))
    blit("meterStripImage", 489, 36, (0, 0, 27 * 5, 26))

    def readout(x, y, chars, text):
        total = sum(8 if c == "." else 16 for c in text)
        pen = x + chars * 16 - total
        for c in text:
            if c == ".":
                blit("decimalPointImage", pen, y)
                pen += 8
            else:
                row = 10 if c == "-" else int(c)
                blit("digitStripImage", pen, y, (0, 22 * row, 16, 22))
                pen += 16

    positions = [0.35, 0.5, 0.0, 0.8, 0.6, 0.42, 0.7, 0.55, 0.3, 1.0, 0.05]
    values = ["-3.5", "50", "100", "20", "6.0", "-18.0", "4.0", "10.0", "120.0", "0.0", "100"]
    xs = [12, 131, 221, 293, 388, 483, 576, 670, 764, 868, 985]
    chars = [5, 3, 3, 4, 5, 5, 5, 5, 5, 5, 3]
    for k in range(11):
        y = 79 + int(209 * positions[k] + 10)
        for name in ("faderCapImage", "faderTopShadeImage", "faderBottomShadeImage"):
            blit(name, 95 * k + 9, y)
        readout(xs[k], 376, chars[k], values[k])
    readout(636, 7, 4, "12.5")
    s.flush()
    return s


def draw_contact_sheet(images, path):
    zoom = {"backgroundImage": 1, "logoImage": 2, "meterStripImage": 2, "digitStripImage": 2}
    margin, label_h = 24, 22
    labelled = [("window preview", draw_window_preview(images))] + [(n, images[n]) for n in IMAGE_NAMES]
    tiles = []
    for name, im in labelled:
        z = zoom.get(name, 1 if name == "window preview" else 3)
        label_w = 8 * len(name) + 60
        tiles.append((name, im, z, im.get_width() * z, im.get_height() * z, max(label_w, im.get_width() * z)))
    width = 1045 * 2 + 3 * margin
    # the preview and the background side by side, the rest in rows below
    rows, row, row_w = [tiles[:2]], [], margin
    for t in tiles[2:]:
        if row and row_w + t[5] + margin > width:
            rows.append(row)
            row, row_w = [], margin
        row.append(t)
        row_w += t[5] + margin
    rows.append(row)
    height = margin
    for r in rows:
        height += label_h + max(t[4] for t in r) + margin
    sheet = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(sheet)
    ctx.set_source_rgb(0.62, 0.63, 0.65)
    ctx.paint()
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(13)

    def place(t, x, y):
        name, im, z, tw, th, _ = t
        ctx.set_source_rgb(0.1, 0.1, 0.12)
        ctx.move_to(x, y + 15)
        ctx.show_text(name if name == "window preview" else
                      f"{name}  {im.get_width()}x{im.get_height()}" + (f"  (x{z})" if z > 1 else ""))
        y += label_h
        # checkerboard shows what is transparent
        for cy in range(0, th, 8):
            for cx in range(0, tw, 8):
                v = 0.78 if (cx // 8 + cy // 8) % 2 else 0.70
                ctx.set_source_rgb(v, v, v)
                ctx.rectangle(x + cx, y + cy, min(8, tw - cx), min(8, th - cy))
                ctx.fill()
        ctx.save()
        ctx.translate(x, y)
        ctx.scale(z, z)
        ctx.set_source_surface(im, 0, 0)
        ctx.get_source().set_filter(cairo.FILTER_NEAREST)
        ctx.paint()
        ctx.restore()

    y = margin
    for r in rows:
        x = margin
        for t in r:
            place(t, x, y)
            x += t[5] + margin
        y += label_h + max(t[4] for t in r) + margin
    sheet.write_to_png(path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output_dir")
    parser.add_argument("--contact-sheet", metavar="FILE")
    args = parser.parse_args(argv)
    os.makedirs(args.output_dir, exist_ok=True)
    images = build_images()
    for name in IMAGE_NAMES:
        images[name].write_to_png(os.path.join(args.output_dir, name + ".png"))
    if args.contact_sheet:
        draw_contact_sheet(images, args.contact_sheet)


if __name__ == "__main__":
    main(sys.argv[1:])
