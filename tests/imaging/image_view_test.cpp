/*
 * Checks what a view of a DIB reports and which stored row each view row reaches, then which sheet
 * depths and sizes are accepted. MarkedDib writes a row's storage position into its first byte, so
 * a view that walks the rows the wrong way returns the wrong mark. The sheet checks run from
 * tables of cases, and a refusal is compared by status, step and full reason text, which is why
 * those tests fix the language first.
 */
#include "imaging/image_view.h"

#include <gtest/gtest.h>

#include <string>

#include "common/limits.h"
#include "imaging/checks.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

// A block whose stored rows are marked 1, 2, 3, ... in their first byte, in storage order.
UniqueDib MarkedDib(int width, int height, int bits, bool topDown) {
  // A failed allocation goes straight back, so that the caller's ASSERT_TRUE reports it with the
  // case's name before any row is marked.
  UniqueDib dib = CreateDib(width, height, bits);
  if (!dib) return dib;
  const std::size_t stride = DibStride(width, bits);
  for (int i = 0; i < height; ++i)
    DibPixels(dib.get())[i * stride] = static_cast<std::uint8_t>(i + 1);
  // Only the header's sign changes and the bytes stay put, so stored row 0 turns from the bottom
  // of the picture into its top.
  if (topDown) DibHeader(dib.get()).biHeight = -height;
  return dib;
}

TEST(ImageView, SizeStrideAndRowsOfEveryDepthAndOrder) {
  struct Case {
    int width, height, bits;
    bool topDown;
    std::ptrdiff_t stride;  // as the view steps upwards
    std::size_t palette;
  };
  // Strides are row bytes padded to a multiple of 4: 7 pixels of 24 bits take 21 bytes, so 24; 33
  // pixels of 1 bit take 5, so 8. Top-down they are negative, because the row above lies earlier
  // in memory.
  const Case cases[] = {
      {7, 3, 24, false, 24, 0}, {7, 3, 24, true, -24, 0}, {5, 4, 8, false, 8, 256},
      {5, 4, 8, true, -8, 256}, {9, 2, 4, false, 8, 16},  {9, 2, 4, true, -8, 16},
      {33, 3, 1, false, 8, 2},  {33, 3, 1, true, -8, 2},  {1, 1, 24, false, 4, 0},
      {1, 1, 24, true, -4, 0},  {3, 5, 8, true, -4, 256},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                             std::to_string(c.bits) + (c.topDown ? " top-down" : " bottom-up");
    UniqueDib dib = MarkedDib(c.width, c.height, c.bits, c.topDown);
    ASSERT_TRUE(dib) << what;
    const ImageView v = ViewOfDib(dib.get());
    EXPECT_EQ(v.width, c.width) << what;
    EXPECT_EQ(v.height, c.height) << what;
    EXPECT_EQ(v.bits, c.bits) << what;
    EXPECT_EQ(v.stride, c.stride) << what;
    EXPECT_EQ(v.palette.size(), c.palette) << what;
    if (c.palette) {
      // The same address, not just equal colours: the view points into the block, so the block
      // must outlive it.
      EXPECT_EQ(v.palette.data(), DibColorTable(dib.get())) << what;
    }
    for (int y = 0; y < c.height; ++y) {
      // Row 0 is the bottom row: stored first bottom-up, stored last top-down.
      const int stored = c.topDown ? c.height - 1 - y : y;
      // In the 5x4 top-down case view row 0 is stored row 3, whose mark is 4.
      EXPECT_EQ(v.Row(y)[0], stored + 1) << what << " row " << y;
      EXPECT_EQ(v.Row(y), DibPixels(dib.get()) + stored * DibStride(c.width, c.bits)) << what;
    }
  }
}

TEST(ImageView, NullIsAnEmptyView) {
  const ImageView v = ViewOfDib(nullptr);
  EXPECT_FALSE(v);
  EXPECT_EQ(v.bits, 0);
  EXPECT_TRUE(v.palette.empty());
}

TEST(SheetChecks, DepthTakesEightAndTwentyFourBitsAlone) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  struct Case {
    int bits;
    bool ok;
  };
  const Case cases[] = {{8, true},   {24, true},  {1, false}, {4, false},
                        {16, false}, {32, false}, {0, false}};
  for (const Case& c : cases) {
    const Result r = CheckSheetDepth(c.bits);
    EXPECT_EQ(r.ok(), c.ok) << c.bits;
    if (c.ok) continue;
    EXPECT_EQ(r.status, Status::kBadInput) << c.bits;
    EXPECT_EQ(r.step, "depth");
    EXPECT_EQ(r.reason, "the sheet is " + std::to_string(c.bits) + " bits, not 8 or 24");
    EXPECT_TRUE(r.notices.empty());
  }
  // The block's and the view's depth are the header's.
  UniqueDib four = CreateDib(3, 3, 4);
  UniqueDib eight = CreateDib(3, 3, 8);
  EXPECT_FALSE(CheckSheetDepth(four.get()).ok());
  EXPECT_TRUE(CheckSheetDepth(ViewOfDib(eight.get())).ok());
  // The cast makes this a block pointer; a missing block counts as a refusal, so the caller needs
  // no null test of its own.
  EXPECT_FALSE(CheckSheetDepth(static_cast<const std::uint8_t*>(nullptr)).ok());
}

TEST(SheetChecks, PixelCeilingAtAndPastEachLimit) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  // Held in 64 bits so that one past a limit can be formed without overflow.
  const std::int64_t side = kMaxDibDimension;
  const std::int64_t most = kMaxDibPixels;
  struct Case {
    std::int64_t width, height;
    bool ok;
  };
  // The 16384 rows pin the pixel limit by number: 268435456 pixels pass and 268451840 do not. The
  // last row multiplies to 2 to the 80th, which no 64-bit product can hold, so the sides have to
  // be judged without relying on it. Zero and negative sizes pass here, so a caller must refuse
  // them elsewhere.
  const Case cases[] = {
      {1, 1, true},
      {side, 1, true},
      {side + 1, 1, false},
      {1, side + 1, false},
      {side, most / side, true},       // exactly the most pixels
      {side, most / side + 1, false},  // one row past them
      {most / 512, 512, false},        // within the pixels, past the side
      {16384, 16384, true},
      {16384, 16385, false},
      {0, side + 1, true},  // no size at all is not this rule
      {-5, 3, true},
      {std::int64_t{1} << 40, std::int64_t{1} << 40, false},
  };
  for (const Case& c : cases) {
    const Result r = CheckPixelCeiling(c.width, c.height);
    EXPECT_EQ(r.ok(), c.ok) << c.width << " x " << c.height;
    if (c.ok) continue;
    EXPECT_EQ(r.status, Status::kBadInput);
    EXPECT_EQ(r.step, "size");
    EXPECT_EQ(r.reason, "image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                            " pixels is larger than the largest sheet");
  }
}

}  // namespace
}  // namespace fenrik
