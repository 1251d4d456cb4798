#!/usr/bin/env python3
"""Turns a 24-bit uncompressed BMP into a 16-bit one (5-6-5 bits per colour,
a 40-byte header followed by the three colour masks, as BI_BITFIELDS asks),
with ordered dithering so that gradients do not band.
   bmp16.py SRC.bmp DST.bmp"""
import struct
import sys

BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def reduce(value, bits, threshold):
    step = 1 << (8 - bits)
    v = value + (threshold * step) // 16 - step // 2
    return max(0, min(255, v)) >> (8 - bits)


def main(src, dst):
    data = open(src, "rb").read()
    if data[:2] != b"BM":
        sys.exit(f"{src}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    _, width, height, _, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bpp != 24 or compression != 0 or height <= 0:
        sys.exit(f"{src}: need a bottom-up uncompressed 24-bit BMP")
    stride = (width * 3 + 3) & ~3
    out_stride = (width * 2 + 3) & ~3
    rows = []
    for y in range(height):
        row = data[offset + y * stride: offset + y * stride + width * 3]
        px = bytearray()
        for x in range(width):
            b, g, r = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            t = BAYER[y % 4][x % 4]
            px += struct.pack("<H", (reduce(r, 5, t) << 11) | (reduce(g, 6, t) << 5)
                              | reduce(b, 5, t))
        px += bytes(out_stride - len(px))
        rows.append(bytes(px))
    pixels = b"".join(rows)
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 3, len(pixels),
                         2835, 2835, 0, 0)
    start = 14 + len(header) + len(masks)
    file_header = struct.pack("<2sIHHI", b"BM", start + len(pixels), 0, 0, start)
    open(dst, "wb").write(file_header + header + masks + pixels)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: bmp16.py SRC.bmp DST.bmp")
    main(sys.argv[1], sys.argv[2])
