#!/usr/bin/python3
"""Sheet files for the reader tests, made by independent writers, and what each sheet must become.

Usage: sheet_cases.py PNGSUITE_DIR OUT_DIR

Writes into OUT_DIR the TIFF and JPEG files (Pillow, libtiff's tiffcp, ImageMagick) and broken
files, and a manifest `cases.txt`, one case a line:

  good GROUP FILE PAGES     each page N of FILE has FILE.N.expect
  bad GROUP FILE TEXT       FILE is refused, with TEXT in the reason ("-": any reason)

An .expect file is a line "bits width height colours", then the colour table as RGB triples,
then the rows top first (one byte a pixel at 8 bits, R, G, B at 24).

The expected pixels come from the stored samples by the rules, applied here on their own:
RGB -> 24 bits; palette -> 8 bits with that palette; grey -> 8 bits with a grey ramp; 16 bits ->
8 by rounding v * 255 / 65535 half up; 1, 2 and 4-bit values -> their grey (v * 255 / (2^bits - 1))
or palette entry; alpha or a colour key -> over white, rounded half up; no gamma, no profile.
"""

import os
import struct
import subprocess
import sys
import zlib

import numpy as np
import png as pypng
from PIL import Image

RNG = np.random.default_rng(20240613)


# --- The rules -------------------------------------------------------------------------------

def round_half_up(numerator, denominator):
    """floor(numerator / denominator + 1/2) for non-negative integer arrays."""
    return (2 * numerator + denominator) // (2 * denominator)


def to8(values, bits):
    v = np.asarray(values, dtype=np.int64)
    if bits == 16:
        return round_half_up(v * 255, 65535)
    if bits < 8:
        return v * 255 // (2**bits - 1)
    return v


def over_white(colour, alpha):
    c = np.asarray(colour, dtype=np.int64)
    a = np.asarray(alpha, dtype=np.int64)
    return round_half_up(c * a + 255 * (255 - a), 255)


def premultiplied_over_white(colour, alpha):
    c = np.asarray(colour, dtype=np.int64)
    a = np.asarray(alpha, dtype=np.int64)
    return np.minimum(c + 255 - a, 255)


class Expect:
    def __init__(self, bits, pixels, palette):
        self.bits, self.pixels, self.palette = bits, np.asarray(pixels, dtype=np.uint8), palette

    def write(self, path):
        h, w = self.pixels.shape[:2]
        with open(path, "wb") as f:
            f.write(b"%d %d %d %d\n" % (self.bits, w, h, len(self.palette)))
            for r, g, b in self.palette:
                f.write(bytes([int(r), int(g), int(b)]))
            f.write(self.pixels.tobytes())


GREY_RAMP = [(i, i, i) for i in range(256)]


def grey_sheet(values, bits, alpha=None, alpha_bits=None, key=None, min_is_white=False,
               premultiplied=False):
    raw = np.asarray(values, dtype=np.int64)
    g = to8(raw, bits)
    if min_is_white:
        g = 255 - g
    if alpha is not None:
        a = to8(alpha, alpha_bits or bits)
        g = premultiplied_over_white(g, a) if premultiplied else over_white(g, a)
    if key is not None:
        g = np.where(raw == key, 255, g)
    return Expect(8, g, GREY_RAMP)


def rgb_sheet(values, bits, alpha=None, key=None, premultiplied=False):
    raw = np.asarray(values, dtype=np.int64)
    c = to8(raw, bits)
    if alpha is not None:
        a = to8(alpha, bits)[..., None]
        c = premultiplied_over_white(c, a) if premultiplied else over_white(c, a)
    if key is not None:
        hit = np.all(raw == np.asarray(key, dtype=np.int64), axis=-1)
        c = np.where(hit[..., None], 255, c)
    return Expect(24, c, [])


def palette_sheet(indices, colours, alphas=None):
    table = []
    for i, (r, g, b) in enumerate(colours):
        a = alphas[i] if alphas is not None and i < len(alphas) else 255
        table.append(tuple(int(v) for v in over_white([r, g, b], a)))
    return Expect(8, indices, table)


