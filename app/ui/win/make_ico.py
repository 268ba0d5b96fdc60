#!/usr/bin/env python3
"""Writes tovra.ico, icon 128 of tovra.exe, from the images of app/res/MainIcon.xpm: 32x32 and
16x16, 16 colours each (4 bits per pixel, the XPM's colours in its order, the rest black), with
the transparent pixels in the AND mask. Run it again after make_icon.py changed the drawing."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
XPM = os.path.join(HERE, '..', '..', 'res', 'MainIcon.xpm')


def read_xpm(path):
    """The images of the XPM file as (size, palette [(r, g, b) or None], rows of palette indices)."""
    text = open(path, encoding='ascii').read()
    images = []
    for body in re.findall(r'\{(.*?)\}', text, re.S):
        lines = re.findall(r'"([^"]*)"', body)
        width, height, ncolours, cpp = (int(v) for v in lines[0].split())
        assert cpp == 1 and width == height and ncolours <= 16
        keys, palette = [], []
        for line in lines[1:1 + ncolours]:
            key, _, colour = line[0], line[1:].split()[0], line[1:].split()[1]
            keys.append(key)
            palette.append(None if colour == 'None' else
                           tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)))
        rows = [[keys.index(c) for c in row] for row in lines[1 + ncolours:1 + ncolours + height]]
        images.append((width, palette, rows))
    return images


def dib(size, palette, rows):
    """A BITMAPINFOHEADER with the double height of icons, the colour table, the XOR and AND masks."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    table = b''
    for i in range(16):
        colour = palette[i] if i < len(palette) and palette[i] else (0, 0, 0)
        table += struct.pack('<BBBB', colour[2], colour[1], colour[0], 0)
    xor = b''
    mask = b''
    for row in reversed(rows):  # bottom-up
        indices = [0 if palette[i] is None else i for i in row]
        xor += bytes((indices[x] << 4) | indices[x + 1] for x in range(0, size, 2))
        xor += b'\0' * (-(size // 2) % 4)
        bits = [1 if palette[i] is None else 0 for i in row]
        line = bytes(sum(bits[x + b] << (7 - b) for b in range(8)) for x in range(0, size, 8))
        mask += line + b'\0' * (-len(line) % 4)
    return header + table + xor + mask


def main():
    images = read_xpm(XPM)
    blobs = [dib(*image) for image in images]
    out = struct.pack('<HHH', 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for (size, _, _), blob in zip(images, blobs):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    out += b''.join(blobs)
    with open(os.path.join(HERE, 'tovra.ico'), 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
