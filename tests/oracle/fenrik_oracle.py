"""An independent second implementation of Fenrik's pixel rules, for end-to-end checks.

Given a BMP sheet and the job's options it produces the images Fenrik must write: the output
image of every output type and the multi-tone mask, with their colour tables. It is written for
clarity, not speed: thinning and cleanup are plain sequential sweeps over a flat buffer.

Images are held in stored order (row 0 is the bottom row of the picture), as the DIB keeps them.
"""

import struct

import numpy as np
from PIL import Image

# The 20 stock colours as (red, green, blue).
STOCK = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (0, 128, 128), (192, 192, 192), (192, 220, 192), (166, 202, 240),
    (255, 251, 240), (160, 160, 164), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def stock_entry(i):
    if i < 10:
        return i
    if i < 246:
        return 0
    return i - 236


def stock_table(count):
    """Colour table of a fresh image: count entries of (blue, green, red, reserved)."""
    out = []
    for i in range(count):
        r, g, b = STOCK[stock_entry(i)]
        out.append((b, g, r, 0))
    return out


BACKGROUND, MAIN, BOUNDARY, MARK = 11, 12, 13, 255
ORVIA_COLOURS = (0x000000, 0x0000FF, 0xFFFFFF)  # main black, boundary red, background white


class Sheet:
    """A BMP sheet: bits (8 or 24), width, height, pixels in stored order and the colour table.

    pixels: (H, W) indices for 8 bits, (H, W, 3) blue-green-red bytes for 24 bits.
    table: list of (blue, green, red, reserved) for 8 bits, [] for 24 bits.
    """

    def __init__(self, bits, pixels, table):
        self.bits = bits
        self.pixels = pixels
        self.table = table
        self.height, self.width = pixels.shape[:2]

    def bgr(self):
        """Every pixel's blue, green, red, (H, W, 3), stored order."""
        if self.bits == 24:
            return self.pixels
        lut = np.array([e[:3] for e in self.table], dtype=np.uint8)
        return lut[self.pixels]


