"""Writes the seed inputs of the fuzz regression corpus: small files at the edges the readers
must refuse cleanly (cut headers, absurd sizes, runs past the image, loops between pages), a few
whole ones beside them. The files are kept in the repository; this script says how each was made.

    make_corpus.py CORPUS_DIR     writes CORPUS_DIR/<target>/<case> (bmp_file, bmp_reader, ...)

Inputs that a fuzzer finds later are dropped into the same folders by hand.
"""

import io
import os
import struct
import sys
import zlib

from PIL import Image


# --- BMP --------------------------------------------------------------------------------------

def bmp(width, height, bits, compression=0, pixels=b"", table=b"", info=None, off=None,
        clr_used=0, planes=1, size_image=None, file_size=None):
    info = info if info is not None else struct.pack(
        "<IiiHHIIiiII", 40, width, height, planes, bits, compression,
        len(pixels) if size_image is None else size_image, 2835, 2835, clr_used, 0)
    off = 14 + len(info) + len(table) if off is None else off
    body = info + table + pixels
    size = 14 + len(body) if file_size is None else file_size
    return b"BM" + struct.pack("<IHHI", size, 0, 0, off) + body


def grey_table(n):
    return b"".join(bytes((i * 255 // max(n - 1, 1),) * 3) + b"\0" for i in range(n))


def bmp_cases():
    whole = bmp(3, 2, 24, pixels=bytes(range(24)))
    rle8_table = grey_table(4)
    cases = {
        "empty.bmp": b"",
        "magic-only.bmp": b"BM",
        "file-header-only.bmp": whole[:14],
        "info-header-cut.bmp": whole[:14 + 20],
        "pixels-cut-by-one.bmp": whole[:-1],
        "whole-3x2-24bit.bmp": whole,
        "width-and-height-at-int-max.bmp": bmp(0x7FFFFFFF, 0x7FFFFFFF, 24),
        "height-at-int-min.bmp": bmp(4, -0x80000000, 8, table=grey_table(256)),
        "width-times-height-overflows-32-bits.bmp": bmp(65536, 65536, 8, table=grey_table(256)),
        "zero-width.bmp": bmp(0, 2, 24, pixels=b"\0" * 8),
        "colour-count-absurd.bmp": bmp(2, 2, 8, clr_used=0xFFFFFFFF, pixels=b"\0" * 8),
        "colour-table-cut.bmp": bmp(2, 2, 8, clr_used=256, table=grey_table(3)),
        "pixel-offset-past-the-end.bmp": bmp(2, 2, 24, pixels=b"\0" * 16, off=0x7FFFFFF0),
        "pixel-offset-inside-the-header.bmp": bmp(2, 2, 24, pixels=b"\0" * 16, off=2),
        "header-size-absurd.bmp": bmp(2, 2, 24, info=struct.pack("<Iii", 0xFFFFFFFF, 2, 2)),
        "bit-count-3.bmp": bmp(2, 2, 3, pixels=b"\0" * 8),
        "bit-count-0.bmp": bmp(2, 2, 0, pixels=b"\0" * 8),
        "planes-0.bmp": bmp(2, 2, 24, planes=0, pixels=b"\0" * 16),
        # RLE8: a run longer than the row, a delta past the image, an absolute run past the data,
        # and an image with no end-of-bitmap mark.
        "rle8-run-past-the-row.bmp": bmp(4, 2, 8, 1, bytes((255, 1, 0, 1)), rle8_table, clr_used=4),
        "rle8-delta-past-the-image.bmp": bmp(4, 2, 8, 1, bytes((0, 2, 255, 255, 0, 1)), rle8_table,
                                             clr_used=4),
        "rle8-absolute-run-past-the-data.bmp": bmp(4, 2, 8, 1, bytes((0, 254, 1, 2, 3)), rle8_table,
                                                   clr_used=4),
        "rle8-no-end-mark.bmp": bmp(4, 2, 8, 1, bytes((4, 1, 0, 0)), rle8_table, clr_used=4),
        "rle8-in-a-24-bit-file.bmp": bmp(4, 2, 24, 1, bytes((4, 1, 0, 1))),
        "rle8-large-image-little-data.bmp": bmp(4000, 4000, 8, 1, bytes((0, 1)), rle8_table,
                                                clr_used=4),
        "rle4-run-past-the-row.bmp": bmp(3, 2, 4, 2, bytes((255, 0x12, 0, 1)), grey_table(16),
                                         clr_used=16),
        "rle4-absolute-odd-run-cut.bmp": bmp(5, 1, 4, 2, bytes((0, 5, 0x12)), grey_table(16),
                                             clr_used=16),
        # Bit fields: masks missing after the header, and masks that overlap or are empty.
        "bitfields-masks-missing.bmp": bmp(2, 2, 16, 3, size_image=8),
        "bitfields-overlapping-masks.bmp": bmp(2, 2, 16, 3, struct.pack("<III", 0xFFFF, 0xFF, 0)
                                               + b"\0" * 8),
        "bitfields-in-an-8-bit-file.bmp": bmp(2, 2, 8, 3, struct.pack("<III", 0xE0, 0x1C, 3)
                                              + b"\0" * 8),
        # The OS/2 header of 12 bytes, cut and with a colour table longer than the file.
        "core-header-cut.bmp": (b"BM" + struct.pack("<IHHI", 30, 0, 0, 26)
                                + struct.pack("<IHH", 12, 2, 2)),
        "core-header-table-past-the-end.bmp": (b"BM" + struct.pack("<IHHI", 40, 0, 0, 794)
                                               + struct.pack("<IHHHH", 12, 2, 2, 1, 8) + b"\0" * 6),
        # A V5 header whose embedded profile lies past the end.
        "v5-profile-past-the-end.bmp": bmp(1, 1, 24, pixels=b"\0" * 4, info=struct.pack(
            "<IiiHHIIiiII", 124, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0) + b"\0" * 68
            + struct.pack("<IIII", 0x4D424544, 0x7FFFFFF0, 0x1000, 0)),
        "file-size-field-absurd.bmp": bmp(3, 2, 24, pixels=bytes(range(24)), file_size=0xFFFFFFFF),
    }
    return cases


# --- PNG --------------------------------------------------------------------------------------

PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, crc=None):
    crc = zlib.crc32(kind + data) if crc is None else crc
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr(width, height, depth=8, colour=0, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def png(*chunks):
    return PNG_MAGIC + b"".join(chunks)


def idat_rows(width, height, bytes_per_pixel):
    raw = b"".join(b"\0" + bytes((x * 7 + y) & 255 for x in range(width * bytes_per_pixel))
                   for y in range(height))
    return chunk(b"IDAT", zlib.compress(raw))


def png_cases():
    whole = png(ihdr(4, 4), idat_rows(4, 4, 1), chunk(b"IEND", b""))
    buf = io.BytesIO()
    Image.new("RGB", (9, 7), (10, 200, 30)).save(buf, "PNG", interlace=1)
    interlaced = buf.getvalue()
    return {
        "empty.png": b"",
        "signature-only.png": PNG_MAGIC,
        "header-chunk-cut.png": PNG_MAGIC + ihdr(4, 4)[:10],
        "whole-4x4-grey.png": whole,
        "data-cut-mid-chunk.png": whole[:len(PNG_MAGIC) + 25 + 12],
        "zero-width.png": png(ihdr(0, 4), idat_rows(0, 4, 1), chunk(b"IEND", b"")),
        "size-at-the-format-limit.png": png(ihdr(0x7FFFFFFF, 0x7FFFFFFF), chunk(b"IEND", b"")),
        "size-past-the-ceiling-little-data.png": png(ihdr(100000, 100000), idat_rows(1, 1, 1),
                                                     chunk(b"IEND", b"")),
        "header-crc-wrong.png": png(chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 0, 0, 0, 0),
                                          crc=0), idat_rows(4, 4, 1), chunk(b"IEND", b"")),
        "palette-image-without-palette.png": png(ihdr(4, 4, 8, 3), idat_rows(4, 4, 1),
                                                 chunk(b"IEND", b"")),
        "palette-too-long.png": png(ihdr(4, 4, 8, 3), chunk(b"PLTE", b"\x10" * 3 * 300),
                                    idat_rows(4, 4, 1), chunk(b"IEND", b"")),
        "transparency-longer-than-palette.png": png(
            ihdr(4, 4, 8, 3), chunk(b"PLTE", b"\x10" * 6), chunk(b"tRNS", b"\x80" * 40),
            idat_rows(4, 4, 1), chunk(b"IEND", b"")),
        "rgb-at-4-bits.png": png(ihdr(4, 4, 4, 2), idat_rows(4, 4, 2), chunk(b"IEND", b"")),
        "chunk-length-absurd.png": PNG_MAGIC + ihdr(4, 4) + struct.pack(">I", 0xFFFFFFF0)
        + b"IDAT" + b"\0" * 16,
        "rows-shorter-than-the-header.png": png(ihdr(64, 64), idat_rows(64, 2, 1),
                                                chunk(b"IEND", b"")),
        "16-bit-rgba.png": png(ihdr(3, 3, 16, 6), idat_rows(3, 3, 8), chunk(b"IEND", b"")),
        "interlaced-cut.png": interlaced[:len(interlaced) * 2 // 3],
    }


# --- TIFF -------------------------------------------------------------------------------------

def ifd(entries, next_offset=0):
    """Little-endian IFD: entries (tag, type, count, value), value stored in place."""
    out = struct.pack("<H", len(entries))
    for tag, kind, count, value in sorted(entries):
        out += struct.pack("<HHII", tag, kind, count, value)
    return out + struct.pack("<I", next_offset)


def tiff_grey(width, height, strip_offset, strip_bytes, bits=8, samples=1, photometric=1,
              compression=1, rows=None, extra=()):
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, bits),
               (259, 3, 1, compression), (262, 3, 1, photometric), (273, 4, 1, strip_offset),
               (277, 3, 1, samples), (278, 4, 1, height if rows is None else rows),
               (279, 4, 1, strip_bytes)] + list(extra)
    return entries


