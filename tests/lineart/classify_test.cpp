#include "lineart/classify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/support/lineart_reference.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

using testing::At;

constexpr LineColors kColors{MakeColorRef(1, 2, 3), MakeColorRef(200, 10, 20),
                             MakeColorRef(250, 251, 252)};

UniqueDib Sheet24(int w, int h) {
  UniqueDib dib(CreateDib(w, h, 24));
  std::memset(DibPixels(dib.get()), 255, DibHeader(dib.get()).biSizeImage);
  return dib;
}

void SetBgr(std::uint8_t* sheet, int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  std::uint8_t* p = DibPixels(sheet) + y * DibStride(DibHeader(sheet).biWidth, 24) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// An 8-bit sheet in a block of exactly its own size, with `entries` colour-table entries.
UniqueDib Sheet8(int w, int h, int entries) {
  BitmapInfoHeader hd{};
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = 8;
  hd.biClrUsed = static_cast<std::uint32_t>(entries);
  hd.biSizeImage = static_cast<std::uint32_t>(DibStride(w, 8) * h);
  UniqueDib dib(AllocateDibBlock(40 + 4 * entries + hd.biSizeImage));
  std::memcpy(dib.get(), &hd, 40);
  std::memset(dib.get() + 40, 0, 4 * entries + hd.biSizeImage);
  return dib;
}

// A row of 37 equal pixels, so that the wide and the one-by-one paths both see the colour;
// 0 when they disagree.
std::uint8_t ClassOfPixel(std::uint8_t b, std::uint8_t g, std::uint8_t r, Thresholds t) {
  UniqueDib sheet = Sheet24(37, 1);
  for (int x = 0; x < 37; ++x) SetBgr(sheet.get(), x, 0, b, g, r);
  UniqueDib out = ClassifySheet(ViewOfDib(sheet.get()), t, kColors, 0);
  const std::uint8_t* px = DibPixels(out.get());
  for (int x = 1; x < 37; ++x)
    if (px[x] != px[0]) return 0;
  return px[0];
}

TEST(ClassifySheet, ThresholdBoundaries) {
  struct Case {
    std::uint8_t b, g, r;
    Thresholds t;
    std::uint8_t expected;
  };
  const Thresholds t100{100, 100, 100};
  const Case cases[] = {
      {10, 10, 10, t100, 12},
      {10, 10, 200, t100, 13},
      {10, 10, 100, t100, 11},
      {100, 10, 10, t100, 11},
      {10, 150, 200, t100, 11},
      {10, 100, 10, t100, 11},
      {99, 99, 99, t100, 12},
      {99, 99, 101, t100, 13},
      {0, 0, 0, {0, 100, 100}, 11},
      {0, 0, 0, {100, 0, 100}, 11},
      {254, 254, 254, {255, 255, 255}, 12},
      {254, 254, 255, {255, 255, 255}, 11},
      {0, 0, 0, {255, 255, 0}, 11},
      {0, 0, 1, {255, 255, 0}, 13},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassOfPixel(c.b, c.g, c.r, c.t), c.expected)
        << int(c.b) << "," << int(c.g) << "," << int(c.r) << " / " << int(c.t.blue) << ","
        << int(c.t.green) << "," << int(c.t.red);
}

// Colours at each threshold and one either side of it, each channel in turn decisive (the others
// well below theirs): an 8-bit sheet reads them from its colour table, a 24-bit sheet from its
// pixels, and both must classify them alike.
TEST(ClassifySheet, ThresholdBoundariesOnBothDepths) {
  const Thresholds t{90, 120, 150};  // blue, green, red
  struct Case {
    std::uint8_t b, g, r;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {89, 0, 0, 12},  {90, 0, 0, 11},  {91, 0, 0, 11},   // blue
      {0, 119, 0, 12}, {0, 120, 0, 11}, {0, 121, 0, 11},  // green
      {0, 0, 149, 12}, {0, 0, 150, 11}, {0, 0, 151, 13},  // red
  };
  constexpr int kCases = static_cast<int>(std::size(cases));
  UniqueDib sheet = Sheet8(kCases, 1, kCases);
  for (int i = 0; i < kCases; ++i) {
    DibColorTable(sheet.get())[i] = {cases[i].b, cases[i].g, cases[i].r, 0};
    DibPixels(sheet.get())[i] = static_cast<std::uint8_t>(i);
  }
  UniqueDib out = ClassifySheet(ViewOfDib(sheet.get()), t, kColors, 0);
  ASSERT_TRUE(out);
  for (int i = 0; i < kCases; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message()
                 << "colour " << int(c.b) << "," << int(c.g) << "," << int(c.r));
    EXPECT_EQ(At(out.get(), i, 0), c.expected) << "8-bit";
    EXPECT_EQ(ClassOfPixel(c.b, c.g, c.r, t), c.expected) << "24-bit";
  }
}

