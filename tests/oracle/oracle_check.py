"""Runs the real fenrik-batch over small sheets with many option sets and compares every file it
writes with the second implementation (fenrik_oracle): the set of files, image size, bit depth,
every palette entry and every pixel, and the PNG chunk layout.

usage: oracle_check.py --batch FENRIK_BATCH [--synth SYNTH_SHEET] --work DIR [--jobs N]
Exit status 0 when everything agrees; otherwise each disagreement is printed.
"""

import argparse
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fenrik_oracle as fo  # noqa: E402

ORVIA_FORCED = {"makeMask": 1, "maskOnBlack": 0, "noProcessing": 0}

# ---------------------------------------------------------------------------------------------
# Sheets


def save_8bit(path, index_rows, palette_rgb):
    """An 8-bit sheet from picture rows of indices and a palette of (r, g, b)."""
    im = Image.fromarray(np.asarray(index_rows, dtype=np.uint8), "P")
    flat = [c for rgb in palette_rgb for c in rgb]
    im.putpalette(flat + [0] * (768 - len(flat)))
    im.save(path)


def busy_palette(rng):
    """Paper tones, graphite greys, reds, and a few colours near the default thresholds."""
    pal = []
    for _ in range(80):  # paper
        v = int(rng.integers(215, 250))
        pal.append((v + int(rng.integers(0, 6)), v + int(rng.integers(-3, 4)), v - 6))
    for _ in range(80):  # graphite, every channel below 200
        v = int(rng.integers(15, 190))
        pal.append((v + int(rng.integers(0, 8)), v + int(rng.integers(0, 8)), v))
    for _ in range(60):  # red pencil
        pal.append((int(rng.integers(201, 256)), int(rng.integers(0, 150)),
                    int(rng.integers(0, 150))))
    for r in (199, 200, 201):  # near the thresholds 200, 200, 200
        for g in (199, 200):
            for b in (199, 200):
                pal.append((r, g, b))
    while len(pal) < 256:
        pal.append(tuple(int(c) for c in rng.integers(0, 256, 3)))
    return pal


