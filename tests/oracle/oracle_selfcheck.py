"""Checks the second implementation itself on small worked cases before it judges Fenrik."""

import sys
import unittest

import numpy as np

import fenrik_oracle as fo


def image(w, h, pixels, value=fo.MAIN, fill=fo.BACKGROUND):
    img = np.full((h, w), fill, dtype=np.uint8)
    for x, y in pixels:
        img[y, x] = value
    return img


def line_pixels(img, value=fo.MAIN):
    ys, xs = np.nonzero(img == value)
    return sorted(zip(xs.tolist(), ys.tolist()))


CROSS = sorted({(3, y) for y in range(1, 6)} | {(x, 3) for x in range(1, 6)})


def block(x0, x1, y0, y1):
    return [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]


class ThinLineTest(unittest.TestCase):
    def test_shapes(self):
        stair = [(1, 1), (2, 1), (2, 2), (3, 2), (3, 3), (4, 3), (4, 4), (5, 4), (5, 5), (6, 5),
                 (6, 6), (7, 6), (7, 7)]
        cases = [
            ("lone pixel", [(4, 4)], [(4, 4)], 1),
            ("one-pixel row", [(x, 2) for x in range(2, 10)], [(x, 2) for x in range(2, 10)], 1),
            ("diagonal", [(i, i) for i in range(1, 7)], [(i, i) for i in range(1, 7)], 1),
            ("cross", CROSS, CROSS, 1),
            ("staircase", stair, [(i, i) for i in range(2, 7)], None),
            ("2x2 block", block(2, 3, 2, 3), [(3, 3)], None),
            ("3x3 block", block(2, 4, 2, 4), [(3, 3)], None),
            ("band of two rows", block(2, 13, 2, 3), [(x, 3) for x in range(3, 13)], None),
            ("band of three rows", block(2, 13, 2, 4), [(x, 3) for x in range(3, 13)], None),
            ("band of four rows", block(2, 13, 2, 5), [(x, 4) for x in range(4, 12)], 3),
            ("band of two columns", block(2, 3, 2, 13), [(3, y) for y in range(3, 13)], None),
        ]
        for name, shape, kept, passes in cases:
            with self.subTest(name):
                img = image(16, 16, shape)
                n = fo.thin_line(img, fo.MAIN, fo.BACKGROUND)
                self.assertEqual(line_pixels(img), sorted(kept))
                if passes is not None:
                    self.assertEqual(n, passes)

    def test_outermost_rows_stay(self):
        img = image(6, 5, block(0, 5, 0, 1))
        fo.thin_line(img, fo.MAIN, fo.BACKGROUND)
        self.assertEqual(line_pixels(img), sorted(block(0, 5, 0, 0) + [(0, 1), (5, 1)]))

    def test_other_class_is_not_line(self):
        img = image(10, 8, block(2, 7, 2, 3), value=fo.BOUNDARY)
        img[4, 2:8] = fo.MAIN
        fo.thin_line(img, fo.BOUNDARY, fo.BACKGROUND)
        self.assertEqual(line_pixels(img, fo.BOUNDARY), [(x, 3) for x in range(3, 7)])
        fo.thin_line(img, fo.MAIN, fo.BACKGROUND)
        self.assertEqual(line_pixels(img, fo.MAIN), [(x, 4) for x in range(2, 8)])

    def test_disc_shrinks_to_centre(self):
        disc = [(x, y) for y in range(17) for x in range(17) if (x - 8) ** 2 + (y - 8) ** 2 <= 36]
        img = image(17, 17, disc)
        self.assertEqual(fo.thin_line(img, fo.MAIN, fo.BACKGROUND), 7)
        self.assertEqual(line_pixels(img), [(8, 8)])


class CleanTest(unittest.TestCase):
    def test_cases(self):
        M, B = fo.MAIN, fo.BOUNDARY
        cases = [
            ("lone main", {(2, 2): M}, (2, 2), fo.BACKGROUND),
            ("lone boundary", {(2, 2): B}, (2, 2), fo.BACKGROUND),
            ("main, three background", {(2, 2): M, **{p: B for p in
                                        [(1, 1), (2, 1), (3, 1), (1, 2), (3, 2)]}}, (2, 2), B),
            ("main, four background", {(2, 2): M, **{p: B for p in
                                       [(1, 1), (2, 1), (3, 1), (1, 2)]}}, (2, 2), fo.BACKGROUND),
            ("boundary, five main", {(2, 2): B, **{p: M for p in
                                     [(1, 1), (2, 1), (3, 1), (1, 2), (3, 2)]}}, (2, 2), M),
            ("boundary, four main", {(2, 2): B, **{p: M for p in
                                     [(1, 1), (2, 1), (3, 1), (1, 2)]}}, (2, 2), fo.BACKGROUND),
            ("touching corners", {(2, 2): M, (3, 3): M}, (3, 3), M),
            ("outer column", {(0, 2): M}, (0, 2), M),
        ]
        for name, pixels, at, want in cases:
            with self.subTest(name):
                img = np.full((5, 5), fo.BACKGROUND, dtype=np.uint8)
                for (x, y), v in pixels.items():
                    img[y, x] = v
                fo.clean_stray_pixels(img, B, fo.BACKGROUND, M)
                self.assertEqual(img[at[1], at[0]], want)

    def test_earlier_changes_count(self):
        img = np.full((6, 7), fo.BACKGROUND, dtype=np.uint8)
        for x, y in [(1, 1), (2, 1), (3, 1), (1, 2), (3, 3)]:
            img[y, x] = fo.BOUNDARY
        img[2, 2] = fo.MAIN
        fo.clean_stray_pixels(img, fo.BOUNDARY, fo.BACKGROUND, fo.MAIN)
        self.assertEqual(img[2, 2], fo.BOUNDARY)
        self.assertEqual(img[3, 3], fo.BOUNDARY)


