/*
 * Checks ConnectivityNumber and ThinLine on small 8-bit index pictures, where one line class,
 * mostly 12 or 13, is thinned against a background that is mostly 11. Hand-drawn shapes fix
 * exactly which pixels must be left, while seeded random pictures and large discs are compared
 * pixel for pixel with ReferenceThinLine. Thinning works in place, so each side of such a
 * comparison needs its own copy of the picture, made before either run.
 */
#include "lineart/thin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/lineart_reference.h"

namespace fenrik {
namespace {

using testing::At;
using testing::MakeIndexImage;
using testing::PixelsOf;
using Points = std::vector<std::pair<int, int>>;

// Both ranges include their ends and the two x bounds come first: Rect(2, 9, 2, 2) is one row of
// eight pixels. Points come row by row.
Points Rect(int x0, int x1, int y0, int y1) {
  Points p;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) p.push_back({x, y});
  return p;
}

// Duplicates are kept. The cross holds (3, 3) twice, which does no harm: Shape sets that pixel
// twice and the results are compared as sets.
Points Cat(Points a, const Points& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Scans in the same order as Rect, so a result can be compared directly with a Rect as a vector.
// The loop needs a positive biHeight; a negative one would give no points.
Points LinePixels(std::uint8_t* image, std::uint8_t line) {
  const BitmapInfoHeader& h = DibHeader(image);
  Points p;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x)
      if (At(image, x, y) == line) p.push_back({x, y});
  return p;
}

UniqueDib Shape(int w, int h, const Points& line) {
  UniqueDib dib = MakeIndexImage(w, h, 11);
  for (auto [x, y] : line) At(dib.get(), x, y) = 12;
  return dib;
}

// Slot 0 is the pixel itself and its value does not change the count. Each even slot that is 0
// adds one if either of the next two slots is 1, with slot 1 following slot 8. In the last case
// slot 4 counts through slot 6 and slot 8 through slot 2, which gives 2.
TEST(ConnectivityNumber, CountsEdgeGapsFollowedByLine) {
  struct Case {
    std::array<std::uint8_t, 9> f;
    int expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},  // lone pixel
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},  // inside
      {{1, 0, 0, 0, 0, 0, 0, 0, 1}, 1},  // end of a line
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 2},  // middle of a line
      {{0, 1, 0, 1, 0, 1, 0, 1, 0}, 4},  // four corners only
      {{1, 0, 1, 0, 1, 0, 1, 0, 1}, 0},  // four edges, corners open
      {{0, 0, 0, 0, 0, 0, 0, 1, 0}, 1},  // upper right alone: counted through slot 6
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, 1},  // slot 8 alone counts for slot 6
      {{1, 1, 1, 0, 0, 0, 0, 0, 1}, 1}, {{0, 0, 1, 1, 0, 0, 1, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    std::string s;
    for (auto v : c.f) s += char('0' + v);
    EXPECT_EQ(ConnectivityNumber(c.f), c.expected) << s;
  }
}

