/*
 * Runs MergeComposite, ExpandTo24Bit and PackTo4Bit on small bitmaps built in memory and compares
 * the stored bytes with values worked out beside the call. Row and Fill find those bytes from the
 * bitmap's own header, stepping by stride. Where padding matters, the destination is flooded with
 * a marker byte before the call and checked for it afterwards. MergeComposite leaves its result in
 * its second argument, so the sheet is input and output at once; the other two read the first
 * bitmap and fill a second one created beforehand at the target depth.
 */
#include "imaging/convert.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/dib.h"

namespace fenrik {
namespace {

// Counts rows in storage order from the start of the pixel area; r is not checked against the
// height.
std::uint8_t* Row(std::uint8_t* dib, int r) {
  const BitmapInfoHeader& h = DibHeader(dib);
  return DibPixels(dib) + r * DibStride(h.biWidth, h.biBitCount);
}

// Fills every byte of the pixel area, padding included, so that a pass that writes or reads the
// padding shows up.
void Fill(std::uint8_t* dib, std::uint8_t value) {
  const BitmapInfoHeader& h = DibHeader(dib);
  // The height must be positive: the product is unsigned, so a negative one would become a huge
  // count.
  std::fill_n(DibPixels(dib), DibStride(h.biWidth, h.biBitCount) * h.biHeight, value);
}

TEST(MergeComposite, AndsEachByteAndLeavesBaseAndPadding) {
  UniqueDib base(CreateDib(1, 2, 24)), sheet(CreateDib(1, 2, 24));
  Fill(base.get(), 0xFF);
  Fill(sheet.get(), 0xAA);
  const std::uint8_t b0[] = {200, 100, 50}, s0[] = {100, 200, 255}, s1[] = {1, 2, 3};
  std::copy_n(b0, 3, Row(base.get(), 0));
  std::copy_n(s0, 3, Row(sheet.get(), 0));
  std::copy_n(s1, 3, Row(sheet.get(), 1));  // base row 1 stays white
  MergeComposite(base.get(), sheet.get());
  const std::uint8_t* r0 = Row(sheet.get(), 0);
  // 200 is 11001000 and 100 is 01100100 in binary; the one bit they share is 64. The third byte is
  // 50 & 255, which stays 50.
  EXPECT_EQ(r0[0], 64);
  EXPECT_EQ(r0[1], 64);
  EXPECT_EQ(r0[2], 50);
  EXPECT_EQ(r0[3], 0xAA) << "padding written";
  const std::uint8_t* r1 = Row(sheet.get(), 1);
  EXPECT_EQ(std::vector<int>(r1, r1 + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Row(base.get(), 0)[0], 200);
}

// Rows 16, 20 and 12 bytes apart for widths 5, 6 and 4: a pass that ignored the stride would
// smear rows into each other.
TEST(MergeComposite, StepsRowsByStride) {
  for (int width : {4, 5, 6}) {
    UniqueDib base(CreateDib(width, 3, 24)), sheet(CreateDib(width, 3, 24));
    const std::size_t stride = DibStride(width, 24);
    // ANDing with 0xFF changes nothing, so the merged sheet must show the base's own bytes.
    Fill(sheet.get(), 0xFF);
    // Pixel bytes differ by row and column, at most 2 * 40 + 17 = 97. Base padding becomes 0xF0,
    // 0x18 and 0x40 in the three rows, never 0xFF, so merging it into the sheet would show.
    for (int r = 0; r < 3; ++r)
      for (std::size_t i = 0; i < stride; ++i)
        Row(base.get(), r)[i] = static_cast<std::uint8_t>(r * 40 + (i < 3u * width ? i : 0xF0));
    MergeComposite(base.get(), sheet.get());
    for (int r = 0; r < 3; ++r)
      for (std::size_t i = 0; i < stride; ++i) {
        const int want = i < 3u * width ? r * 40 + static_cast<int>(i) : 0xFF;
        EXPECT_EQ(Row(sheet.get(), r)[i], want) << width << " row " << r << " byte " << i;
      }
  }
}

TEST(ExpandTo24Bit, LooksUpEachPixelRowByRow) {
  for (int width : {3, 4, 5, 6}) {
    UniqueDib src(CreateDib(width, 2, 8)), dst(CreateDib(width, 2, 24));
    RgbQuad* t = DibColorTable(src.get());
    // Fields run blue, green, red, reserved, so entry 13 is pure red.
    t[11] = {255, 255, 255, 0};
    t[12] = {0, 0, 0, 0};
    t[13] = {0, 0, 255, 0};
    // Source padding also gets a valid index, 11: a pass that ran on past the width would write
    // white over the 0x77 marker.
    Fill(src.get(), 11);
    Fill(dst.get(), 0x77);
    const std::uint8_t row0[] = {11, 12, 13, 12, 11, 13};
    std::copy_n(row0, width, Row(src.get(), 0));
    // Row 1 is red, then white from the fill. At width 3 it starts 4 bytes into the source but 12
    // bytes into the destination, so each side needs its own stride.
    Row(src.get(), 1)[0] = 13;
    ExpandTo24Bit(src.get(), dst.get());
    const std::uint8_t want[][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}};
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Row(dst.get(), 0)[3 * x + c], want[row0[x] - 11][c]) << width << " x " << x;
    EXPECT_EQ(Row(dst.get(), 1)[2], 255);  // row 1 starts with red
    EXPECT_EQ(Row(dst.get(), 1)[0], 0);
    EXPECT_EQ(Row(dst.get(), 1)[3], 255);  // then white
    for (std::size_t i = 3u * width; i < DibStride(width, 24); ++i)
      EXPECT_EQ(Row(dst.get(), 0)[i], 0x77) << "padding written, width " << width;
    EXPECT_EQ(DibHeader(dst.get()).biClrUsed, 0u);
  }
}

// Rows of long runs of one index broken by short ones, in widths around the sixteen pixels that
// go out at once: every pixel its table colour, nothing written past the row.
TEST(ExpandTo24Bit, RunsOfOneIndexAndMixedPixels) {
  // A fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  // Widths fall just below, on and just above multiples of sixteen, such as 15, 16 and 17; 101
  // leaves a tail of five pixels after six full groups.
  for (int width : {15, 16, 17, 31, 33, 47, 64, 101}) {
    constexpr int kRows = 6;
    UniqueDib src(CreateDib(width, kRows, 8)), dst(CreateDib(width, kRows, 24));
    RgbQuad* t = DibColorTable(src.get());
    for (int i = 0; i < 256; ++i)
      t[i] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
              static_cast<std::uint8_t>(rng()), 0};
    Fill(dst.get(), 0x77);
    for (int r = 0; r < kRows; ++r) {
      std::uint8_t* row = Row(src.get(), r);
      for (int x = 0; x < width;) {
        // Odd rows draw runs of 1 to 40 pixels, even rows runs of 1 to 3.
        const int run = r % 2 ? 1 + static_cast<int>(rng() % 40) : 1 + static_cast<int>(rng() % 3);
        // About one run in four may take an index from the whole table; the others stay within 11
        // to 13, so neighbouring runs can share an index and join up.
        const std::uint8_t v = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 11 + rng() % 3);
        // The check on x cuts the last run at the row's end, keeping the source padding untouched.
        for (int k = 0; k < run && x < width; ++k) row[x++] = v;
      }
    }
    ExpandTo24Bit(src.get(), dst.get());
    for (int r = 0; r < kRows; ++r) {
      for (int x = 0; x < width; ++x) {
        const RgbQuad& c = t[Row(src.get(), r)[x]];
        const std::uint8_t* p = Row(dst.get(), r) + 3 * x;
        // ASSERT ends the test at the first wrong pixel instead of reporting each one after it.
        ASSERT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{c.rgbBlue, c.rgbGreen, c.rgbRed}))
            << "width " << width << " row " << r << " x " << x;
      }
      for (std::size_t i = 3u * width; i < DibStride(width, 24); ++i)
        EXPECT_EQ(Row(dst.get(), r)[i], 0x77) << "padding written, width " << width;
    }
  }
}

