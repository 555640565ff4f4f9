#include "lineart/thin_bands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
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

UniqueDib CopyOf(const std::uint8_t* dib) {
  UniqueDib c(AllocateDibBlock(DibBlockSize(dib)));
  std::memcpy(c.get(), dib, DibBlockSize(dib));
  return c;
}

bool Bands(std::uint8_t* image, int line, int ground, int threads) {
  const BitmapInfoHeader& h = DibHeader(image);
  return ThinInBands(DibPixels(image), h.biWidth, h.biHeight, static_cast<std::uint8_t>(line),
                     static_cast<std::uint8_t>(ground), threads);
}

constexpr LineColors kColors{MakeColorRef(0, 0, 1), MakeColorRef(255, 0, 0),
                             MakeColorRef(255, 255, 255)};

// Whole A4 sheets as the job classifies them, each line class thinned on several threads against
// one thread, the boundary line first as the job does.
class ThinInBandsOnSheets : public ::testing::TestWithParam<int> {};

TEST_P(ThinInBandsOnSheets, SameAsOneThread) {
  const int dpi = GetParam();
  UniqueDib sheet = SynthesizeSheet(A4Sheet(dpi, 24, 7));
  ASSERT_TRUE(sheet);
  for (int rotate : {0, 1}) {
    UniqueDib classified = ClassifySheet(ViewOfDib(sheet.get()), {200, 200, 200}, kColors, rotate);
    ASSERT_TRUE(classified);
    constexpr int kThreads[] = {2, 4, 7};
    UniqueDib one = CopyOf(classified.get());
    std::vector<UniqueDib> several;
    for (std::size_t i = 0; i < std::size(kThreads); ++i)
      several.push_back(CopyOf(classified.get()));
    for (int line : {13, 12}) {
      ThinLine(one.get(), line, 11, 1);
      const std::vector<std::uint8_t> expected = PixelsOf(one.get());
      for (std::size_t i = 0; i < std::size(kThreads); ++i) {
        const int threads = kThreads[i];
        UniqueDib& image = several[i];
        ThinLine(image.get(), line, 11, threads);
        ASSERT_EQ(PixelsOf(image.get()), expected) << dpi << " dpi, turned " << rotate << ", line "
                                                   << line << ", " << threads << " threads";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, ThinInBandsOnSheets, ::testing::Values(300, 600));

// Small pictures in many thin bands, so that band edges cross every kind of shape and a band's
// first rows are decided again often: against the plain sweep.
TEST(ThinInBands, ManyNarrowBandsMatchReference) {
  std::mt19937 rng(91);
  for (int round = 0; round < 300; ++round) {
    const int w = 3 + static_cast<int>(rng() % 90), h = 3 + static_cast<int>(rng() % 120);
    UniqueDib image = MakeIndexImage(w, h, 11);
    // Solid discs (many passes), strokes and noise of both classes.
    for (int s = 0; s < 5; ++s) {
      const int cx = rng() % w, cy = rng() % h, r = 1 + rng() % 20;
      const std::uint8_t v = s % 3 == 2 ? 13 : 12;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) At(image.get(), x, y) = v;
    }
    const int noise = round % 3 == 0 ? w * h / 3 : w * h / 40;
    for (int k = 0; k < noise; ++k)
      At(image.get(), rng() % w, rng() % h) = static_cast<std::uint8_t>(11 + rng() % 3);
    UniqueDib ref = CopyOf(image.get());
    const int threads = 1 + static_cast<int>(rng() % 12);
    for (int line : {13, 12}) {
      ASSERT_TRUE(Bands(image.get(), line, 11, threads));
      testing::ReferenceThinLine(ref.get(), line, 11);
      ASSERT_EQ(PixelsOf(image.get()), PixelsOf(ref.get()))
          << "round " << round << " " << w << "x" << h << " line " << line << ", " << threads
          << " threads";
    }
  }
}

// A picture holding the mark value of its own, or asked to use it, is left to the whole-image
// run untouched; ThinLine then still gives the plain sweep's pixels.
TEST(ThinInBands, MarkValueLeftToWholeImageRun) {
  struct Case {
    const char* what;
    int x, y;  // where a 255 goes, or x < 0 for none
    int line, ground;
  };
  const Case cases[] = {
      {"bottom row", 40, 0, 12, 11},           {"top row", 3, 599, 12, 11},
      {"left column", 0, 300, 12, 11},         {"right column", 639, 17, 12, 11},
      {"inside, in a line", 322, 300, 12, 11}, {"inside, on the ground", 100, 598, 12, 11},
      {"ground 255", -1, 0, 12, 255},          {"line 255", -1, 0, 255, 11},
  };
  for (const Case& c : cases) {
    UniqueDib image = MakeIndexImage(640, 600, 11);
    for (int y = 100; y < 500; ++y)
      for (int x = 300; x < 340; ++x) At(image.get(), x, y) = 12;
    for (int x = 50; x < 600; ++x)
      for (int y = 280; y < 320; ++y) At(image.get(), x, y) = 12;
    if (c.x >= 0) At(image.get(), c.x, c.y) = 255;
    const std::vector<std::uint8_t> before = PixelsOf(image.get());
    EXPECT_FALSE(Bands(image.get(), c.line, c.ground, 4)) << c.what;
    EXPECT_EQ(PixelsOf(image.get()), before) << c.what;
    UniqueDib ref = CopyOf(image.get());
    ThinLine(image.get(), c.line, c.ground, 4);
    testing::ReferenceThinLine(ref.get(), c.line, c.ground);
    EXPECT_EQ(PixelsOf(image.get()), PixelsOf(ref.get())) << c.what;
  }
}

}  // namespace
}  // namespace fenrik