// The shapes whose outcome is known; the reference sweep must agree, and where the passes are
// known, its pass count too.
TEST(ThinLine, KnownShapes) {
  Points disc;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x)
      if ((x - 8) * (x - 8) + (y - 8) * (y - 8) <= 36) disc.push_back({x, y});
  Points staircase = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4},
                      {5, 4}, {5, 5}, {6, 5}, {6, 6}, {7, 6}, {7, 7}};
  Points diagonal = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
  struct Case {
    const char* name;
    int w, h;
    Points before, after;
    int passes;  // of the reference run, 0 when not checked
  };
  // The pass counts include a last pass that changes nothing, so shapes that are already thin have
  // 1. The band 4 thick loses a layer all round in each of two passes, from columns 2-13 to 4-11,
  // and the third finds nothing to do. In "outer rows" only (1, 1) to (4, 1) go, because pixels on
  // the picture's border are not thinned.
  const Case cases[] = {
      {"lone pixel", 7, 7, {{3, 3}}, {{3, 3}}, 1},
      {"horizontal line", 12, 5, Rect(2, 9, 2, 2), Rect(2, 9, 2, 2), 1},
      {"diagonal line", 8, 8, diagonal, diagonal, 1},
      {"cross", 7, 7, Cat(Rect(3, 3, 1, 5), Rect(1, 5, 3, 3)),
       Cat(Rect(3, 3, 1, 5), Rect(1, 5, 3, 3)), 1},
      {"staircase", 9, 9, staircase, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, 0},
      {"2x2 block", 6, 6, Rect(2, 3, 2, 3), {{3, 3}}, 0},
      {"3x3 block", 7, 7, Rect(2, 4, 2, 4), {{3, 3}}, 0},
      {"band 2 thick", 16, 6, Rect(2, 13, 2, 3), Rect(3, 12, 3, 3), 2},
      {"band 3 thick", 16, 7, Rect(2, 13, 2, 4), Rect(3, 12, 3, 3), 2},
      {"band 4 thick", 16, 8, Rect(2, 13, 2, 5), Rect(4, 11, 4, 4), 3},
      {"vertical band", 6, 16, Rect(2, 3, 2, 13), Rect(3, 3, 3, 12), 0},
      {"outer rows", 6, 5, Rect(0, 5, 0, 1), Cat(Rect(0, 5, 0, 0), {{0, 1}, {5, 1}}), 0},
      {"disc radius 6", 17, 17, disc, {{8, 8}}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueDib fast = Shape(c.w, c.h, c.before);
    UniqueDib ref = Shape(c.w, c.h, c.before);
    ThinLine(fast.get(), 12, 11);
    const int passes = testing::ReferenceThinLine(ref.get(), 12, 11);
    const Points got = LinePixels(fast.get(), 12);
    // Sets, because the expected points may be out of scan order or hold duplicates.
    EXPECT_EQ(std::set(got.begin(), got.end()), std::set(c.after.begin(), c.after.end()));
    EXPECT_EQ(PixelsOf(ref.get()), PixelsOf(fast.get()));
    // No other value may be left behind, such as the 255 used as a mark during a pass.
    for (std::uint8_t v : PixelsOf(fast.get())) ASSERT_TRUE(v == 11 || v == 12);
    if (c.passes) {
      EXPECT_EQ(passes, c.passes);
    }
  }
}

TEST(ThinLine, OtherClassCountsAsBackground) {
  // A boundary band two rows thick with a main-line row lying on it.
  UniqueDib dib = MakeIndexImage(10, 7, 11);
  for (auto [x, y] : Rect(2, 7, 2, 3)) At(dib.get(), x, y) = 13;
  for (auto [x, y] : Rect(2, 7, 4, 4)) At(dib.get(), x, y) = 12;
  ThinLine(dib.get(), 13, 11);
  // Same outcome as the "band 2 thick" shape: the far row goes and one pixel is lost at each end,
  // so columns 2-7 become 3-6.
  EXPECT_EQ(LinePixels(dib.get(), 13), Rect(3, 6, 3, 3));
  EXPECT_EQ(LinePixels(dib.get(), 12), Rect(2, 7, 4, 4));
  const auto once = PixelsOf(dib.get());
  // The main-line row is already one pixel thick, so thinning its class must change nothing, the
  // thinned band beside it included.
  ThinLine(dib.get(), 12, 11);
  EXPECT_EQ(PixelsOf(dib.get()), once);
}

TEST(ThinLine, OnlyLowBytesOfIndicesCount) {
  UniqueDib a = Shape(8, 8, Rect(2, 5, 2, 5));
  UniqueDib b = Shape(8, 8, Rect(2, 5, 2, 5));
  ThinLine(a.get(), 12, 11);
  // 12 + 256 = 268 has the low byte 12, and 11 - 512 = -501 has the low byte 11, so both calls
  // name the same classes.
  ThinLine(b.get(), 12 + 256, 11 - 512);
  EXPECT_EQ(PixelsOf(a.get()), PixelsOf(b.get()));
}

TEST(ThinLine, TooSmallOrDegenerateCallsLeaveImageAlone) {
  struct Case {
    int w, h, line, ground;
  };
  // Images under 3 pixels a side have nothing to visit; a class equal to the background or to
  // the mark could never shrink, so the run would not end.
  const Case cases[] = {
      {2, 9, 12, 11}, {9, 2, 12, 11}, {1, 1, 12, 11}, {6, 6, 12, 12}, {6, 6, 255, 11}};
  for (const Case& c : cases) {
    // The whole picture is of the line class, so a run that did start would have pixels to work
    // on. The 255 set at (1, 1) shows that a pixel already holding the mark's value is kept too.
    UniqueDib dib = MakeIndexImage(c.w, c.h, static_cast<std::uint8_t>(c.line));
    if (c.w > 2 && c.h > 2) At(dib.get(), 1, 1) = 255;
    const auto before = PixelsOf(dib.get());
    ThinLine(dib.get(), c.line, c.ground);
    EXPECT_EQ(PixelsOf(dib.get()), before) << c.w << "x" << c.h << " " << c.line;
  }
}

