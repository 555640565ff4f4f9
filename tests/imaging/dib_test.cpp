/*
 * Pins down the memory layout of a bitmap block: a 40-byte header, the colour table and the padded
 * pixel rows, one after another in a single allocation. The size rules are checked first on bare
 * numbers and a bare header, then on blocks from CreateDib, including sizes it must refuse. The
 * remaining tests cover shared ownership, zeroed row padding and the raw allocator.
 */
#include "imaging/dib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fenrik {
namespace {

TEST(DibLayout, StrideAndTableRules) {
  struct Case {
    int width, bits;
    std::size_t stride;
  };
  // Rows round up to whole groups of 4 bytes: 5 pixels of 24 bits take 15 bytes and give 16, while
  // 33 pixels of 1 bit take 5 bytes and give 8.
  const Case cases[] = {{5, 4, 4},  {5, 8, 8},  {5, 24, 16}, {4, 24, 12}, {3, 24, 12},
                        {1, 24, 4}, {2, 24, 8}, {1, 1, 4},   {33, 1, 8},  {6, 24, 20}};
  for (const auto& c : cases) EXPECT_EQ(DibStride(c.width, c.bits), c.stride) << c.width;

  BitmapInfoHeader h{};
  h.biSize = 40;
  h.biBitCount = 8;
  h.biClrUsed = 20;
  EXPECT_EQ(DibColorTableSize(h), 80u);
  // Zero stands for the full table of the depth: 256 entries of 4 bytes at 8 bits, 16 at 4 bits,
  // none at 24 bits.
  h.biClrUsed = 0;
  EXPECT_EQ(DibColorTableSize(h), 1024u);
  h.biBitCount = 4;
  EXPECT_EQ(DibColorTableSize(h), 64u);
  h.biBitCount = 24;
  EXPECT_EQ(DibColorTableSize(h), 0u);
}

TEST(CreateDib, EightBitHeaderTableAndBlock) {
  UniqueDib dib(CreateDib(5, 3, 8));
  ASSERT_TRUE(dib);
  const BitmapInfoHeader& h = DibHeader(dib.get());
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, 24u);
  EXPECT_EQ(h.biClrUsed, 256u);
  // 40 for the header, 1024 for the table and 3 rows of 8 bytes.
  EXPECT_EQ(DibBlockSize(dib.get()), 1088u);
  EXPECT_EQ(DibPixels(dib.get()) - dib.get(), 40 + 1024);
  const RgbQuad* t = DibColorTable(dib.get());
  auto is = [&](int i, int b, int g, int r) {
    EXPECT_EQ(t[i].rgbBlue, b) << i;
    EXPECT_EQ(t[i].rgbGreen, g) << i;
    EXPECT_EQ(t[i].rgbRed, r) << i;
  };
  // Arguments follow the stored order: blue, green, red. Entries 10 and 245 are the black edges of
  // the gap between the colours at the two ends of the table.
  is(1, 0, 0, 128);
  is(10, 0, 0, 0);
  is(245, 0, 0, 0);
  is(246, 240, 251, 255);
  is(250, 0, 255, 0);
  is(255, 255, 255, 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i].rgbReserved, 0) << i;
}

TEST(CreateDib, FourAndTwentyFourBits) {
  UniqueDib d24(CreateDib(5, 3, 24));
  ASSERT_TRUE(d24);
  EXPECT_EQ(DibHeader(d24.get()).biSizeImage, 48u);
  EXPECT_EQ(DibHeader(d24.get()).biClrUsed, 0u);
  EXPECT_EQ(DibBlockSize(d24.get()), 88u);
  EXPECT_EQ(DibPixels(d24.get()) - d24.get(), 40);

  UniqueDib d4(CreateDib(5, 3, 4));
  ASSERT_TRUE(d4);
  EXPECT_EQ(DibHeader(d4.get()).biSizeImage, 12u);
  EXPECT_EQ(DibColorCount(d4.get()), 16u);
  const RgbQuad* t = DibColorTable(d4.get());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(t[i].rgbRed, kStockColors[i].red);
    EXPECT_EQ(t[i].rgbBlue, kStockColors[i].blue);
  }
  // The ten stock colours leave six of the sixteen entries, which must be black.
  for (int i = 10; i < 16; ++i) EXPECT_EQ(t[i].rgbRed | t[i].rgbGreen | t[i].rgbBlue, 0);

  UniqueDib d1(CreateDib(3, 2, 1));
  ASSERT_TRUE(d1);
  // Entry 1 is dark red, as in the 8-bit table, so a new 1-bit image is not black and white.
  EXPECT_EQ(DibColorTable(d1.get())[1].rgbRed, 128);
}