# --- PNG, as Pillow decodes it (pypng where Pillow keeps only 8 of 16 bits) ------------------

def png_header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    width, height, depth, colour_type = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour_type


def pypng_samples(path):
    width, height, rows, info = pypng.Reader(filename=path).read()
    planes = info["planes"]
    arr = np.array([list(r) for r in rows], dtype=np.int64).reshape(height, width, planes)
    return arr, info


def png_expect(path):
    width, height, depth, colour_type = png_header(path)
    im = Image.open(path)
    im.load()
    transparency = im.info.get("transparency")
    if depth == 16 and colour_type != 0:
        # Pillow hands 16-bit colour and alpha over as their high bytes: take the samples from
        # pypng, and hold them against Pillow's high bytes.
        arr, info = pypng_samples(path)
        pil = np.asarray(im, dtype=np.int64)
        key = info.get("transparent")
        if colour_type == 4:
            assert np.array_equal(pil[..., 0], arr[..., 0] >> 8), path
            assert np.array_equal(pil[..., 3], arr[..., 1] >> 8), path
            return grey_sheet(arr[..., 0], 16, alpha=arr[..., 1])
        assert np.array_equal(pil[..., :3], arr[..., :3] >> 8), path
        if colour_type == 6:
            assert np.array_equal(pil[..., 3], arr[..., 3] >> 8), path
            return rgb_sheet(arr[..., :3], 16, alpha=arr[..., 3])
        return rgb_sheet(arr, 16, key=key)
    if im.mode == "1":
        raw = (np.asarray(im, dtype=np.int64) > 0).astype(np.int64)
        return grey_sheet(raw, 1, key=transparency)
    if im.mode == "L":
        # Pillow spreads 1, 2 and 4-bit grey over 0..255 already; the key is a stored value.
        raw = np.asarray(im, dtype=np.int64) * (2**depth - 1) // 255
        return grey_sheet(raw, depth, key=transparency)
    if im.mode in ("I", "I;16", "I;16B"):
        return grey_sheet(np.asarray(im, dtype=np.int64), 16, key=transparency)
    if im.mode == "LA":
        arr = np.asarray(im, dtype=np.int64)
        return grey_sheet(arr[..., 0], 8, alpha=arr[..., 1])
    if im.mode == "P":
        raw_palette = im.palette.palette
        colours = [tuple(raw_palette[i:i + 3]) for i in range(0, len(raw_palette), 3)]
        alphas = None
        if isinstance(transparency, (bytes, bytearray)):
            alphas = list(transparency)
        elif isinstance(transparency, int):
            alphas = [0 if i == transparency else 255 for i in range(len(colours))]
        return palette_sheet(np.asarray(im), colours, alphas)
    if im.mode == "RGB":
        return rgb_sheet(np.asarray(im, dtype=np.int64), 8, key=transparency)
    if im.mode == "RGBA":
        arr = np.asarray(im, dtype=np.int64)
        return rgb_sheet(arr[..., :3], 8, alpha=arr[..., 3])
    raise SystemExit(f"{path}: Pillow mode {im.mode} not covered")


# --- Writers ---------------------------------------------------------------------------------

W, H = 45, 35  # odd sizes: rows need padding, 16 x 16 tiles leave partial ones


def run(*argv):
    subprocess.run(list(argv), check=True, stdout=subprocess.DEVNULL)


def write_png16(path, arr, greyscale, alpha=False):
    h, w = arr.shape[:2]
    writer = pypng.Writer(w, h, greyscale=greyscale, alpha=alpha, bitdepth=16)
    with open(path, "wb") as f:
        writer.write(f, arr.reshape(h, -1).tolist())


