#!/usr/bin/env python3
"""Writes the sample pictures of the smoke and check programs: 8-bit palette
BMP files and a resource script that stores them as RCDATA under their
upper-cased names, the way the component keeps its own pictures."""
import struct
import sys
from pathlib import Path


def bmp8(width, height, palette, pixel):
    """pixel(x, y) gives a palette index; y counts from the top."""
    stride = (width + 3) & ~3
    rows = []
    for y in reversed(range(height)):  # bottom-up
        row = bytes(pixel(x, y) for x in range(width))
        rows.append(row + b"\0" * (stride - width))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    pal += b"\0" * (4 * (256 - len(palette)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, stride * height, 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(pal)
    data = b"".join(rows)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info + pal + data


def critical(x, y):
    # A red disc with a white cross on the mask grey.
    cx = cy = 23.5
    inside = (x - cx) ** 2 + (y - cy) ** 2 <= 22 ** 2
    if not inside:
        return 0
    d1, d2 = abs((x - cx) - (y - cy)), abs((x - cx) + (y - cy))
    if (d1 < 4 or d2 < 4) and abs(x - cx) < 12 and abs(y - cy) < 12:
        return 2
    return 1


def exit_(x, y):
    # A cross in a square.
    if x in (0, 15) or y in (0, 15):
        return 3
    if (x == y or x == 15 - y) and 3 <= x <= 12:
        return 3
    return 2


def window_icon(x, y):
    # A speech bubble.
    if 1 <= x <= 14 and 2 <= y <= 10:
        return 4
    if y in (11, 12) and 3 <= x <= 3 + (12 - y) * 2:
        return 4
    return 0


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    palette = [(192, 192, 192), (200, 30, 30), (255, 255, 255), (40, 40, 40), (70, 130, 220)]
    pictures = {
        "CRITICAL": bmp8(48, 48, palette, critical),
        "EXIT": bmp8(16, 16, palette, exit_),
        "WINDOWICON": bmp8(16, 16, palette, window_icon),
    }
    lines = []
    for name, data in pictures.items():
        (out / f"{name.lower()}.bmp").write_bytes(data)
        path = (out / f"{name.lower()}.bmp").resolve().as_posix()
        lines.append(f'{name} RCDATA "{path}"')
    (out / "smoke_pictures.rc").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
