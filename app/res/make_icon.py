#!/usr/bin/env python3
"""Draws icon 128 (32x32 and 16x16, 16 colours): a white QX2 sheet, a yellow QX3 sheet and an
orange arrow from the one to the other on a blue tile. Writes MainIcon.xpm (both images as C
arrays), icons/tovra-32.png, icons/tovra-16.png and, for the desktop's menus and software
centres, the same pixels enlarged: icons/tovra-48.png (16 x 3), -64, -128 and -256 (32 x 2, 4, 8).
Run it again after changing the drawing."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    ' ': None,        # transparent
    'k': (0x16, 0x28, 0x5a),  # tile border
    'b': (0x2a, 0x4f, 0xa8),  # tile
    'l': (0x4a, 0x73, 0xc8),  # tile highlight
    'w': (0xff, 0xff, 0xff),  # QX2 sheet
    'g': (0x9a, 0xa4, 0xb8),  # sheet edge and text lines
    'y': (0xff, 0xe8, 0x7a),  # QX3 sheet
    'd': (0xc0, 0x9a, 0x20),  # QX3 sheet edge and lines
    'o': (0xf0, 0x7c, 0x00),  # arrow
    'r': (0x9c, 0x40, 0x00),  # arrow outline
}


def blank(n):
    return [[' '] * n for _ in range(n)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = c


def tile(img, n):
    r = 2 if n >= 32 else 1
    rect(img, 0, r, n - 1, n - 1 - r, 'k')
    rect(img, r, 0, n - 1 - r, n - 1, 'k')
    if n >= 32:
        for (x, y) in [(1, 1), (n - 2, 1), (1, n - 2), (n - 2, n - 2)]:
            img[y][x] = 'k'
    rect(img, 1, r, n - 2, n - 1 - r, 'b')
    rect(img, r, 1, n - 1 - r, n - 2, 'b')
    rect(img, r, 1, n - 1 - r, 1, 'l')


def sheet(img, x0, y0, x1, y1, fill, edge, lines, fold):
    rect(img, x0, y0, x1, y1, edge)
    rect(img, x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)
    for i in range(fold):  # folded top-right corner
        for j in range(fold - i):
            img[y0 + i][x1 - j] = 'b'
        img[y0 + i][x1 - (fold - i)] = edge
    for y in lines:
        rect(img, x0 + 2, y, x1 - 2 - (1 if y == lines[-1] else 0), y, edge)


def arrow(img, xs, xe, yc, half, head):
    # outline first, then the fill one pixel inside
    rect(img, xs, yc - half - 1, xe - head, yc + half + 1, 'r')
    for i in range(head + 1):
        h = head - i + half
        rect(img, xe - head + i, yc - h - 1 + half - half, xe - head + i, yc + h + 1 - half + half, 'r')
    rect(img, xs + 1, yc - half, xe - head, yc + half, 'o')
    for i in range(head):
        h = head - i - 1 + half
        rect(img, xe - head + i, yc - h, xe - head + i, yc + h, 'o')


def icon32():
    img = blank(32)
    tile(img, 32)
    sheet(img, 4, 5, 15, 26, 'w', 'g', [10, 13, 16, 19, 22], 3)
    sheet(img, 17, 5, 28, 26, 'y', 'd', [10, 13, 16, 19, 22], 3)
    arrow(img, 8, 24, 16, 1, 4)
    return img


def icon16():
    img = blank(16)
    tile(img, 16)
    sheet(img, 2, 3, 7, 13, 'w', 'g', [6, 8, 10], 2)
    sheet(img, 8, 3, 13, 13, 'y', 'd', [6, 8, 10], 2)
    arrow(img, 3, 12, 8, 0, 2)
    return img


def xpm(name, img):
    used = [c for c in PALETTE if any(c in row for row in img)]
    out = ['static const char* const %s[] = {' % name,
           '    "%d %d %d 1",' % (len(img[0]), len(img), len(used))]
    for c in used:
        rgb = PALETTE[c]
        out.append('    "%s c %s",' % (c, 'None' if rgb is None else '#%02X%02X%02X' % rgb))
    out += ['    "%s",' % ''.join(row) for row in img]
    out[-1] = out[-1].rstrip(',')
    out.append('};')
    return '\n'.join(out) + '\n'


def png(path, img):
    n = len(img)
    raw = b''
    for row in img:
        raw += b'\0'
        for c in row:
            rgb = PALETTE[c]
            raw += bytes(rgb + (255,)) if rgb else b'\0\0\0\0'

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(data)


def enlarged(img, k):
    return [[c for c in row for _ in range(k)] for row in img for _ in range(k)]


def main():
    a, b = icon32(), icon16()
    assert len(PALETTE) <= 16
    with open(os.path.join(HERE, 'MainIcon.xpm'), 'w') as f:
        f.write('/* Icon 128 of tovra, drawn by make_icon.py. */\n')
        f.write(xpm('kMainIcon32', a))
        f.write(xpm('kMainIcon16', b))
    os.makedirs(os.path.join(HERE, 'icons'), exist_ok=True)
    png(os.path.join(HERE, 'icons', 'tovra-32.png'), a)
    png(os.path.join(HERE, 'icons', 'tovra-16.png'), b)
    for size, img in ((48, b), (64, a), (128, a), (256, a)):
        png(os.path.join(HERE, 'icons', 'tovra-%d.png' % size), enlarged(img, size // len(img)))


if __name__ == '__main__':
    main()