// A sheet whose table is shorter than its indices reach (two entries, indices up to 255): an index
// past the table is black, and nothing is read past the table, which ends where the image's
// bytes end here.
TEST(ExpandTo24Bit, AnIndexPastAShortTableIsBlack) {
  for (int width : {3, 17, 40}) {
    constexpr int kRows = 2;
    const std::size_t stride = DibStride(width, 8);
    // Built by hand because CreateDib gives an 8-bit image a full table of 256 entries. At width 3
    // this is 40 + 8 + 2 * 4 = 56 bytes, with no slack at the end.
    std::vector<std::uint8_t> bytes(sizeof(BitmapInfoHeader) + 2 * sizeof(RgbQuad) +
                                    stride * kRows);
    auto* h = reinterpret_cast<BitmapInfoHeader*>(bytes.data());
    h->biSize = sizeof(BitmapInfoHeader);
    h->biWidth = width;
    h->biHeight = kRows;
    h->biPlanes = 1;
    h->biBitCount = 8;
    // The short count also places the pixels: they start at byte 48, straight after two entries.
    h->biClrUsed = 2;
    h->biSizeImage = static_cast<std::uint32_t>(stride * kRows);
    std::uint8_t* src = bytes.data();
    DibColorTable(src)[0] = {10, 20, 30, 0};
    DibColorTable(src)[1] = {40, 50, 60, 0};
    // Row 0 cycles through 0, 1 and 2, where 2 is the first index past the table. Row 1 counts
    // down from 255, to 216 at width 40, so all of it must come out black.
    for (int r = 0; r < kRows; ++r)
      for (int x = 0; x < width; ++x)
        Row(src, r)[x] = static_cast<std::uint8_t>(r ? 255 - x : x % 3);
    UniqueDib dst(CreateDib(width, kRows, 24));
    ExpandTo24Bit(src, dst.get());
    for (int r = 0; r < kRows; ++r)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t i = Row(src, r)[x];
        const std::vector<int> want = i == 0   ? std::vector<int>{10, 20, 30}
                                      : i == 1 ? std::vector<int>{40, 50, 60}
                                               : std::vector<int>{0, 0, 0};
        const std::uint8_t* p = Row(dst.get(), r) + 3 * x;
        EXPECT_EQ(std::vector<int>(p, p + 3), want) << "width " << width << " x " << x;
      }
  }
}

