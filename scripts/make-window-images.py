#!/usr/bin/env python3
"""Draws the pictures shipped beside the window: the hand cursor HAND-M.CUR, the file list's
move picture drag.ico and the skin's arrow."""
import struct
import sys
import zlib
from pathlib import Path

# X outline, o fill, . transparent. Rows run top to bottom; every row is padded to 32 columns.
HAND = """
......XX
.....XooX
.....XooX
.....XooX
.....XooX
.....XooXXX
.....XooXooXXX
.....XooXooXooXX
.....XooXooXooXoXX
.....XooXooXooXooX
..XX.XooXooXooXooX
.XooXXooooooooXooX
.XoooXooooooooooooX
..XooXooooooooooooX
...XoXooooooooooooX
...XooooooooooooooX
....XoooooooooooooX
....XooooooooooooX
.....XoooooooooooX
.....XooooooooooX
......XoooooooooX
......XoooooooooX
......XXXXXXXXXXX
"""

# A row of the list between an arrow up and an arrow down: the entry travels with the pointer.
DRAG = """
.......X.......
......XoX......
.....XoooX.....
....XoooooX....
...XoooooooX...
..XXXXoooXXXX..
.....XoooX.....
XXXXXXXXXXXXXXX
XoooooooooooooX
XoXXXXXXXXXXXoX
XoooooooooooooX
XXXXXXXXXXXXXXX
.....XoooX.....
..XXXXoooXXXX..
...XoooooooX...
....XoooooX....
.....XoooX.....
......XoX......
.......X.......
"""

SIZE = 32
HOTSPOT = (6, 0)  # the tip of the index finger
OFFSET = (2, 1)   # where the drawing sits inside the 32x32 square
# An icon used as a pointer is held at its centre (16, 16): the middle of the drawn row.
DRAG_OFFSET = (9, 7)

COLOURS = {"X": (0, 0, 0, 255), "o": (255, 255, 255, 255), ".": (0, 0, 0, 0)}


def pixels(drawing, offset):
    grid = [[COLOURS["."]] * SIZE for _ in range(SIZE)]
    rows = [r for r in drawing.strip("\n").split("\n")]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            grid[y + offset[1]][x + offset[0]] = COLOURS[ch]
    return grid


def image_bytes(grid):
    # A DIB stores rows bottom-up; the height counts the colour image and the AND mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(grid):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask = bytearray()
    for row in reversed(grid):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    return header + colour + mask


def cursor_bytes():
    image = image_bytes(pixels(HAND, OFFSET))
    hot_x = HOTSPOT[0] + OFFSET[0]
    hot_y = HOTSPOT[1] + OFFSET[1]
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hot_x, hot_y, len(image), 6 + 16)
    return directory + entry + image


def icon_bytes(drawing, offset):
    image = image_bytes(pixels(drawing, offset))
    directory = struct.pack("<HHH", 0, 1, 1)
    # An icon's entry holds planes and bits per pixel where a cursor's holds its hotspot.
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def png_bytes(width, height, rgba_at):
    rows = b"".join(b"\0" + b"".join(bytes(rgba_at(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def arrow_bytes(colour):
    # A downward triangle drawn at twice its shown size (20x12 for 10x6), smoothed at the edges
    # by sampling each pixel 4x4 times.
    width, height = 20, 12

    def coverage(x, y):
        inside = 0
        for sy in range(4):
            for sx in range(4):
                px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                half = (height - py) * (width / 2) / height
                inside += abs(px - width / 2) <= half
        return inside / 16

    return png_bytes(width, height, lambda x, y: (*colour, round(255 * coverage(x, y))))


def main():
    assets = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets"
    (assets / "HAND-M.CUR").write_bytes(cursor_bytes())
    (assets / "drag.ico").write_bytes(icon_bytes(DRAG, DRAG_OFFSET))
    (assets / "x").mkdir(exist_ok=True)
    (assets / "x" / "down-arrow.png").write_bytes(arrow_bytes((0x5B, 0x66, 0x75)))
    (assets / "x" / "down-arrow-disabled.png").write_bytes(arrow_bytes((0xB3, 0xBC, 0xC8)))


if __name__ == "__main__":
    main()
