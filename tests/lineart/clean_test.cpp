#include "lineart/clean.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "tests/support/lineart_reference.h"

namespace fenrik {
namespace {

using testing::At;
using testing::MakeIndexImage;
using testing::PixelsOf;
using Pixels = std::vector<std::tuple<int, int, std::uint8_t>>;  // column, stored row, index

TEST(CleanStrayPixels, Neighbourhoods) {
  const Pixels eightMain = {{1, 1, 12}, {2, 1, 12}, {3, 1, 12}, {1, 2, 12},
                            {3, 2, 12}, {1, 3, 12}, {2, 3, 12}, {3, 3, 12}};
  struct Case {
    const char* name;
    int w, h;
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
    UniqueDib ref(CreateDib(w, h, 8));
    std::memcpy(ref.get(), fast.get(), DibBlockSize(fast.get()));
    // Now and then other indices, some of them equal: the order of the rules decides then.
    int boundary = 13, background = 11, main = 12;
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

}  // namespace
}  // namespace fenrik
