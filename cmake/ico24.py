#!/usr/bin/env python3
"""Wraps a 24-bit uncompressed BMP into an icon file holding that one image
at 24 bits per pixel, with an all-opaque mask."""
import struct
import sys


def main(src, dst):
    data = open(src, "rb").read()
    if data[:2] != b"BM":
        sys.exit(f"{src}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    size, width, height, planes, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bpp != 24 or compression != 0 or height <= 0:
        sys.exit(f"{src}: need a bottom-up uncompressed 24-bit BMP")
    stride = (width * 3 + 3) & ~3
    pixels = data[offset:offset + stride * height]
    mask_stride = ((width + 31) // 32) * 4
    mask = bytes(mask_stride * height)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 24, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width & 0xFF, height & 0xFF, 0, 0, 1, 24, len(image), 6 + 16)
    with open(dst, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: ico24.py IN.bmp OUT.ico")
    main(sys.argv[1], sys.argv[2])