def tiff(entries, pixels=b"", next_offset=0):
    # Header, pixels at 8, then the directory.
    at = 8 + len(pixels)
    return b"II*\0" + struct.pack("<I", at) + pixels + ifd(entries, next_offset)


def tiff_cases():
    buf = io.BytesIO()
    Image.new("RGB", (5, 4), (200, 10, 10)).save(buf, "TIFF")
    whole = buf.getvalue()
    page = tiff_grey(2, 2, 8, 4)
    one = tiff(page, b"\x10\x20\x30\x40")
    ifd_at = 12
    looping = b"II*\0" + struct.pack("<I", ifd_at) + b"\x10\x20\x30\x40" + ifd(page, ifd_at)
    second_cut = one[:-4] + struct.pack("<I", len(one)) + struct.pack("<H", 9) + b"\0" * 10
    return {
        "empty.tif": b"",
        "header-cut.tif": b"II*\0",
        "directory-past-the-end.tif": b"II*\0" + struct.pack("<I", 0x7FFFFFF0),
        "directory-count-past-the-end.tif": b"II*\0" + struct.pack("<IH", 8, 0xFFFF) + b"\0" * 12,
        "whole-2x2-grey.tif": one,
        "whole-5x4-rgb.tif": whole,
        "whole-5x4-rgb-cut.tif": whole[:len(whole) // 2],
        "size-absurd.tif": tiff(tiff_grey(0xFFFFFFFF, 0xFFFFFFFF, 8, 4), b"\0" * 4),
        "pages-in-a-loop.tif": looping,
        "second-page-cut.tif": second_cut,
        "strip-past-the-end.tif": tiff(tiff_grey(2, 2, 0x7FFFFFF0, 4), b"\0" * 4),
        "strip-count-absurd.tif": tiff(tiff_grey(2, 2, 8, 0xFFFFFFFF), b"\0" * 4),
        "16-bit-rgb.tif": tiff(tiff_grey(2, 2, 8, 24, bits=16, samples=3, photometric=2),
                               b"\0" * 24),
        "no-samples.tif": tiff(tiff_grey(2, 2, 8, 4, samples=0), b"\0" * 4),
        "unknown-compression.tif": tiff(tiff_grey(2, 2, 8, 4, compression=12345), b"\0" * 4),
        "rows-per-strip-0.tif": tiff(tiff_grey(2, 2, 8, 4, rows=0), b"\0" * 4),
        "lzw-garbage.tif": tiff(tiff_grey(8, 8, 8, 16, compression=5), bytes(range(16))),
        "palette-without-colour-map.tif": tiff(tiff_grey(2, 2, 8, 4, photometric=3), b"\0" * 4),
        "big-endian-header-cut.tif": b"MM\0*\0\0",
        "bigtiff-offset-absurd.tif": b"II+\0\x08\0\0\0" + struct.pack("<Q", 0x7FFFFFFFFFFFFFF0),
    }


# --- JPEG -------------------------------------------------------------------------------------

def segment(marker, payload):
    return bytes((0xFF, marker)) + struct.pack(">H", len(payload) + 2) + payload


def sof(width, height, components=3, precision=8, marker=0xC0):
    payload = struct.pack(">BHHB", precision, height, width, components)
    payload += b"".join(bytes((i + 1, 0x11, 0)) for i in range(components))
    return segment(marker, payload)


def jpeg_cases():
    buf = io.BytesIO()
    Image.new("RGB", (16, 16), (30, 60, 90)).save(buf, "JPEG", quality=90)
    whole = buf.getvalue()
    buf = io.BytesIO()
    Image.new("RGB", (24, 24), (90, 60, 30)).save(buf, "JPEG", progressive=True)
    progressive = buf.getvalue()
    buf = io.BytesIO()
    Image.new("CMYK", (8, 8), (10, 20, 30, 40)).save(buf, "JPEG")
    cmyk = buf.getvalue()
    scan_at = whole.index(b"\xff\xda")
    garbage_scan = whole[:scan_at + 14] + bytes((i * 37) & 0xFE for i in range(200)) + b"\xff\xd9"
    soi, eoi = b"\xff\xd8", b"\xff\xd9"
    return {
        "empty.jpg": b"",
        "start-marker-only.jpg": soi,
        "whole-16x16.jpg": whole,
        "whole-16x16-cut.jpg": whole[:len(whole) // 2],
        "scan-of-garbage.jpg": garbage_scan,
        "zero-size.jpg": soi + sof(0, 0) + eoi,
        "size-at-the-format-limit-no-scan.jpg": soi + sof(65535, 65535) + eoi,
        "segment-length-0.jpg": soi + b"\xff\xe0\x00\x00" + eoi,
        "segment-past-the-end.jpg": soi + b"\xff\xe1\xff\xff" + b"Exif\0\0",
        "progressive-cut.jpg": progressive[:len(progressive) * 2 // 3],
        "cmyk.jpg": cmyk,
        "precision-12.jpg": soi + sof(8, 8, precision=12) + eoi,
        "components-255.jpg": soi + sof(8, 8, components=255) + eoi,
        "huffman-table-overfull.jpg": whole[:2] + segment(0xC4, b"\x00" + b"\xff" * 16
                                                          + b"\0" * 64) + whole[2:],
    }


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    root = argv[1]
    bmps = bmp_cases()
    targets = {"bmp_reader": bmps, "bmp_file": bmps, "png_reader": png_cases(),
               "tiff_reader": tiff_cases(), "jpeg_reader": jpeg_cases()}
    for target, cases in targets.items():
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name, data in cases.items():
            with open(os.path.join(root, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv)