TEST(CreateDib, RefusesSizesThatCannotBeABlock) {
  // Besides zero and negative sizes and a depth of 0, these are products too large for 32 bits:
  // 65536 x 65536 at 8 bits is exactly 2^32 bytes, which would wrap to 0.
  const int cases[][3] = {{0, 5, 8},          {5, 0, 8},         {-1, 5, 24}, {1 << 30, 2, 24},
                          {70000, 70000, 24}, {65536, 65536, 8}, {5, 5, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CreateDib(c[0], c[1], c[2]), nullptr) << c[0] << "x" << c[1];
}

TEST(SharedDib, LastHolderFrees) {
  SharedDib a = ShareDib(UniqueDib(CreateDib(4, 4, 24)));
  SharedDib b = a;
  a.reset();
  EXPECT_EQ(DibHeader(b.get()).biWidth, 4);  // ASan would catch a use after free
}

}  // namespace
}  // namespace fenrik

namespace fenrik {
namespace {

// Row padding reaches files as it is: it must be zero, not what the allocator left there.
TEST(CreateDib, RowPaddingIsZero) {
  const int cases[][2] = {{5, 8}, {5, 24}, {3, 4}, {9, 1}, {1, 24}};
  for (const auto& c : cases) {
    UniqueDib dib(CreateDib(c[0], 7, c[1]));
    ASSERT_TRUE(dib);
    const std::size_t stride = DibStride(c[0], c[1]);
    // Bytes that hold pixels, rounded up: 9 pixels of 1 bit use 2 of the row's 4 bytes. Spare bits
    // inside the last used byte are not checked.
    const std::size_t used = (std::size_t(c[0]) * c[1] + 7) / 8;
    for (int y = 0; y < 7; ++y)
      for (std::size_t i = used; i < stride; ++i)
        EXPECT_EQ(DibPixels(dib.get())[y * stride + i], 0) << c[0] << "x" << c[1] << " row " << y;
  }
}

// Blocks on both sides of the size from which they come in huge pages: every byte is the
// caller's, and two blocks alive at once do not overlap.
TEST(AllocateDibBlock, EveryByteOfSmallAndSheetSizedBlocksIsWritable) {
  // 40 bytes is a header alone, the smallest size accepted; the next three sit on, just below and
  // just above 4 MiB.
  for (std::size_t bytes : {std::size_t{40}, std::size_t{4} << 20, (std::size_t{4} << 20) - 1,
                            (std::size_t{4} << 20) + 1, std::size_t{26099574}}) {
    UniqueDib a = AllocateDibBlock(bytes);
    UniqueDib b = AllocateDibBlock(bytes);
    ASSERT_TRUE(a && b) << bytes;
    // Both blocks are filled before either is read, so an overlap would let the second fill spoil
    // the first.
    std::memset(a.get(), 0xA5, bytes);
    std::memset(b.get(), 0x5A, bytes);
    EXPECT_EQ(a.get()[0], 0xA5) << bytes;
    EXPECT_EQ(a.get()[bytes - 1], 0xA5) << bytes;
    EXPECT_EQ(b.get()[bytes / 2], 0x5A) << bytes;
  }
  // One byte too few for a header yields an empty pointer.
  EXPECT_FALSE(AllocateDibBlock(sizeof(BitmapInfoHeader) - 1));
}

}  // namespace
}  // namespace fenrik