def read_bmp_header(data):
    if data[:2] != b"BM":
        raise ValueError("not a BMP file")
    (off_bits,) = struct.unpack_from("<I", data, 10)
    (bi_size, width, height, planes, bits, compression, _size_image, _xppm, _yppm, clr_used,
     _clr_important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    if clr_used:
        count = clr_used
    elif bits <= 8:
        count = 1 << bits
    else:
        count = 0
    tstart = 14 + bi_size
    table = [tuple(data[tstart + 4 * i:tstart + 4 * i + 4]) for i in range(count)]
    return {
        "offBits": off_bits, "biSize": bi_size, "width": width, "height": height,
        "planes": planes, "bits": bits, "compression": compression, "clrUsed": clr_used,
        "table": table,
    }


def read_bmp(path):
    """A sheet from a BMP file: header and colour table read raw, pixels decoded by Pillow."""
    with open(path, "rb") as f:
        data = f.read()
    h = read_bmp_header(data)
    if h["compression"] != 0 or h["bits"] not in (8, 24):
        raise ValueError("%s: only uncompressed 8- or 24-bit sheets: %d bits" % (path, h["bits"]))
    im = Image.open(path)
    im.load()
    if h["bits"] == 24:
        rgb = np.asarray(im.convert("RGB"))
        pixels = np.ascontiguousarray(rgb[::-1, :, ::-1])
    else:
        if im.mode not in ("P", "L"):
            raise ValueError("%s: 8-bit sheet decoded as %s" % (path, im.mode))
        pixels = np.ascontiguousarray(np.asarray(im)[::-1, :])
    return Sheet(h["bits"], pixels, h["table"])


def colour_entry(colorref):
    """A COLORREF (red in the low byte) as a (blue, green, red, 0) table entry."""
    return ((colorref >> 16) & 0xFF, (colorref >> 8) & 0xFF, colorref & 0xFF, 0)


def turn(stored):
    """The quarter turn of stored pixel (x, row i) to stored row x, column H - 1 - i."""
    return np.ascontiguousarray(np.swapaxes(stored, 0, 1)[:, ::-1])


def classify(sheet, thresholds, colours, rotate):
    """thresholds: (blue, green, red); colours: (main, boundary, background) COLORREFs.

    Returns (classified pixels in stored order, 256-entry colour table)."""
    tb, tg, tr = thresholds
    px = sheet.bgr().astype(np.int32)
    b, g, r = px[..., 0], px[..., 1], px[..., 2]
    low = (b < tb) & (g < tg)
    cls = np.full(b.shape, BACKGROUND, dtype=np.uint8)
    cls[low & (r < tr)] = MAIN
    cls[low & (r > tr)] = BOUNDARY
    if rotate == 1:
        cls = turn(cls)
    table = stock_table(256)
    table[MAIN] = colour_entry(colours[0])
    table[BOUNDARY] = colour_entry(colours[1])
    table[BACKGROUND] = colour_entry(colours[2])
    return cls, table


def connectivity(f):
    return sum(1 for i in range(4) if f[2 * i] == 0 and (f[2 * i + 1] or f[2 * i + 2]))


def thin_line(img, line, background):
    """Thins one line class in place, pass after pass, marks exactly as the rules say.

    img: (H, W) uint8 array in stored order. Returns the number of passes run."""
    h, w = img.shape
    line &= 0xFF
    background &= 0xFF
    buf = bytearray(img.tobytes())
    # Slot k's offset in the flat buffer; stored row y + 1 lies above row y.
    off = [1, 1 - w, -w, -1 - w, -1, -1 + w, w, 1 + w]
    passes = 0
    while True:
        passes += 1
        removed = 0
        for y in range(1, h - 1):
            row = y * w
            for x in range(1, w - 1):
                i = row + x
                if buf[i] != line:
                    continue
                v = [buf[i + o] for o in off]
                f = [1 if (c == line or c == MARK) else 0 for c in v]
                f.append(f[0])
                n = sum(f[:8])
                p = sum(1 for c in v if c == line)
                if (f[0] and f[2] and f[4] and f[6]) or n < 2 or p == 0 or connectivity(f) != 1:
                    continue
                if v[2] == MARK:
                    f[2] = 0
                    if connectivity(f) != 1:
                        continue
                    f[2] = 1
                if v[4] == MARK:
                    f[4] = 0
                    if connectivity(f) != 1:
                        continue
                buf[i] = MARK
                removed += 1
        for i in range(len(buf)):
            if buf[i] == MARK:
                buf[i] = background
        if removed == 0:
            break
    img[...] = np.frombuffer(bytes(buf), dtype=np.uint8).reshape(h, w)
    return passes


def clean_stray_pixels(img, boundary, background, main):
    """One in-place sweep; changed pixels count with their new value for later ones."""
    h, w = img.shape
    buf = bytearray(img.tobytes())
    off = [1, 1 - w, -w, -1 - w, -1, -1 + w, w, 1 + w]
    for y in range(1, h - 1):
        row = y * w
        for x in range(1, w - 1):
            i = row + x
            p = buf[i]
            if p == background:
                continue
            nb = [buf[i + o] for o in off]
            b = nb.count(background)
            if p == main and main not in nb:
                buf[i] = background if b >= 4 else boundary
            elif p == boundary and boundary not in nb:
                buf[i] = background if b >= 4 else main
    img[...] = np.frombuffer(bytes(buf), dtype=np.uint8).reshape(h, w)


def grey_level(r, g, b):
    """Python floats are IEEE doubles: products and sums rounded in this order."""
    return int((r * 0.3 + b * 0.11) + g * 0.59)


def line_mask(sheet, rotate, thresholds, black):
    """The multi-tone mask (stored order) and its grey-ramp colour table."""
    tb, tg, tr = thresholds
    px = sheet.bgr()
    ground = 0 if black else 255
    out = np.full(px.shape[:2], ground, dtype=np.uint8)
    cache = {}
    h, w = out.shape
    for y in range(h):
        for x in range(w):
            b, g, r = (int(c) for c in px[y, x])
            if b < tb and g < tg and r < tr:
                key = (r, g, b)
                v = cache.get(key)
                if v is None:
                    v = cache[key] = grey_level(r, g, b)
                out[y, x] = 255 - v if black else v
    if rotate == 1:
        out = turn(out)
    remove_mask_specks(out, ground)
    return out, [(i, i, i, 0) for i in range(256)]


def remove_mask_specks(mask, ground):
    h, w = mask.shape
    if h < 3 or w < 3:
        return
    inner = mask[1:-1, 1:-1]
    lone = inner != ground
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dy or dx:
                lone &= mask[1 + dy:h - 1 + dy, 1 + dx:w - 1 + dx] == ground
    inner[lone] = ground


def merge_composite(base, sheet):
    """The sheet (8 bits expanded first) ANDed with a 24-bit base; None when sizes differ."""
    if (base.width, base.height) != (sheet.width, sheet.height):
        return None
    return Sheet(24, np.bitwise_and(sheet.bgr(), base.bgr()), [])


def as_base(sheet):
    return sheet if sheet.bits == 24 else Sheet(24, sheet.bgr().copy(), [])


class Output:
    """An expected image: bits (4, 8, 24), pixels in stored order, table (entries or [])."""

    def __init__(self, bits, pixels, table):
        self.bits = bits
        self.pixels = pixels
        self.table = table


def expected_files(sheet, job, stem):
    """What one job writes, as {file name: Output}.

    job: dict with outputType, thresholds (blue, green, red), colours (main, boundary,
    background), rotate, noProcessing, thinBoundary, thinMain, makeMask, maskOnBlack,
    maskSuffix, base (Sheet or None). stem: the output name without its extension."""
    t = job["outputType"]
    ext = {0: ".orp", 1: ".bmp", 2: ".bmp", 3: ".bmp", 4: ".png", 5: ".png", 6: ".png"}[t]
    files = {}
    if job.get("base") is not None:
        sheet = merge_composite(job["base"], sheet)
        if sheet is None:
            return files
    if job["noProcessing"] == 1:
        files[stem + ext] = Output(sheet.bits, sheet.pixels, sheet.table)
        return files
    cls, table = classify(sheet, job["thresholds"], job["colours"], job["rotate"])
    if job["thinBoundary"] == 1:
        thin_line(cls, BOUNDARY, BACKGROUND)
    if job["thinMain"] == 1:
        thin_line(cls, MAIN, BACKGROUND)
    clean_stray_pixels(cls, BOUNDARY, BACKGROUND, MAIN)
    if t in (2, 5):
        files[stem + ext] = Output(8, cls, table)
    elif t in (0, 1, 4):
        files[stem + ext] = Output(4, cls, table[:16])
    else:
        lut = np.array([e[:3] for e in table], dtype=np.uint8)
        files[stem + ext] = Output(24, lut[cls], [])
    if job["makeMask"] == 1 or t == 0:
        mask_name = stem + (".orl" if t == 0 else job["maskSuffix"] + ext)
        mask, ramp = line_mask(sheet, job["rotate"], job["thresholds"], job["maskOnBlack"])
        files[mask_name] = Output(8, mask, ramp)
    return files
