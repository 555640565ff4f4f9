/*
 * Checks an in-place cleanup of index pictures in which a line pixel with no neighbour of its own
 * kind is turned into the other line or into background. Hand-made neighbourhoods fix the rules
 * first, then random pictures are compared with a plain reference sweep, both through the ordinary
 * entry and cut into bands, and at the end whole sheets are cleaned on several threads against
 * one. Because the cleanup overwrites its input, the comparisons copy the picture before the first
 * call. Calls pass the indices in the order boundary, background, main, usually 13, 11, 12.
 */
#include "lineart/clean.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "lineart/classify.h"
#include "lineart/thin.h"
#include "tests/support/lineart_reference.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

using testing::At;
using testing::MakeIndexImage;
using testing::PixelsOf;
using Pixels = std::vector<std::tuple<int, int, std::uint8_t>>;  // column, stored row, index

// Every case is judged by the eight pixels around (2, 2) or a later pixel. A main pixel with no
// main neighbour becomes 13 with five boundary and three background neighbours, but 11 with four
// of each. A boundary pixel with no boundary neighbour becomes 12 with five main neighbours and 11
// with four. One neighbour of its own kind, even at a corner, keeps a pixel as it is.
TEST(CleanStrayPixels, Neighbourhoods) {
  const Pixels eightMain = {{1, 1, 12}, {2, 1, 12}, {3, 1, 12}, {1, 2, 12},
                            {3, 2, 12}, {1, 3, 12}, {2, 3, 12}, {3, 3, 12}};
  struct Case {
    const char* name;
    int w, h;
    // The pixels in set are painted over a field of 11. Only those in expect are compared
    // afterwards, so a change elsewhere goes unnoticed unless it is listed.
    Pixels set, expect;
  };
  const Case cases[] = {
      {"lone main", 5, 5, {{2, 2, 12}}, {{2, 2, 11}}},
      {"lone boundary", 5, 5, {{2, 2, 13}}, {{2, 2, 11}}},
      {"main, three background neighbours",
       5,
       5,
       {{2, 2, 12}, {1, 1, 13}, {2, 1, 13}, {3, 1, 13}, {1, 2, 13}, {3, 2, 13}},
       {{2, 2, 13}}},
      {"main, four background neighbours",
       5,
       5,
       {{2, 2, 12}, {1, 1, 13}, {2, 1, 13}, {3, 1, 13}, {1, 2, 13}},
       {{2, 2, 11}}},
      {"boundary, five main neighbours",
       5,
       5,
       {{2, 2, 13}, {1, 1, 12}, {2, 1, 12}, {3, 1, 12}, {1, 2, 12}, {3, 2, 12}},
       {{2, 2, 12}, {1, 1, 12}}},
      {"boundary, four main neighbours",
       5,
       5,
       {{2, 2, 13}, {1, 1, 12}, {2, 1, 12}, {3, 1, 12}, {1, 2, 12}},
       {{2, 2, 11}}},
      {"boundary inside main",
       5,
       5,
       [&] {
         Pixels p = eightMain;
         p.push_back({2, 2, 13});
         return p;
       }(),
       {{2, 2, 12}, {1, 1, 12}, {3, 3, 12}}},
      {"main side by side", 5, 5, {{2, 2, 12}, {3, 2, 12}}, {{2, 2, 12}, {3, 2, 12}}},
      {"main corner to corner", 5, 5, {{2, 2, 12}, {3, 3, 12}}, {{2, 2, 12}, {3, 3, 12}}},
      {"outermost rows and columns",
       5,
       5,
       {{0, 2, 12}, {2, 0, 13}, {4, 4, 12}},
       {{0, 2, 12}, {2, 0, 13}, {4, 4, 12}}},
      // (2, 2) turns boundary first, so (3, 3), visited later, has a boundary neighbour.
      {"earlier changes count",
       7,
       6,
       {{1, 1, 13}, {2, 1, 13}, {3, 1, 13}, {1, 2, 13}, {3, 3, 13}, {2, 2, 12}},
       {{2, 2, 13}, {3, 3, 13}, {1, 1, 13}}},
      {"boundary pixel among other values stays when a neighbour is boundary",
       5,
       5,
       {{2, 2, 13}, {2, 3, 13}, {1, 1, 7}},
       {{2, 2, 13}, {2, 3, 13}, {1, 1, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueDib dib = MakeIndexImage(c.w, c.h, 11);
    for (auto [x, y, v] : c.set) At(dib.get(), x, y) = v;
    CleanStrayPixels(dib.get(), 13, 11, 12);
    for (auto [x, y, v] : c.expect) EXPECT_EQ(At(dib.get(), x, y), v) << x << "," << y;
  }
}

// With fewer than three columns or rows every pixel is outermost, so none may be judged. Even the
// single 12 of the 1 x 1 image, which has no neighbour at all, must stay.
TEST(CleanStrayPixels, TooSmallImagesComeBackUnchanged) {
  for (auto [w, h] : {std::pair{2, 5}, std::pair{5, 2}, std::pair{1, 1}}) {
    UniqueDib dib = MakeIndexImage(w, h, 12);
    const auto before = PixelsOf(dib.get());
    CleanStrayPixels(dib.get(), 13, 11, 12);
    EXPECT_EQ(PixelsOf(dib.get()), before);
  }
}

TEST(CleanStrayPixels, MatchesReferenceOnRandomPictures) {
  std::mt19937 rng(99);
  // The seed is fixed, so the round number in a failure leads back to the same picture.
  for (int round = 0; round < 3000; ++round) {
    // Widths past 34 take the wide chunks too.
    const int w = 1 + static_cast<int>(rng() % 100), h = 1 + static_cast<int>(rng() % 40);
    const int line = 5 + static_cast<int>(rng() % 90);    // percent of line pixels
    const int mains = 10 + static_cast<int>(rng() % 80);  // percent of those that are main line
    UniqueDib fast = MakeIndexImage(w, h, 11);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (static_cast<int>(rng() % 100) < line)
          At(fast.get(), x, y) = static_cast<int>(rng() % 100) < mains ? 12 : 13;
    // The copy has to be taken before either cleanup runs, since both work in place and must start
    // from the same pixels.
    UniqueDib ref(CreateDib(w, h, 8));
    std::memcpy(ref.get(), fast.get(), DibBlockSize(fast.get()));
    // Now and then other indices, some of them equal: the order of the rules decides then.
    int boundary = 13, background = 11, main = 12;
    // The picture itself holds only 11, 12 and 13, so a pick of 7 names a kind that is absent from
    // it at the start.
    if (round % 4 == 0) {
      const int pick[] = {11, 12, 13, 7};
      boundary = pick[rng() % 4];
      background = pick[rng() % 4];
      main = pick[rng() % 4];
    }
    CleanStrayPixels(fast.get(), boundary, background, main);
    testing::ReferenceCleanStrayPixels(ref.get(), boundary, background, main);
    ASSERT_EQ(PixelsOf(fast.get()), PixelsOf(ref.get())) << "round " << round;
  }
}

// Bands from two rows to one each, so that band edges cross every kind of neighbourhood and a
// band's first rows are decided again often, and logs from none to plenty, so that bands are swept
// again on their own: against the plain sweep.
TEST(CleanInBands, AnyBandsAndAnyLogMatchReference) {
  std::mt19937 rng(17);
  for (int round = 0; round < 3000; ++round) {
    // Sizes start at 3, which leaves at least one pixel that is not outermost.
    const int w = 3 + static_cast<int>(rng() % 40), h = 3 + static_cast<int>(rng() % 60);
    const int line = 5 + static_cast<int>(rng() % 90);
    const int mains = 10 + static_cast<int>(rng() % 80);
    UniqueDib fast = MakeIndexImage(w, h, 11);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (static_cast<int>(rng() % 100) < line)
          At(fast.get(), x, y) = static_cast<int>(rng() % 100) < mains ? 12 : 13;
    UniqueDib ref(CreateDib(w, h, 8));
    std::memcpy(ref.get(), fast.get(), DibBlockSize(fast.get()));
    int boundary = 13, background = 11, main = 12;
    if (round % 4 == 0) {
      const int pick[] = {11, 12, 13, 7};
      boundary = pick[rng() % 4];
      background = pick[rng() % 4];
      main = pick[rng() % 4];
    }
    // Gives 2 to h bands. At h = 3 that is 2 or 3 bands although only the middle row can change,
    // so bands without work of their own must do no harm.
    const int bands = 2 + static_cast<int>(rng() % static_cast<unsigned>(h - 1));
    const std::size_t logs[] = {0, 2, 1000};
    const std::size_t most = logs[rng() % 3];
    CleanInBands(DibPixels(fast.get()), w, h, boundary, background, main, bands, 3, most);
    testing::ReferenceCleanStrayPixels(ref.get(), boundary, background, main);
    ASSERT_EQ(PixelsOf(fast.get()), PixelsOf(ref.get()))
        << "round " << round << ", " << bands << " bands, log " << most;
  }
}

// A4 sheets as the job leaves them for the cleanup (classified, both lines thinned), upright and
// turned, on several threads against one.
TEST(CleanStrayPixels, SheetOnSeveralThreadsSameAsOne) {
  UniqueDib sheet = SynthesizeSheet(A4Sheet(300, 24, 7));
  ASSERT_TRUE(sheet);
  for (int rotate : {0, 1}) {
    UniqueDib one = ClassifySheet(
        ViewOfDib(sheet.get()), {200, 200, 200},
        {MakeColorRef(0, 0, 1), MakeColorRef(255, 0, 0), MakeColorRef(255, 255, 255)}, rotate);
    ASSERT_TRUE(one);
    ThinLine(one.get(), 13, 11, 4);
    ThinLine(one.get(), 12, 11, 4);
    const std::size_t bytes = DibBlockSize(one.get());
    // The whole block is kept, header and colour table included, so it can be read as a picture
    // below and copied back for each thread count.
    const std::vector<std::uint8_t> before(one.get(), one.get() + bytes);
    CleanStrayPixels(one.get(), 13, 11, 12, 1);
    const std::vector<std::uint8_t> expected = PixelsOf(one.get());
    ASSERT_NE(expected, PixelsOf(before.data()));  // the sheet has stray pixels to clean
    UniqueDib several(AllocateDibBlock(bytes));
    for (int threads : {2, 4, 7}) {
      // Restores the uncleaned sheet; otherwise the second thread count would start from the first
      // one's result.
      std::memcpy(several.get(), before.data(), bytes);
      CleanStrayPixels(several.get(), 13, 11, 12, threads);
      EXPECT_EQ(PixelsOf(several.get()), expected) << "turned " << rotate << ", " << threads;
    }
  }
}

}  // namespace
}  // namespace fenrik