def sheet24(rows_bgr):
    """A 24-bit sheet from picture rows (top first) of (blue, green, red)."""
    px = np.array(rows_bgr, dtype=np.uint8)[::-1]
    return fo.Sheet(24, np.ascontiguousarray(px), [])


class ClassifyAndMaskTest(unittest.TestCase):
    def test_classes(self):
        cases = [((10, 10, 10), fo.MAIN), ((10, 10, 200), fo.BOUNDARY),
                 ((10, 10, 100), fo.BACKGROUND), ((100, 10, 10), fo.BACKGROUND),
                 ((10, 150, 200), fo.BACKGROUND)]
        for bgr, want in cases:
            cls, _ = fo.classify(sheet24([[bgr]]), (100, 100, 100), (0, 0, 0), 0)
            self.assertEqual(cls[0, 0], want, bgr)

    def test_turn(self):
        # Picture 3 wide, 2 high; the top-right pixel must land top-left.
        s = sheet24([[(255,) * 3, (255,) * 3, (0, 0, 0)], [(0, 0, 0), (255,) * 3, (255,) * 3]])
        cls, _ = fo.classify(s, (100, 100, 100), (0, 0, 0), 1)
        self.assertEqual(cls.shape, (3, 2))
        picture = cls[::-1]
        self.assertEqual(picture[0, 0], fo.MAIN)
        self.assertEqual(picture[2, 1], fo.MAIN)
        self.assertEqual(int((picture == fo.MAIN).sum()), 2)

    def test_table(self):
        _, t = fo.classify(sheet24([[(0, 0, 0)]]), (1, 1, 1), (0x010203, 0x0000FF, 0xFFFFFF), 0)
        self.assertEqual(t[12], (1, 2, 3, 0))  # COLORREF: red in the low byte
        self.assertEqual(t[13], (0, 0, 255, 0))
        self.assertEqual(t[246], (240, 251, 255, 0))
        self.assertEqual(t[250], (0, 255, 0, 0))
        self.assertEqual(t[245], (0, 0, 0, 0))

    def test_grey_levels(self):
        cases = [((57, 57, 57), 56, 199), ((100, 100, 100), 100, 155), ((10, 20, 30), 21, 234),
                 ((30, 20, 10), 18, 237), ((0, 100, 0), 59, 196), ((254, 254, 254), 254, 1)]
        for (b, g, r), white, black in cases:
            s = sheet24([[(b, g, r)] * 2])
            for flag, want in ((0, white), (1, black)):
                m, _ = fo.line_mask(s, 0, (255, 255, 255), flag)
                self.assertEqual(m[0, 0], want, (b, g, r, flag))

    def test_specks(self):
        rows = [[(255, 255, 255)] * 5 for _ in range(5)]
        rows[2][2] = (0, 100, 0)  # picture row 2 is stored row 2 in five rows
        m, _ = fo.line_mask(sheet24(rows), 0, (255, 255, 255), 0)
        self.assertEqual(m[2, 2], 255)
        rows[2][3] = (0, 100, 0)
        m, _ = fo.line_mask(sheet24(rows), 0, (255, 255, 255), 0)
        self.assertEqual((m[2, 2], m[2, 3]), (59, 59))

    def test_mask_turn(self):
        s = fo.Sheet(24, np.zeros((2, 3, 3), dtype=np.uint8), [])
        s.pixels[:, :, 0] = np.arange(6).reshape(2, 3) * 30  # blue tells the pixels apart
        m, _ = fo.line_mask(s, 1, (255, 255, 255), 0)
        want = {(0, 0): (1, 0), (1, 0): (1, 1), (2, 0): (1, 2), (0, 1): (0, 0), (1, 1): (0, 1),
                (2, 1): (0, 2)}
        for (sx, sy), (mx, my) in want.items():
            self.assertEqual(m[my, mx], fo.grey_level(0, 0, int(s.pixels[sy, sx, 0])))


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
