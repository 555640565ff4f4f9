// Classification and the mask of a sheet read as moved by whole pixels are those of the sheet
// moved first: the registered chain moves no pixel for a whole-pixel move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lineart/classify.h"
#include "lineart/line_mask.h"
#include "registration/move_sheet.h"

namespace fenrik {
namespace {

constexpr LineColors kColors{MakeColorRef(1, 2, 3), MakeColorRef(200, 10, 20),
                             MakeColorRef(250, 251, 252)};
constexpr Thresholds kThresholds{200, 190, 180};
constexpr int kW = 150, kH = 97;  // more than one tile either way, and no whole 16 at the end

struct Case {
  int bits;
  bool topDown;
  int dx, dy;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  auto signed_ = [](int v) { return (v < 0 ? "m" : "") + std::to_string(v < 0 ? -v : v); };
  return std::to_string(c.bits) + (c.topDown ? "TopDown" : "BottomUp") + "_" + signed_(c.dx) + "_" +
         signed_(c.dy);
}

// Pixels of every class (paper, main line, boundary line, near the thresholds); an 8-bit sheet
// has a table of 200 entries whose lightest is not the first, and indices past it.
UniqueDib Sheet(int bits, bool topDown) {
  UniqueDib d(CreateDib(kW, kH, bits));
  if (bits == 8) {
    RgbQuad* t = DibColorTable(d.get());
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>((i * 97) % 251);
      t[i] = RgbQuad{v, static_cast<std::uint8_t>(v ^ 0x55), static_cast<std::uint8_t>(255 - v), 0};
    }
    t[137] = RgbQuad{254, 255, 253, 0};
    DibHeader(d.get()).biClrUsed = 200;
  }
  std::uint8_t* p = DibPixels(d.get());
  for (std::size_t i = 0; i < DibHeader(d.get()).biSizeImage; ++i)
    p[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  // Paper in stretches, as most of a drawing is.
  const std::size_t stride = DibStride(kW, bits), bpp = bits / 8;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((x / 7 + y / 5) % 3 == 0)
        std::memset(p + y * stride + bpp * x, bits == 8 ? 137 : 255, bpp);
  if (topDown) DibHeader(d.get()).biHeight = -kH;
  return d;
}

bool Same(const std::uint8_t* a, const std::uint8_t* b) {
  return a && b && DibBlockSize(a) == DibBlockSize(b) && std::memcmp(a, b, DibBlockSize(a)) == 0;
}

class MovedRead : public ::testing::TestWithParam<Case> {};

TEST_P(MovedRead, GivesTheClassesAndMaskOfTheMovedSheet) {
  const Case c = GetParam();
  const UniqueDib sheet = Sheet(c.bits, c.topDown);
  UniqueDib moved(AllocateDibBlock(DibBlockSize(sheet.get())));
  std::memcpy(moved.get(), sheet.get(), DibBlockSize(sheet.get()));
  ShiftSheet(moved.get(), c.dx, c.dy);
  const ImageView read = ViewOfDib(sheet.get()), want = ViewOfDib(moved.get());
  for (const int rotate : {0, 1}) {
    SCOPED_TRACE(rotate);
    const UniqueDib classes = ClassifySheet(read, kThresholds, kColors, rotate, {c.dx, c.dy});
    EXPECT_TRUE(Same(classes.get(), ClassifySheet(want, kThresholds, kColors, rotate).get()));
    for (const bool black : {false, true}) {
      SCOPED_TRACE(black);
      const UniqueDib mask = MakeLineMask(read, rotate, kThresholds, black, {c.dx, c.dy});
      EXPECT_TRUE(Same(mask.get(), MakeLineMask(want, rotate, kThresholds, black).get()));
    }
  }
}

// No move, moves every way, by one pixel, to the far edge, and past the sheet either way.
INSTANTIATE_TEST_SUITE_P(Moves, MovedRead,
                         ::testing::Values(Case{24, false, 0, 0}, Case{24, false, 3, -2},
                                           Case{24, true, -4, 5}, Case{24, false, 1, 1},
                                           Case{24, false, -149, 96}, Case{24, true, kW, 0},
                                           Case{24, false, 0, -kH}, Case{24, false, 200, -300},
                                           Case{24, false, -37, 64}, Case{8, false, 0, 0},
                                           Case{8, false, 3, -2}, Case{8, true, -4, 5},
                                           Case{8, false, -149, 96}, Case{8, false, -kW - 1, 0},
                                           Case{8, true, 0, kH + 3}, Case{8, false, 17, 33}),
                         Name);

}  // namespace
}  // namespace fenrik