TEST(ClassifySheet, ColourTableTakesTheThreeColoursInBgrOrder) {
  UniqueDib out = ClassifySheet(ViewOfDib(Sheet24(2, 2).get()), {100, 100, 100}, kColors, 0);
  ASSERT_TRUE(out);
  const RgbQuad* t = DibColorTable(out.get());
  auto is = [&](int i, int b, int g, int r) {
    EXPECT_EQ(t[i].rgbBlue, b) << i;
    EXPECT_EQ(t[i].rgbGreen, g) << i;
    EXPECT_EQ(t[i].rgbRed, r) << i;
    EXPECT_EQ(t[i].rgbReserved, 0) << i;
  };
  is(12, 3, 2, 1);
  is(13, 20, 10, 200);
  is(11, 252, 251, 250);
  for (int i : {0, 1, 10, 14, 245, 246, 255}) {
    const StockColor& s = kStockColors[kStockColorMap[i]];
    is(i, s.blue, s.green, s.red);
  }
}

TEST(ClassifySheet, EightBitSheetsReadTheirColourTable) {
  UniqueDib sheet = Sheet8(5, 3, 8);
  RgbQuad* table = DibColorTable(sheet.get());
  table[7] = {0, 0, 200, 0};
  table[3] = {10, 10, 10, 0};
  table[2] = {250, 250, 250, 0};
  std::uint8_t* px = DibPixels(sheet.get());
  const std::uint8_t index[3][5] = {{7, 3, 2, 7, 3}, {2, 2, 2, 2, 7}, {8, 200, 255, 3, 2}};
  for (int y = 0; y < 3; ++y) std::memcpy(px + y * 8, index[y], 5);
  // Indices 8, 200, 255 lie beyond the 8 entries: read as black, which is main line at 100.
  const std::uint8_t want[3][5] = {
      {13, 12, 11, 13, 12}, {11, 11, 11, 11, 13}, {12, 12, 12, 12, 11}};
  for (int rotate : {0, 1}) {
    UniqueDib out = ClassifySheet(ViewOfDib(sheet.get()), {100, 100, 100}, kColors, rotate);
    ASSERT_TRUE(out);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(rotate ? At(out.get(), 2 - y, x) : At(out.get(), x, y), want[y][x])
            << x << "," << y << " rotate " << rotate;
  }
}

TEST(ClassifySheet, TurnedThreeByTwo) {
  UniqueDib sheet = Sheet24(3, 2);
  SetBgr(sheet.get(), 2, 1, 10, 10, 10);   // top right: main line
  SetBgr(sheet.get(), 0, 0, 10, 10, 200);  // bottom left: boundary line
  UniqueDib out = ClassifySheet(ViewOfDib(sheet.get()), {100, 100, 100}, kColors, 1);
  ASSERT_TRUE(out);
  EXPECT_EQ(DibHeader(out.get()).biWidth, 2);
  EXPECT_EQ(DibHeader(out.get()).biHeight, 3);
  EXPECT_EQ(At(out.get(), 0, 2), 12);  // top left
  EXPECT_EQ(At(out.get(), 1, 0), 13);  // bottom right
  int background = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) background += At(out.get(), x, y) == 11;
  EXPECT_EQ(background, 4);
}