class Cases:
    def __init__(self, out):
        self.out = out
        self.lines = []

    def path(self, name):
        return os.path.join(self.out, name)

    def good(self, group, name, expects):
        for page, e in enumerate(expects):
            e.write(self.path(f"{name}.{page}.expect"))
        self.lines.append(f"good {group} {name} {len(expects)}")

    def bad(self, group, name, text="-"):
        self.lines.append(f"bad {group} {name} {text}")

    def save(self):
        with open(self.path("cases.txt"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


def source_images():
    """The sheets written to TIFF: name -> (Pillow image or None, expectation)."""
    y, x = np.mgrid[0:H, 0:W]
    grey8 = ((x * 5 + y * 3) % 256).astype(np.uint8)
    grey8[0, :4] = [0, 1, 254, 255]
    grey16 = RNG.integers(0, 65536, size=(H, W), dtype=np.int64)
    grey16[0, :6] = [0, 1, 128, 32767, 65280, 65535]
    rgb8 = RNG.integers(0, 256, size=(H, W, 3), dtype=np.int64).astype(np.uint8)
    rgb16 = RNG.integers(0, 65536, size=(H, W, 3), dtype=np.int64)
    rgb16[0, 0] = [0, 32896, 65535]
    palette = RNG.integers(0, 256, size=(256, 3), dtype=np.int64)
    indices = RNG.integers(0, 256, size=(H, W), dtype=np.int64).astype(np.uint8)
    bilevel = ((x // 3 + y // 2) % 3 == 0)
    rgba8 = RNG.integers(0, 256, size=(H, W, 4), dtype=np.int64).astype(np.uint8)
    rgba8[0, :3, 3] = [0, 128, 255]

    p = Image.fromarray(indices, "P")
    p.putpalette(palette.astype(np.uint8).tobytes())
    return {
        "grey8": (Image.fromarray(grey8, "L"), grey_sheet(grey8, 8)),
        "grey16": (Image.fromarray(grey16.astype(np.uint16), "I;16"), grey_sheet(grey16, 16)),
        "rgb8": (Image.fromarray(rgb8, "RGB"), rgb_sheet(rgb8, 8)),
        "rgb16": (None, rgb_sheet(rgb16, 16)),
        "palette8": (p, palette_sheet(indices, palette.tolist())),
        "bilevel": (Image.fromarray(bilevel).convert("1"), grey_sheet(bilevel.astype(np.int64), 1)),
        "rgba8": (Image.fromarray(rgba8, "RGBA"), rgb_sheet(rgba8[..., :3], 8, alpha=rgba8[..., 3])),
    }, {"rgb16": rgb16, "indices": indices, "palette": palette}


def pillow_tiff_expect(path, page=0):
    """A TIFF whose content no writer here controls exactly, as Pillow decodes it."""
    im = Image.open(path)
    im.seek(page)
    im.load()
    arr = np.asarray(im, dtype=np.int64)
    if im.mode == "RGB":
        return rgb_sheet(arr, 8)
    if im.mode == "L":
        return grey_sheet(arr, 8)
    if im.mode == "1":
        return grey_sheet((arr > 0).astype(np.int64), 1)
    if im.mode == "RGBa":
        return rgb_sheet(arr[..., :3], 8, alpha=arr[..., 3], premultiplied=True)
    if im.mode == "RGBA":
        return rgb_sheet(arr[..., :3], 8, alpha=arr[..., 3])
    if im.mode == "P":
        raw_palette = im.palette.palette
        colours = [tuple(raw_palette[i:i + 3]) for i in range(0, len(raw_palette), 3)]
        return palette_sheet(arr, colours)
    raise SystemExit(f"{path}: Pillow mode {im.mode} not covered")


def tiff_cases(c, sources, raw):
    bases = {}
    for name, (im, _) in sources.items():
        base = c.path(f"src-{name}.tif")
        if im is not None:
            im.save(base)  # Pillow: uncompressed strips
        else:
            png16 = c.path(f"src-{name}.png")
            write_png16(png16, raw[name], greyscale=False)
            run("convert", png16, "-depth", "16", "-compress", "None", base)  # ImageMagick
        bases[name] = base

    # (source, tiffcp options, what the case shows): each compression, strips and tiles,
    # contiguous and separate planes, 1, 8 and 16 bits, grey, RGB, palette.
    variants = [
        ("grey8", ["-c", "none", "-r", "5"], "strips-none"),
        ("grey8", ["-c", "lzw", "-t", "-w", "16", "-l", "16"], "tiles-lzw"),
        ("grey8", ["-c", "packbits", "-r", "1"], "strips-packbits"),
        ("grey16", ["-c", "zip", "-r", "8"], "strips-deflate"),
        ("grey16", ["-c", "lzw:2", "-t", "-w", "16", "-l", "32"], "tiles-lzw-predictor"),
        ("grey16", ["-c", "none", "-B"], "big-endian"),
        ("rgb8", ["-c", "none"], "contig-none"),
        ("rgb8", ["-c", "lzw:2", "-p", "separate", "-r", "4"], "separate-lzw-predictor"),
        ("rgb8", ["-c", "zip", "-p", "separate", "-t", "-w", "16", "-l", "16"], "separate-tiles-deflate"),
        ("rgb8", ["-c", "packbits", "-t", "-w", "32", "-l", "16"], "tiles-packbits"),
        ("rgb16", ["-c", "none"], "contig-none"),
        ("rgb16", ["-c", "zip:2", "-r", "3"], "strips-deflate-predictor"),
        ("palette8", ["-c", "packbits"], "strips-packbits"),
        ("palette8", ["-c", "lzw", "-t", "-w", "16", "-l", "16"], "tiles-lzw"),
        ("bilevel", ["-c", "g4"], "group4"),
        ("bilevel", ["-c", "g3"], "group3"),
        ("bilevel", ["-c", "none", "-t", "-w", "16", "-l", "16"], "tiles-none"),
        ("bilevel", ["-c", "packbits", "-r", "7"], "strips-packbits"),
        ("rgba8", ["-c", "none"], "contig-none"),
        ("rgba8", ["-c", "lzw", "-p", "separate"], "separate-lzw"),
    ]
    for name, options, what in variants:
        target = f"{name}-{what}.tif"
        run("tiffcp", *options, bases[name], c.path(target))
        c.good("tiff", target, [sources[name][1]])
    c.good("tiff", "src-rgb16.tif", [sources["rgb16"][1]])
    # tiffcp changes planes only at 8 bits: separate 16-bit planes in tiles by ImageMagick.
    run("convert", bases["rgb16"], "-interlace", "Plane", "-compress", "LZW", "-define",
        "tiff:tile-geometry=16x16", c.path("rgb16-separate-tiles-lzw.tif"))
    c.good("tiff", "rgb16-separate-tiles-lzw.tif", [sources["rgb16"][1]])
    for name in ("grey8", "grey16", "rgb8", "palette8", "bilevel", "rgba8"):
        c.good("tiff", f"src-{name}.tif", [sources[name][1]])

    # JPEG compression is lossy: what Pillow decodes from the file is the reference.
    for name, options in (("rgb8", ["-c", "jpeg:90", "-r", "16"]),
                          ("rgb8", ["-c", "jpeg", "-t", "-w", "16", "-l", "16"]),
                          ("grey8", ["-c", "jpeg", "-r", "8"])):
        target = f"{name}-jpeg-{'tiles' if '-t' in options else 'strips'}.tif"
        run("tiffcp", *options, bases[name], c.path(target))
        c.good("tiff", target, [pillow_tiff_expect(c.path(target))])

    # Colour maps as libtiff's RGBA reader (tiff2rgba) takes them: 16-bit entries give their high
    # byte; a map whose entries all fit in 8 bits, as some writers store it, is taken as it stands.
    indices, palette = raw["indices"], raw["palette"]
    narrow = c.path("narrow-colormap.tif")
    narrow_colormap(bases["palette8"], narrow)
    for target in (bases["palette8"], narrow):
        run("tiff2rgba", "-n", target, c.path("rgba-of.tif"))
        seen = np.asarray(Image.open(c.path("rgba-of.tif")).convert("RGB"), dtype=np.int64)
        assert np.array_equal(seen, palette[indices]), target
    c.good("tiff", "narrow-colormap.tif", [palette_sheet(indices, palette.tolist())])

    # The same grey samples declared min-is-white: Pillow shows them inverted.
    patch_tags(bases["grey8"], c.path("miniswhite.tif"), {262: (3, 0)})
    c.good("tiff", "miniswhite.tif", [pillow_tiff_expect(c.path("miniswhite.tif"))])

    # ImageMagick's own choices: a 4-bit palette, Group 4 as a fax tool writes it.
    im_cases = [
        ("im-palette4.tif", [bases["rgb8"], "-colors", "12", "-type", "Palette", "-depth", "4"]),
        ("im-group4.tif", [bases["bilevel"], "-compress", "Group4"]),
    ]
    for target, args in im_cases:
        run("convert", *args, c.path(target))
        c.good("tiff", target, [pillow_tiff_expect(c.path(target))])
    # Associated (premultiplied) alpha: Pillow divides it out, so the stored samples are read
    # from the file's one uncompressed strip.
    target = "im-associated-alpha.tif"
    run("convert", bases["rgba8"], "-define", "tiff:alpha=associated", "-compress", "None",
        c.path(target))
    stored = single_strip(c.path(target), (H, W, 4))
    c.good("tiff", target, [rgb_sheet(stored[..., :3], 8, alpha=stored[..., 3], premultiplied=True)])

    # A stack of three pages of different kinds, by tiffcp and by ImageMagick.
    run("tiffcp", bases["grey8"], c.path("rgb8-contig-none.tif"), c.path("bilevel-group4.tif"),
        c.path("three-pages.tif"))
    c.good("tiff", "three-pages.tif",
           [sources["grey8"][1], sources["rgb8"][1], sources["bilevel"][1]])
    run("convert", bases["rgb8"], bases["grey8"], bases["palette8"], "-compress", "LZW",
        c.path("im-three-pages.tif"))
    c.good("tiff", "im-three-pages.tif",
           [pillow_tiff_expect(c.path("im-three-pages.tif"), p) for p in range(3)])

    # What the job cannot mean: refused, naming the colour model or the sample kind.
    refusals = [
        ("cmyk.tif", Image.new("CMYK", (W, H), (10, 20, 30, 40)), "CMYK"),
        ("lab.tif", Image.new("LAB", (W, H), (50, 0, 0)), "L*a*b*"),
        ("float.tif", Image.new("F", (W, H), 0.5), "floating-point"),
        ("int32.tif", Image.new("I", (W, H), 7), "signed"),
    ]
    for target, im, text in refusals:
        im.save(c.path(target))
        c.bad("tiff-model", target, text)


def jpeg_cases(c, sources):
    rgb = sources["rgb8"][0].resize((W * 2, H * 2))
    grey = sources["grey8"][0].resize((W * 2, H * 2))
    written = [
        ("rgb-baseline.jpg", lambda p: rgb.save(p, quality=90)),
        ("rgb-444.jpg", lambda p: rgb.save(p, quality=95, subsampling=0)),
        ("rgb-progressive.jpg", lambda p: rgb.save(p, quality=80, progressive=True)),
        ("grey.jpg", lambda p: grey.save(p, quality=90)),
        ("im-rgb.jpg", lambda p: run("convert", c.path("src-rgb8.tif"), "-quality", "85", p)),
        ("im-restart.jpg",
         lambda p: run("convert", c.path("src-rgb8.tif"), "-define", "jpeg:restart-interval=2", p)),
        ("im-grey.jpg", lambda p: run("convert", c.path("src-grey8.tif"), "-quality", "70", p)),
    ]
    for name, write in written:
        write(c.path(name))
        im = Image.open(c.path(name))
        im.load()
        arr = np.asarray(im, dtype=np.int64)
        c.good("jpeg", name, [rgb_sheet(arr, 8) if im.mode == "RGB" else grey_sheet(arr, 8)])
    Image.new("CMYK", (W, H), (0, 50, 100, 0)).save(c.path("cmyk.jpg"))
    c.bad("jpeg-model", "cmyk.jpg", "CMYK")


# --- Absurd sizes in otherwise sound files ----------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def huge_png(path, width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\0" * 64)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) +
                png_chunk(b"IEND", b""))


def patch_tags(src, path, tags):
    """A copy of a little-endian TIFF whose first directory's tags get {tag: (type, value)}."""
    data = bytearray(open(src, "rb").read())
    assert data[:4] == b"II*\0"
    ifd = struct.unpack_from("<I", data, 4)[0]
    for i in range(struct.unpack_from("<H", data, ifd)[0]):
        at = ifd + 2 + 12 * i
        tag = struct.unpack_from("<H", data, at)[0]
        if tag in tags:
            kind, value = tags[tag]
            struct.pack_into("<HHI", data, at, tag, kind, 1)
            struct.pack_into("<I" if kind == 4 else "<HH", data, at + 8,
                             *((value,) if kind == 4 else (value, 0)))
    open(path, "wb").write(bytes(data))


def single_strip(path, shape):
    """The samples of a little-endian TIFF stored uncompressed in one strip."""
    data = open(path, "rb").read()
    assert data[:4] == b"II*\0"
    ifd = struct.unpack_from("<I", data, 4)[0]
    tags = {}
    for i in range(struct.unpack_from("<H", data, ifd)[0]):
        tag, kind, count, value = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
        tags[tag] = (value & 0xFFFF if kind == 3 else value, count)
    assert tags[259][0] == 1 and tags[273][1] == 1, path
    offset, size = tags[273][0], tags[279][0]
    return np.frombuffer(data[offset:offset + size], dtype=np.uint8).reshape(shape).astype(np.int64)


def narrow_colormap(src, path):
    """A copy of a little-endian palette TIFF whose colour map holds 8-bit values."""
    data = bytearray(open(src, "rb").read())
    ifd = struct.unpack_from("<I", data, 4)[0]
    for i in range(struct.unpack_from("<H", data, ifd)[0]):
        tag, kind, count, offset = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
        if tag == 320:
            values = struct.unpack_from(f"<{count}H", data, offset)
            struct.pack_into(f"<{count}H", data, offset, *(v >> 8 for v in values))
    open(path, "wb").write(bytes(data))


def huge_tiff(src, path, width, height):
    patch_tags(src, path, {256: (4, width), 257: (4, height)})


def huge_jpeg(src, path, width, height):
    data = bytearray(open(src, "rb").read())
    at = 2
    while data[at + 1] not in (0xC0, 0xC1, 0xC2):
        at += 2 + struct.unpack_from(">H", data, at + 2)[0]
    struct.pack_into(">HH", data, at + 5, height, width)
    open(path, "wb").write(bytes(data))


def absurd_cases(c):
    huge_png(c.path("huge.png"), 300000, 300000)
    c.bad("absurd", "huge.png", "-")
    huge_png(c.path("huge-area.png"), 200000, 200000)
    c.bad("absurd", "huge-area.png", "-")
    huge_png(c.path("ceiling.png"), 20000, 20000)
    c.bad("absurd", "ceiling.png", "largest sheet")
    huge_tiff(c.path("src-grey8.tif"), c.path("huge.tif"), 100000, 100000)
    c.bad("absurd", "huge.tif", "largest sheet")
    huge_jpeg(c.path("rgb-baseline.jpg"), c.path("huge.jpg"), 65000, 65000)
    c.bad("absurd", "huge.jpg", "largest sheet")


def main():
    suite, out = sys.argv[1], sys.argv[2]
    c = Cases(out)
    for name in sorted(os.listdir(suite)):
        if not name.endswith(".png"):
            continue
        path = os.path.join(suite, name)
        if name.startswith("x"):
            c.bad("pngsuite-x", path, "-")
        else:
            png_expect(path).write(c.path(f"{name}.0.expect"))
            c.lines.append(f"good pngsuite {path} 1")
    sources, raw = source_images()
    tiff_cases(c, sources, raw)
    jpeg_cases(c, sources)
    absurd_cases(c)
    c.save()


if __name__ == "__main__":
    main()
