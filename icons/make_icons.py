#!/usr/bin/env python3
"""Draws Quorvane's application icon and writes its five files beside this
script: 32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico.

The icon is a letterhead page with a folded corner on a blue tile, sealed by
an amber stamp with a check mark: a document issued from your own paper.
Every size is drawn from the same shapes (signed distance functions with
analytic anti-aliasing), so small sizes stay sharp instead of being scaled
down. Only the standard library is used, and the output is byte-for-byte
reproducible.

    python3 icons/make_icons.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TILE_TOP = (0x23, 0x6E, 0xA8)
TILE_BOTTOM = (0x16, 0x45, 0x73)
PAGE = (0xFF, 0xFF, 0xFF)
FOLD = (0xC9, 0xD6, 0xE3)
TEXT = (0x8F, 0xA3, 0xB8)
HEADING = (0x23, 0x6E, 0xA8)
SEAL = (0xF0, 0xA2, 0x2E)
SEAL_RING = (0xD9, 0x82, 0x12)
CHECK = (0xFF, 0xFF, 0xFF)

# Geometry in the unit square, y downwards.
PAGE_L, PAGE_R, PAGE_T, PAGE_B = 0.25, 0.71, 0.15, 0.83
FOLD_SIZE = 0.14
SEAL_C, SEAL_R = (0.665, 0.705), 0.155


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def sd_round_rect(x, y, cx, cy, hw, hh, r):
    qx = abs(x - cx) - hw + r
    qy = abs(y - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def sd_segment(x, y, ax, ay, bx, by):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    h = clamp((px * dx + py * dy) / (dx * dx + dy * dy))
    return math.hypot(px - dx * h, py - dy * h)


def sd_polygon(x, y, pts):
    d = (x - pts[0][0]) ** 2 + (y - pts[0][1]) ** 2
    s = 1.0
    n = len(pts)
    j = n - 1
    for i in range(n):
        ex, ey = pts[j][0] - pts[i][0], pts[j][1] - pts[i][1]
        wx, wy = x - pts[i][0], y - pts[i][1]
        h = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey))
        bx, by = wx - ex * h, wy - ey * h
        d = min(d, bx * bx + by * by)
        c1 = y >= pts[i][1]
        c2 = y < pts[j][1]
        c3 = ex * wy > ey * wx
        if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
            s = -s
        j = i
    return s * math.sqrt(d)


def sd_page(x, y):
    rect = sd_round_rect(x, y, (PAGE_L + PAGE_R) / 2, (PAGE_T + PAGE_B) / 2,
                         (PAGE_R - PAGE_L) / 2, (PAGE_B - PAGE_T) / 2, 0.025)
    # The folded corner cuts the top right along a 45-degree line.
    cut = ((x - y) - (PAGE_R - FOLD_SIZE - PAGE_T)) / math.sqrt(2.0)
    return max(rect, cut)


FOLD_TRIANGLE = [(PAGE_R - FOLD_SIZE, PAGE_T), (PAGE_R - FOLD_SIZE, PAGE_T + FOLD_SIZE),
                 (PAGE_R, PAGE_T + FOLD_SIZE)]


def layers(size):
    """The shapes, back to front: (signed distance, colour or colour function, opacity)."""
    px = 1.0 / size
    out = [
        (lambda x, y: sd_round_rect(x, y, 0.5, 0.5, 0.46, 0.46, 0.2),
         lambda x, y: tuple(a + (b - a) * clamp((y - 0.04) / 0.92)
                            for a, b in zip(TILE_TOP, TILE_BOTTOM)), 1.0),
        # A soft shadow under the page.
        (lambda x, y: sd_page(x - 0.012, y - 0.02) - 0.01, (0x0A, 0x22, 0x3A), 0.35),
        (sd_page, PAGE, 1.0),
        (lambda x, y: sd_polygon(x, y, FOLD_TRIANGLE), FOLD, 1.0),
    ]
    # Writing on the page: a coloured heading rule and text lines, as thick as
    # a pixel allows at small sizes and left out where they would blur.
    if size >= 24:
        w = max(0.026, 1.3 * px)
        out.append((lambda x, y: sd_segment(x, y, 0.33, 0.27, 0.47, 0.27) - w, HEADING, 1.0))
        rows = [(0.39, 0.62), (0.47, 0.62), (0.55, 0.50)] if size >= 48 else [(0.40, 0.62), (0.52, 0.50)]
        for ry, rx in rows:
            out.append((lambda x, y, ry=ry, rx=rx: sd_segment(x, y, 0.33, ry, rx, ry) - w * 0.75,
                        TEXT, 1.0))
    cx, cy = SEAL_C
    ring = max(0.018, 1.0 * px)
    out += [
        (lambda x, y: math.hypot(x - cx, y - cy) - SEAL_R - ring, SEAL_RING, 1.0),
        (lambda x, y: math.hypot(x - cx, y - cy) - SEAL_R, SEAL, 1.0),
    ]
    tick = max(0.026, 1.1 * px)

    def check(x, y):
        return min(sd_segment(x, y, cx - 0.075, cy + 0.0, cx - 0.022, cy + 0.055),
                   sd_segment(x, y, cx - 0.022, cy + 0.055, cx + 0.078, cy - 0.058)) - tick

    out.append((check, CHECK, 1.0))
    return out


def render(size):
    px = 1.0 / size
    shapes = layers(size)
    rows = []
    for j in range(size):
        row = bytearray()
        y = (j + 0.5) * px
        for i in range(size):
            x = (i + 0.5) * px
            r = g = b = 0.0
            a = 0.0
            for sdf, colour, opacity in shapes:
                cover = clamp(0.5 - sdf(x, y) / px) * opacity
                if cover <= 0.0:
                    continue
                c = colour(x, y) if callable(colour) else colour
                # Premultiplied "over".
                r = c[0] * cover + r * (1.0 - cover)
                g = c[1] * cover + g * (1.0 - cover)
                b = c[2] * cover + b * (1.0 - cover)
                a = cover + a * (1.0 - cover)
            if a > 0.0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += b'\0\0\0\0'
        rows.append(bytes(row))
    return rows


def png(rows):
    height = len(rows)
    width = len(rows[0]) // 4

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    raw = b''.join(b'\0' + r for r in rows)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def ico(images):
    """A Windows icon file whose images are stored as PNG, smallest first."""
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b'', b''
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def icns(entries):
    """A macOS icon container of PNG entries."""
    body = b''.join(kind + struct.pack('>I', 8 + len(data)) + data for kind, data in entries)
    return b'icns' + struct.pack('>I', 8 + len(body)) + body


def main():
    sizes = [16, 24, 32, 48, 64, 128, 256, 512]
    pngs = {s: png(render(s)) for s in sizes}
    files = {
        '32x32.png': pngs[32],
        '128x128.png': pngs[128],
        '128x128@2x.png': pngs[256],
        'icon.icns': icns([(b'ic11', pngs[32]), (b'ic12', pngs[64]), (b'ic07', pngs[128]),
                           (b'ic13', pngs[256]), (b'ic08', pngs[256]), (b'ic14', pngs[512]),
                           (b'ic09', pngs[512])]),
        'icon.ico': ico([(s, pngs[s]) for s in (16, 24, 32, 48, 64, 256)]),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)
        print(f'icons/{name}: {len(data)} bytes')


if __name__ == '__main__':
    main()
