"""Small files whose headers ask for huge buffers, written into the folder given.

tile-65536.tif   134 bytes: a 1 x 1 grey image in one 65536 x 65536 tile
tile-32768.tif   140 bytes: a 1 x 1 RGB image in one 32768 x 32768 tile
progressive.jpg  a progressive JPEG whose frame says 16384 x 16384 (its scans are for 16 x 16)
baseline.jpg     a baseline JPEG whose frame says 16384 x 16384
stack-1000.tif   1000 pages of 8 x 8 grey in directories of 114 bytes, all on one strip
loop.tif         three such pages, the last leading back to the second
"""
import io
import struct
import sys

from PIL import Image


def tiled_tiff(tile, samples):
    # Tags in ascending order; values of four bytes or fewer stand in the entry.
    entries = []
    extra = b""
    base = 8 + 2 + 12 * 10 + 4  # header, count, ten entries, next offset

    def entry(tag, kind, count, value):
        entries.append(struct.pack("<HHI", tag, kind, count) + value)

    entry(256, 4, 1, struct.pack("<I", 1))  # ImageWidth
    entry(257, 4, 1, struct.pack("<I", 1))  # ImageLength
    if samples == 1:
        entry(258, 3, 1, struct.pack("<HH", 8, 0))  # BitsPerSample
    else:
        entry(258, 3, 3, struct.pack("<I", base + len(extra)))
        extra += struct.pack("<HHH", 8, 8, 8)
    entry(259, 3, 1, struct.pack("<HH", 1, 0))  # no compression
    entry(262, 3, 1, struct.pack("<HH", 1 if samples == 1 else 2, 0))
    entry(277, 3, 1, struct.pack("<HH", samples, 0))
    entry(322, 4, 1, struct.pack("<I", tile))  # TileWidth
    entry(323, 4, 1, struct.pack("<I", tile))  # TileLength
    entry(324, 4, 1, struct.pack("<I", 8))  # TileOffsets: the header's bytes
    entry(325, 4, 1, struct.pack("<I", 4))  # TileByteCounts
    ifd = struct.pack("<H", len(entries)) + b"".join(entries) + struct.pack("<I", 0)
    return b"II*\x00" + struct.pack("<I", 8) + ifd + extra


def jpeg_claiming(size, progressive):
    out = io.BytesIO()
    Image.new("RGB", (16, 16), (200, 10, 10)).save(
        out, "JPEG", quality=90, progressive=progressive, optimize=False)
    data = bytearray(out.getvalue())
    sof = b"\xff\xc2" if progressive else b"\xff\xc0"
    at = data.index(sof)
    struct.pack_into(">HH", data, at + 5, size, size)  # height, width
    return bytes(data)


def page_stack(pages, loop_to=None):
    """Pages of 8 x 8 grey sharing one strip of 64 bytes; the chain loops back when asked."""
    size = 2 + 9 * 12 + 4
    strip = 8
    first = strip + 64
    out = bytearray(b"II*\x00" + struct.pack("<I", first)) + bytes(range(64))
    for i in range(pages):
        at = first + i * size
        nxt = at + size if i + 1 < pages else (0 if loop_to is None else first + loop_to * size)
        tags = [(256, 4, 8), (257, 4, 8), (258, 3, 8), (259, 3, 1), (262, 3, 1),
                (273, 4, strip), (277, 3, 1), (278, 4, 8), (279, 4, 64)]
        out += struct.pack("<H", len(tags))
        for tag, kind, value in tags:
            packed = struct.pack("<I", value) if kind == 4 else struct.pack("<HH", value, 0)
            out += struct.pack("<HHI", tag, kind, 1) + packed
        out += struct.pack("<I", nxt)
    return bytes(out)


def main(folder):
    files = {
        "tile-65536.tif": tiled_tiff(65536, 1),
        "tile-32768.tif": tiled_tiff(32768, 3),
        "progressive.jpg": jpeg_claiming(16384, True),
        "baseline.jpg": jpeg_claiming(16384, False),
        "stack-1000.tif": page_stack(1000),
        "loop.tif": page_stack(3, loop_to=1),
    }
    for name, data in files.items():
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