TEST(PackTo4Bit, PairsPixelsHighNibbleFirst) {
  struct Case {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> bytes;
  };
  // 11 and 12 are 0xB and 0xC and pack to 0xBC. An odd width leaves its last pixel alone in the
  // high nibble with a zero low nibble, so the final 12 of five gives 0xC0.
  const Case cases[] = {
      {{11, 12, 13, 11, 12}, {0xBC, 0xDB, 0xC0}},
      {{13, 13, 11, 11}, {0xDD, 0xBB}},
      {{7}, {0x70}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x12, 0x34, 0x56, 0x78, 0x90}},
  };
  for (const Case& c : cases) {
    const int width = static_cast<int>(c.pixels.size());
    UniqueDib src(CreateDib(width, 2, 8)), dst(CreateDib(width, 2, 4));
    Fill(src.get(), 0);
    Fill(dst.get(), 0xEE);
    // The pattern goes in row 1 so that both strides count: at width 5 that row starts at byte 8
    // of the source and byte 4 of the destination.
    std::copy(c.pixels.begin(), c.pixels.end(), Row(src.get(), 1));
    PackTo4Bit(src.get(), dst.get());
    const std::uint8_t* row = Row(dst.get(), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(row, row + c.bytes.size()), c.bytes) << width;
    for (std::size_t i = c.bytes.size(); i < DibStride(width, 4); ++i)
      EXPECT_EQ(row[i], 0xEE) << "padding written, width " << width;
    // Row 0 holds index 0 throughout, so its first byte must change from 0xEE to 0.
    EXPECT_EQ(Row(dst.get(), 0)[0], 0);
  }
}

TEST(PackTo4Bit, CopiesFirstSixteenEntriesWithReserved) {
  UniqueDib src(CreateDib(2, 1, 8)), dst(CreateDib(2, 1, 4));
  RgbQuad* t = DibColorTable(src.get());
  // Blue rises, green falls and red is constant, so swapped channels show. The reserved byte runs
  // from 0 to 3 over the first sixteen entries, so clearing it would show too.
  for (int i = 0; i < 256; ++i)
    t[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7,
            static_cast<std::uint8_t>(i / 4)};
  Fill(src.get(), 0);
  PackTo4Bit(src.get(), dst.get());
  const RgbQuad* d = DibColorTable(dst.get());
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(d[i].rgbBlue, i);
    EXPECT_EQ(d[i].rgbGreen, 255 - i);
    EXPECT_EQ(d[i].rgbRed, 7);
    EXPECT_EQ(d[i].rgbReserved, i / 4);
  }
  // A 40-byte header and 16 entries of 4 bytes: packing must not move the start of the pixels.
  EXPECT_EQ(DibPixels(dst.get()) - dst.get(), 40 + 64);
}

}  // namespace
}  // namespace fenrik
