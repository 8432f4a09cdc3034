#!/usr/bin/env python3
"""Makes the Windows program's pictures from our own artwork in resources/.

resources/win32/tavrel.ico   the program icon: the PNGs of resources/icons/ as
                             PNG entries of one icon file
resources/win32/tavrel_logo.bmp  the logo as a 32-bit bitmap with premultiplied
                             alpha (what AlphaBlend draws), rendered from
                             tavrel_logo.svg at twice its drawn size

Needs rsvg-convert (librsvg2-bin) for the logo; the rest is the standard library.
Run it again only when the artwork changes; its results are committed.
"""
import pathlib
import struct
import subprocess
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
RES = ROOT / "resources"
OUT = RES / "win32"


def make_icon():
    sides = [16, 32, 48, 64, 128, 256]
    images = [(side, (RES / "icons" / f"tavrel-{side}.png").read_bytes()) for side in sides]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for side, data in images:
        dim = 0 if side >= 256 else side
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    (OUT / "tavrel.ico").write_bytes(header + entries + blobs)


def read_png_rgba(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("make-win-pictures: not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                sys.exit("make-win-pictures: the logo PNG must be 8-bit RGBA, not interlaced")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def make_logo():
    # 1560 x 810 twips is 104 x 54 pixels at 96 dpi; twice that stays sharp at 200 %.
    png = subprocess.run(["rsvg-convert", "-w", "208", "-h", "108", str(RES / "tavrel_logo.svg")],
                         check=True, capture_output=True).stdout
    width, height, rows = read_png_rgba(png)
    pixels = bytearray()
    for line in reversed(rows):  # bottom-up, as a DIB is stored
        for x in range(width):
            r, g, b, a = line[4 * x:4 * x + 4]
            pixels += bytes((b * a // 255, g * a // 255, r * a // 255, a))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(pixels), 3780, 3780, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    (OUT / "tavrel_logo.bmp").write_bytes(file_header + info + pixels)


OUT.mkdir(exist_ok=True)
make_icon()
make_logo()
