/*
 * Tests the generator of artificial drawings and uses its sheets to check line thinning and
 * stray-pixel cleaning against plain reference versions. A sheet is generated from size, depth and
 * seed, classified into the indices 11 to 13, then thinned and cleaned in place. Fixed seeds make
 * each run work on the same pictures.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/thin.h"
#include "tests/support/lineart_reference.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

using testing::PixelsOf;

constexpr Thresholds kDefaults{200, 200, 200};
constexpr LineColors kColors{MakeColorRef(0, 0, 1), MakeColorRef(255, 0, 0),
                             MakeColorRef(255, 255, 255)};

TEST(SheetSynth, SameSeedSameSheetAndEveryClassPresent) {
  for (int bits : {24, 8}) {
    const SheetOptions o{500, 360, bits, 42};
    UniqueDib a = SynthesizeSheet(o), b = SynthesizeSheet(o);
    SheetOptions other = o;
    other.seed = 43;
    UniqueDib c = SynthesizeSheet(other);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(DibHeader(a.get()).biBitCount, bits);
    EXPECT_EQ(DibHeader(a.get()).biWidth, 500);
    ASSERT_EQ(DibBlockSize(a.get()), DibBlockSize(b.get()));
    EXPECT_EQ(std::memcmp(a.get(), b.get(), DibBlockSize(a.get())), 0);
    EXPECT_NE(PixelsOf(a.get()), PixelsOf(c.get()));

    UniqueDib classes = ClassifySheet(ViewOfDib(a.get()), kDefaults, kColors, 0);
    int count[3] = {};
    // Classes are 11 for paper, 12 for main line and 13 for boundary line, so subtracting 11 gives
    // the counter. For 180,000 pixels the limits below are 108,000, 1,800 and 300.
    for (std::uint8_t v : PixelsOf(classes.get())) ++count[v - 11];
    // Mostly paper, with plenty of both pencils.
    EXPECT_GT(count[0], 500 * 360 * 6 / 10) << bits;
    EXPECT_GT(count[1], 500 * 360 / 100) << bits;
    EXPECT_GT(count[2], 500 * 360 / 600) << bits;
  }
  // A depth of 16 and a width of 0 are both refused with a null sheet.
  EXPECT_FALSE(SynthesizeSheet({10, 10, 16, 1}));
  EXPECT_FALSE(SynthesizeSheet({0, 10, 24, 1}));
}

// The whole line-art chain of the job on real-looking sheets, fast against plain.
TEST(SheetSynth, ChainMatchesReference) {
  for (std::uint64_t seed : {1, 2, 3}) {
    for (int bits : {24, 8}) {
      UniqueDib sheet = SynthesizeSheet({300 + 17 * int(seed), 420, bits, seed});
      // A solid disc takes many thinning passes, far more than pencil strokes do.
      PaintSolidDisc(sheet.get(), 150, 200, 30);
      const int rotate = seed % 2;
      // Both images start from the same classification, so a difference can only arise in thinning
      // or cleaning.
      UniqueDib fast = ClassifySheet(ViewOfDib(sheet.get()), kDefaults, kColors, rotate);
      UniqueDib ref = ClassifySheet(ViewOfDib(sheet.get()), kDefaults, kColors, rotate);
      ThinLine(fast.get(), 13, 11);
      ThinLine(fast.get(), 12, 11);
      CleanStrayPixels(fast.get(), 13, 11, 12);
      testing::ReferenceThinLine(ref.get(), 13, 11);
      testing::ReferenceThinLine(ref.get(), 12, 11);
      testing::ReferenceCleanStrayPixels(ref.get(), 13, 11, 12);
      ASSERT_EQ(PixelsOf(fast.get()), PixelsOf(ref.get())) << "seed " << seed << " bits " << bits;
    }
  }
}

}  // namespace
}  // namespace fenrik