// Random pictures made of blobs, bars and noise, so that thinning has real work in many passes.
UniqueDib RandomPicture(std::mt19937& rng, int w, int h, bool oddValues) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  UniqueDib dib = MakeIndexImage(w, h, 11);
  const int shapes = pick(6);
  for (int s = 0; s < shapes; ++s) {
    const std::uint8_t v = pick(3) ? 12 : 13;
    const int cx = pick(w), cy = pick(h), rx = pick(w / 2 + 2), ry = pick(h / 2 + 2);
    const bool round = pick(2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int dx = x - cx, dy = y - cy;
        // An ellipse test kept in integers by multiplying out the divisions. The + 1 keeps a zero
        // radius usable: with rx = ry = 0 it takes the centre and its four edge neighbours.
        const bool in = round ? dx * dx * (ry * ry + 1) + dy * dy * (rx * rx + 1) <=
                                    (rx * rx + 1) * (ry * ry + 1)
                              : std::abs(dx) <= rx && std::abs(dy) <= ry;
        if (in) At(dib.get(), x, y) = v;
      }
  }
  // Up to 59 percent of the pixels are overwritten with 11, 12 or 13, so the noise also opens
  // holes in the shapes and mixes the classes.
  const int density = pick(60);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pick(100) < density) At(dib.get(), x, y) = static_cast<std::uint8_t>(11 + pick(3));
  if (oddValues)
    for (int k = pick(4); k > 0; --k) At(dib.get(), pick(w), pick(h)) = pick(2) ? 255 : 0;
  return dib;
}

TEST(ThinLine, MatchesReferenceOnRandomPictures) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    // Sides run from 1 to 40, so pictures too small to be thinned turn up as well.
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
    const bool odd = round % 10 == 0;
    UniqueDib fast = RandomPicture(rng, w, h, odd);
    // Same size and depth as fast, so that the whole block copied next fits.
    UniqueDib ref(CreateDib(w, h, 8));
    std::memcpy(ref.get(), fast.get(), DibBlockSize(fast.get()));
    // Both classes, in both orders; now and then a background of 255 or of another class.
    const bool mainFirst = rng() % 2;
    const int ground = odd && rng() % 2 ? 255 : round % 10 == 5 ? 13 : 11;
    // The second class is thinned on the result of the first, without a fresh copy, so a
    // difference is caught at the run that caused it.
    for (int line : mainFirst ? std::array{12, 13} : std::array{13, 12}) {
      ThinLine(fast.get(), line, ground);
      testing::ReferenceThinLine(ref.get(), line, ground);
      ASSERT_EQ(PixelsOf(fast.get()), PixelsOf(ref.get()))
          << "round " << round << " " << w << "x" << h << " line " << line;
    }
  }
}

TEST(ThinLine, MatchesReferenceOnLargeSolidShapes) {
  // Many passes: what each pass skips must stay right pass after pass.
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    const int w = 60 + static_cast<int>(rng() % 90), h = 60 + static_cast<int>(rng() % 90);
    UniqueDib fast = MakeIndexImage(w, h, 11);
    for (int s = 0; s < 4; ++s) {
      const int cx = rng() % w, cy = rng() % h, r = 5 + rng() % 35;
      // The last disc is of the other class and painted over the rest, so the thinned class also
      // gets borders that are not plain background.
      const std::uint8_t v = s == 3 ? 13 : 12;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) At(fast.get(), x, y) = v;
    }
    // Single background pixels, up to one in fifty, pierce the discs so that thinning also starts
    // from inside them.
    for (int k = 0; k < w * h / 50; ++k) At(fast.get(), rng() % w, rng() % h) = 11;
    UniqueDib ref(CreateDib(w, h, 8));
    std::memcpy(ref.get(), fast.get(), DibBlockSize(fast.get()));
    ThinLine(fast.get(), 12, 11);
    testing::ReferenceThinLine(ref.get(), 12, 11);
    ASSERT_EQ(PixelsOf(fast.get()), PixelsOf(ref.get())) << "round " << round;
  }
}

}  // namespace
}  // namespace fenrik