def busy_sheet(w, h, seed):
    """Index rows over busy_palette: noisy paper, dark strokes 1 to 8 px, red strokes crossing
    them, specks, a solid disc and a solid red block, and pixels next to the thresholds."""
    rng = np.random.default_rng(seed)
    pal = busy_palette(rng)
    idx = rng.integers(0, 80, size=(h, w)).astype(np.uint8)
    im = Image.fromarray(idx, "L")
    d = ImageDraw.Draw(im)

    def dark():
        return int(rng.integers(80, 160))

    def red():
        return int(rng.integers(160, 220))

    for k, width in enumerate(range(1, 9)):
        x = 2 + k * (w - 4) // 8
        d.line([(x, 1), (x + int(rng.integers(-6, 7)), h - 2)], fill=dark(), width=width)
    d.line([(0, h // 3), (w - 1, h // 3 + 4)], fill=red(), width=3)
    d.line([(0, 2 * h // 3), (w - 1, 2 * h // 3 - 5)], fill=red(), width=1)
    d.line([(1, 1), (w - 2, h - 2)], fill=red(), width=2)
    d.ellipse([w // 2 - 6, h // 2 - 6, w // 2 + 6, h // 2 + 6], fill=dark())
    d.rectangle([w - 10, 2, w - 4, 7], fill=red())
    a = np.array(im)
    for _ in range(w * h // 40):  # specks of every kind, the edges included
        a[int(rng.integers(0, h)), int(rng.integers(0, w))] = int(rng.integers(80, 256))
    return a, pal


def edge_sheet():
    """Every mix of channel values one below, at and one above the thresholds blue 100,
    green 150, red 200, as two-pixel pairs on white, plus 0 and 255."""
    vals = {"b": (99, 100, 101), "g": (149, 150, 151), "r": (199, 200, 201)}
    cols = [(r, g, b) for b in vals["b"] for g in vals["g"] for r in vals["r"]]
    cols += [(0, 0, 0), (255, 255, 255), (254, 254, 254), (0, 0, 255), (255, 0, 0), (0, 255, 0)]
    w, h = 13, 3 * ((len(cols) + 3) // 4) + 2
    rows = [[(255, 255, 255)] * w for _ in range(h)]
    for i, c in enumerate(cols):
        y, x = 1 + 3 * (i // 4), 1 + 3 * (i % 4)
        rows[y][x] = rows[y][x + 1] = rows[y + 1][x] = c
    return rows


def confetti_sheet(w, h, seed, paper=0.45):
    """Pixels of the three classes strewn at random: every keep rule and every cleanup count
    meets many neighbourhoods. With more paper, lone pixels and short runs on wide rows."""
    rng = np.random.default_rng(seed)
    colours = np.array([(240, 238, 230), (30, 30, 40), (220, 40, 40), (90, 80, 70)],
                       dtype=np.uint8)
    rest = (1 - paper) / 0.55
    return colours[rng.choice(4, size=(h, w), p=[paper, 0.25 * rest, 0.2 * rest, 0.1 * rest])]


def write_bmp8_short_table(path, index_rows, table_rgb):
    """An 8-bit BMP whose colour table holds only the entries it uses (biClrUsed < 256)."""
    h, w = len(index_rows), len(index_rows[0])
    stride = (w + 3) // 4 * 4
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in table_rgb)
    rows = b"".join(bytes(index_rows[h - 1 - y]) + b"\0" * (stride - w) for y in range(h))
    off = 14 + 40 + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835,
                            len(table_rgb), 0))
        f.write(table + rows)


def write_bmp_top_down(path, rgb_rows):
    """A 24-bit BMP stored top row first (negative height)."""
    a = np.asarray(rgb_rows, dtype=np.uint8)
    h, w = a.shape[:2]
    stride = (3 * w + 3) // 4 * 4
    rows = b"".join(a[y, :, ::-1].tobytes() + b"\0" * (stride - 3 * w) for y in range(h))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 24, 0, len(rows), 0, 0, 0, 0))
        f.write(rows)


def make_sheets(folder, synth):
    """Writes the sheets; returns {name: path}."""
    os.makedirs(folder, exist_ok=True)
    sheets = {}

    def add(name):
        sheets[name] = os.path.join(folder, name + ".bmp")
        return sheets[name]

    if synth:
        sizes = [(1, 1), (2, 5), (3, 3), (5, 2), (37, 23), (160, 120), (257, 67)]
        for seed, (w, h) in enumerate(sizes, start=11):
            for bits in (24, 8):
                p = add("synth%dx%d_%d" % (w, h, bits))
                subprocess.run([synth, p, "--width", str(w), "--height", str(h), "--bits",
                                str(bits), "--seed", str(seed + bits)], check=True)
        subprocess.run([synth, add("disc131x70_24"), "--width", "131", "--height", "70",
                        "--bits", "24", "--seed", "7", "--disc", "17"], check=True)
        subprocess.run([synth, add("base160x120_24"), "--width", "160", "--height", "120",
                        "--bits", "24", "--seed", "99", "--disc", "9"], check=True)
        subprocess.run([synth, add("base160x120_8"), "--width", "160", "--height", "120",
                        "--bits", "8", "--seed", "98"], check=True)
    busy = {"busy48x40": (48, 40, 1), "busy23x31": (23, 31, 2), "busy3x7": (3, 7, 3),
            "busy34x21": (34, 21, 4), "busy50x17": (50, 17, 5)}
    for name, (w, h, seed) in busy.items():
        idx, pal = busy_sheet(w, h, seed)
        save_8bit(add(name + "_8"), idx, pal)
        Image.fromarray(np.asarray(pal, dtype=np.uint8)[idx], "RGB").save(add(name + "_24"))
    confetti = {"confetti40x30": (40, 30, 4), "confetti9x6": (9, 6, 5), "confetti1x1": (1, 1, 6),
                "confetti2x5": (2, 5, 7), "confetti5x2": (5, 2, 8), "confetti3x3": (3, 3, 9)}
    for seed, w in enumerate((16, 17, 18, 19, 32, 33, 34, 35, 50)):
        confetti["confetti%dx9" % w] = (w, 9, 40 + seed)
    for name, (w, h, seed) in confetti.items():
        Image.fromarray(confetti_sheet(w, h, seed), "RGB").save(add(name + "_24"))
    # Sparse rows whose widths end fast steps over ground at every phase.
    for seed, (w, h) in enumerate([(17, 6), (18, 9), (19, 5), (33, 7), (34, 8), (66, 6)]):
        a = confetti_sheet(w, h, 20 + seed, paper=0.85)
        Image.fromarray(a, "RGB").save(add("sparse%dx%d_24" % (w, h)))
        colours, idx = np.unique(a.reshape(-1, 3), axis=0, return_inverse=True)
        save_8bit(add("sparse%dx%d_8" % (w, h)), idx.reshape(h, w), colours.tolist())
    speck = np.full((3, 5, 3), 250, dtype=np.uint8)
    speck[1, 2], speck[0, 4], speck[2, 0] = (40, 40, 40), (40, 40, 40), (230, 30, 30)
    Image.fromarray(speck, "RGB").save(add("specks5x3_24"))
    write_bmp_top_down(add("topdown_24"), confetti_sheet(21, 11, 30, paper=0.6))
    idx, pal = busy_sheet(19, 13, 10)
    write_bmp8_short_table(add("table20_8"), (idx % 20).tolist(), pal[70:90])
    Image.fromarray(np.asarray(edge_sheet(), dtype=np.uint8), "RGB").save(add("edge_24"))
    return sheets


# ---------------------------------------------------------------------------------------------
# Reading what Fenrik wrote


def read_png(path):
    """(Output, problems): chunks parsed raw, pixels decoded by Pillow."""
    problems = []
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None, ["not a PNG signature"]
    pos, chunks = 8, []
    while pos + 8 <= len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        if zlib.crc32(kind + body) != crc:
            problems.append("bad CRC in %s" % kind)
        chunks.append((kind.decode("latin-1"), body))
        pos += 12 + length
    kinds = [k for k, _ in chunks]
    w, h, depth, ctype, comp, filt, inter = struct.unpack(">IIBBBBB", chunks[0][1])
    want = ["IHDR"] + (["PLTE"] if ctype == 3 else []) + ["tEXt"]
    n_idat = len(kinds) - len(want) - 1
    want += ["IDAT"] * max(n_idat, 1) + ["IEND"]
    if kinds != want:
        problems.append("chunks %s" % kinds)
    if any(len(body) > 8192 for k, body in chunks if k == "IDAT"):
        problems.append("an IDAT chunk holds more than 8192 bytes")
    if (comp, filt, inter) != (0, 0, 0):
        problems.append("IHDR compression/filter/interlace %d/%d/%d" % (comp, filt, inter))
    text = dict(chunks).get("tEXt", b"")
    key, _, banner = text.partition(b"\0")
    if key != b"Software" or not banner.startswith(b"Fenrik Version 3.00 ") or \
            not all(32 <= c < 127 for c in banner):
        problems.append("tEXt %r" % text)
    table = []
    if ctype == 3:
        plte = dict(chunks)["PLTE"]
        table = [(plte[i + 2], plte[i + 1], plte[i]) for i in range(0, len(plte), 3)]
    bits = {(4, 3): 4, (8, 3): 8, (8, 2): 24}.get((depth, ctype))
    if bits is None:
        return None, problems + ["depth %d colour type %d" % (depth, ctype)]
    im = Image.open(path)
    im.load()
    if (im.width, im.height) != (w, h):
        problems.append("Pillow size %dx%d" % im.size)
    px = np.asarray(im.convert("RGB") if bits == 24 else im)
    if bits == 24:
        px = px[:, :, ::-1]
    return fo.Output(bits, np.ascontiguousarray(px[::-1]), table), problems


def read_bmp_out(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        h = fo.read_bmp_header(data)
    except (ValueError, struct.error) as e:
        return None, [str(e)]
    problems = []
    if h["height"] <= 0 or h["compression"] != 0 or h["planes"] != 1:
        problems.append("header height %d compression %d planes %d" %
                        (h["height"], h["compression"], h["planes"]))
    if h["bits"] not in (4, 8, 24):
        return None, problems + ["%d bits" % h["bits"]]
    im = Image.open(path)
    im.load()
    px = np.asarray(im.convert("RGB") if h["bits"] == 24 else im)
    if h["bits"] == 24:
        px = px[:, :, ::-1]
    if px.shape[:2] != (h["height"], h["width"]):
        problems.append("Pillow size %dx%d" % im.size)
    return fo.Output(h["bits"], np.ascontiguousarray(px[::-1]), h["table"]), problems


def compare(name, want, path):
    """Every disagreement between an expected Output and the file, as text lines."""
    got, problems = (read_bmp_out if path.lower().endswith(".bmp") else read_png)(path)
    out = ["%s: %s" % (name, p) for p in problems]
    if got is None:
        return out
    if got.bits != want.bits:
        return out + ["%s: %d bits, expected %d" % (name, got.bits, want.bits)]
    if got.pixels.shape != want.pixels.shape:
        hw, hg = want.pixels.shape, got.pixels.shape
        return out + ["%s: %dx%d, expected %dx%d" % (name, hg[1], hg[0], hw[1], hw[0])]
    is_png = not path.lower().endswith(".bmp")
    wt = [e[:3] if is_png else e for e in want.table]
    if len(got.table) != len(wt):
        out.append("%s: %d colour-table entries, expected %d" % (name, len(got.table), len(wt)))
    bad = [i for i in range(min(len(wt), len(got.table))) if tuple(got.table[i]) != wt[i]]
    for i in bad[:6]:
        out.append("%s: table entry %d is %s, expected %s (blue, green, red)" %
                   (name, i, tuple(got.table[i]), wt[i]))
    diff = got.pixels != want.pixels
    if diff.ndim == 3:
        diff = diff.any(axis=2)
    if diff.any():
        h = want.pixels.shape[0]
        ys, xs = np.nonzero(diff)
        out.append("%s: %d pixels differ" % (name, len(ys)))
        for y, x in list(zip(ys.tolist(), xs.tolist()))[:8]:
            out.append("  (column %d, stored row %d = picture row %d): got %s, expected %s" %
                       (x, y, h - 1 - y, got.pixels[y, x].tolist(), want.pixels[y, x].tolist()))
    return out


# ---------------------------------------------------------------------------------------------
# Runs


def hex_colour(colorref):
    return "%02x%02x%02x" % (colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF)


def run_case(case, batch, sheets, work):
    """Runs fenrik-batch for one option set and compares all it wrote; returns text lines."""
    name, job, names = case["name"], dict(case["job"]), case["sheets"]
    out_dir = os.path.join(work, "out", name)
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    cfg = os.path.join(work, "cfg")
    os.makedirs(cfg, exist_ok=True)
    t = job["outputType"]
    tr, tg, tb = job["thresholds_rgb"]
    args = ["env", "XDG_CONFIG_HOME=" + cfg, batch, "-q", "-j", "2", "-o", out_dir,
            "-n", "o???.bmp", "-s", "0", "-t", str(t),
            "--thresholds", "%d,%d,%d" % (tr, tg, tb),
            "--colors", ",".join(hex_colour(c) for c in job["colours"]),
            "--mask-suffix", job["maskSuffix"]]
    flags = [("rotate", "rotate"), ("thinMain", "thin-main"), ("thinBoundary", "thin-boundary"),
             ("makeMask", "mask"), ("maskOnBlack", "mask-on-black")]
    for key, flag in flags:
        args.append("--" + flag if job[key] == 1 else "--no-" + flag)
    args.append("--no-processing" if job["noProcessing"] == 1 else "--processing")
    base = None
    if case.get("base"):
        args += ["--base", sheets[case["base"]]]
        base = fo.as_base(fo.read_bmp(sheets[case["base"]]))
    args += [sheets[n] for n in names]
    run = subprocess.run(args, capture_output=True, text=True)

    # The window's type-0 state: fixed colours and mask options.
    if t == 0:
        job.update(ORVIA_FORCED)
        job["colours"] = fo.ORVIA_COLOURS
    job["thresholds"] = (tb, tg, tr)
    job["base"] = base
    expected = {}
    for i, n in enumerate(names):
        for fname, img in fo.expected_files(fo.read_bmp(sheets[n]), job, "o%03d" % i).items():
            expected[fname] = (n, img)
    lines = []
    want_status = 0 if len(expected) > 0 and not case.get("refused") else 1
    if run.returncode != want_status:
        lines.append("exit status %d, expected %d; stderr: %s" %
                     (run.returncode, want_status, run.stderr.strip()[:400]))
    written = set(os.listdir(out_dir))
    for f in sorted(written - set(expected)):
        lines.append("%s: written, but not expected" % f)
    for f in sorted(set(expected) - written):
        lines.append("%s: expected from %s, not written" % (f, expected[f][0]))
    for f in sorted(written & set(expected)):
        lines += compare("%s (from %s)" % (f, expected[f][0]), expected[f][1],
                         os.path.join(out_dir, f))
    return ["[%s] %s" % (name, ln) for ln in lines]


def cases(sheets):
    every = sorted(n for n in sheets if not n.startswith("base"))
    default = {"outputType": 2, "thresholds_rgb": (200, 200, 200),
               "colours": (0x302010, 0x0000C0, 0xE0F0F0), "rotate": 0, "noProcessing": 0,
               "thinBoundary": 1, "thinMain": 1, "makeMask": 1, "maskOnBlack": 0,
               "maskSuffix": "_k"}
    out = []

    def add(name, names=None, **job):
        out.append({"name": name, "job": {**default, **job}, "sheets": names or every})
        return out[-1]

    # Every output type, turned and not, both lines thinned, mask on white or black ground.
    for t in range(7):
        for rot in (0, 1):
            add("type%d_rot%d" % (t, rot), outputType=t, rotate=rot, maskOnBlack=(t + rot) % 2)
    # Each thinning choice.
    for tm, tbd in ((0, 0), (1, 0), (0, 1)):
        add("thin%d%d" % (tm, tbd), thinMain=tm, thinBoundary=tbd, outputType=5)
        add("thin%d%d_rot" % (tm, tbd), thinMain=tm, thinBoundary=tbd, outputType=1, rotate=1)
    add("nomask_type3", makeMask=0, outputType=3)
    add("nomask_type6_black", makeMask=0, maskOnBlack=1, outputType=6)
    # Type 0 ignores the colours and mask options given.
    add("type0_forced", outputType=0, makeMask=0, maskOnBlack=1, colours=(0x123456,) * 3)
    # Thresholds at the ends and equal to channel values of the sheets.
    for tr, tg, tb in ((0, 0, 0), (255, 255, 255), (0, 255, 255), (255, 255, 0), (255, 0, 255),
                       (200, 150, 100), (201, 200, 199), (1, 1, 1)):
        add("thr%d_%d_%d" % (tr, tg, tb), thresholds_rgb=(tr, tg, tb), outputType=5,
            thinMain=0, maskOnBlack=tr % 2)
    add("thr_rot_edge", ["edge_24"], thresholds_rgb=(200, 150, 100), outputType=6, rotate=1,
        thinBoundary=0, thinMain=0)
    # Colours that coincide, and colours equal to stock entries.
    add("same_colours", outputType=4, colours=(0xFFFFFF,) * 3)
    add("stock_colours", outputType=2, colours=(0x808080, 0x000080, 0xF0FBFF))
    # No processing: the sheet as it came, whatever else is asked.
    add("noproc_bmp", outputType=1, noProcessing=1, rotate=1)
    add("noproc_png", outputType=5, noProcessing=1)
    add("noproc_png24", outputType=6, noProcessing=1, rotate=1)
    # Composite: the base ANDed in; a sheet of another size is refused and nothing written.
    if "base160x120_24" in sheets:
        same = ["synth160x120_24", "synth160x120_8", "synth37x23_24"]
        for t, rot, base in ((5, 0, "base160x120_24"), (0, 1, "base160x120_24"),
                             (3, 0, "base160x120_8"), (4, 1, "base160x120_8")):
            c = add("composite_t%d_rot%d_%s" % (t, rot, base[-2:]), same, outputType=t,
                    rotate=rot)
            c["base"], c["refused"] = base, True
        c = add("composite_noproc", same, outputType=5, noProcessing=1)
        c["base"], c["refused"] = "base160x120_8", True
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--batch", required=True)
    ap.add_argument("--synth")
    ap.add_argument("--work", required=True)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--only", help="run only the cases whose name contains this")
    a = ap.parse_args()
    sheets = make_sheets(os.path.join(a.work, "in"), a.synth)
    todo = [c for c in cases(sheets) if not a.only or a.only in c["name"]]
    lines = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=a.jobs) as pool:
        for res in pool.map(run_case, todo, [a.batch] * len(todo), [sheets] * len(todo),
                            [a.work] * len(todo)):
            lines += res
    print("%d option sets over %d sheets" % (len(todo), len(sheets)))
    for ln in lines:
        print(ln)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