// Sizes that leave partial tiles and padded rows: every pixel lands where the placement rule
// puts it.
TEST(ClassifySheet, PlacementOnRandomSheets) {
  std::mt19937 rng(5);
  const Thresholds t{120, 130, 140};
  for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{63, 65}, std::pair{130, 71},
                      std::pair{7, 200}, std::pair{211, 150}}) {
    UniqueDib sheet = Sheet24(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetBgr(sheet.get(), x, y, rng() % 256, rng() % 256, rng() % 256);
    UniqueDib plain = ClassifySheet(ViewOfDib(sheet.get()), t, kColors, 0);
    UniqueDib turned = ClassifySheet(ViewOfDib(sheet.get()), t, kColors, 1);
    ASSERT_TRUE(plain && turned);
    ASSERT_EQ(DibHeader(turned.get()).biWidth, h);
    ASSERT_EQ(DibHeader(turned.get()).biHeight, w);
    const std::size_t stride = DibStride(w, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = DibPixels(sheet.get()) + y * stride + 3 * x;
        const std::uint8_t want = (p[0] < t.blue && p[1] < t.green) ? (p[2] < t.red   ? 12
                                                                       : p[2] > t.red ? 13
                                                                                      : 11)
                                                                    : 11;
        ASSERT_EQ(At(plain.get(), x, y), want) << w << "x" << h << " at " << x << "," << y;
        ASSERT_EQ(At(turned.get(), h - 1 - y, x), want) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

// Sheets large enough to be shared among threads, in sizes that leave a partial tile and bands of
// unequal tiles: the same image for any thread count, upright and turned, read in place and moved,
// on both depths.
TEST(ClassifySheet, SeveralThreadsGiveWhatOneGives) {
  std::mt19937 rng(23);
  for (int bits : {24, 8}) {
    UniqueDib sheet = SynthesizeSheet({613, 1301, bits, 3});
    ASSERT_TRUE(sheet);
    const ImageView view = ViewOfDib(sheet.get());
    // Random pixels in some rows, so that every class lands near the bands' edges.
    for (int y = 0; y < view.height; y += 1 + static_cast<int>(rng() % 5)) {
      std::uint8_t* row = DibPixels(sheet.get()) + y * DibStride(view.width, bits);
      for (int x = 0; x < view.width * bits / 8; ++x) row[x] = static_cast<std::uint8_t>(rng());
    }
    for (int rotate : {0, 1})
      for (WholeShift shift : {WholeShift{}, WholeShift{7, -130}}) {
        UniqueDib one = ClassifySheet(view, {150, 160, 170}, kColors, rotate, shift, 1);
        ASSERT_TRUE(one);
        for (int threads : {2, 3, 4, 7}) {
          UniqueDib several = ClassifySheet(view, {150, 160, 170}, kColors, rotate, shift, threads);
          ASSERT_TRUE(several);
          ASSERT_EQ(DibBlockSize(several.get()), DibBlockSize(one.get()));
          EXPECT_EQ(std::memcmp(several.get(), one.get(), DibBlockSize(one.get())), 0)
              << bits << " bits, turned " << rotate << ", moved " << shift.dx << "," << shift.dy
              << ", " << threads << " threads";
        }
      }
  }
}

TEST(ClassifySheet, OtherDepthsGiveNone) {
  for (int bits : {1, 4, 16, 32}) {
    UniqueDib sheet(CreateDib(4, 4, bits));
    ASSERT_TRUE(sheet);
    std::memset(DibPixels(sheet.get()), 0, DibHeader(sheet.get()).biSizeImage);
    EXPECT_FALSE(ClassifySheet(ViewOfDib(sheet.get()), {100, 100, 100}, kColors, 0)) << bits;
    EXPECT_FALSE(ClassifySheet(ViewOfDib(sheet.get()), {100, 100, 100}, kColors, 1)) << bits;
  }
}

}  // namespace
}  // namespace fenrik
