/*
 * Checks how stored samples of any supported layout become rows, colour tables and blocks of a
 * DIB. The small builders describe a layout, With adjusts a copy of it, and one table drives
 * CheckStoredPixels and then ConvertRow, in that order, since a row may be converted only from a
 * layout that passed. The later tests look at the block NewSheetDib makes for a layout and at the
 * wording used to turn a layout down.
 */
#include "imaging/detail/pixel_rules.h"
#include "tests/support/scoped_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The rules that turn stored samples into the job's DIB, one row of the table a rule and its
// edges. Expected values are worked out by hand from the formulas:
//   16 → 8 bits: floor((v × 255 + 32767) / 65535);  over white: round((c × a + 255 × (255 − a)) /
//   255).
namespace fenrik {
namespace {

// The alpha argument is the position of the alpha sample within a pixel, counted from 0; -1 means
// there is none.
StoredPixels Grey(int bits, int samples = 1, int alpha = -1) {
  StoredPixels s;
  s.model = ColorModel::kGrey;
  s.bits = bits;
  s.samples = samples;
  s.alpha = alpha;
  return s;
}

StoredPixels Rgb(int bits, int samples = 3, int alpha = -1) {
  StoredPixels s = Grey(bits, samples, alpha);
  s.model = ColorModel::kRgb;
  return s;
}

StoredPixels Palette(int bits, std::size_t entries) {
  StoredPixels s = Grey(bits);
  s.model = ColorModel::kPalette;
  // The entries keep their default values, which is enough where only the number of entries
  // decides; a test that looks at colours fills them in.
  s.palette.resize(entries);
  return s;
}

template <typename F>
StoredPixels With(StoredPixels s, F change) {
  // The layout came in by value, so the change stays in this copy and the call can sit inside a
  // table row.
  change(s);
  return s;
}

struct RowCase {
  std::string what;
  StoredPixels stored;
  int width;
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> out;  // the DIB row: 8-bit values, or B, G, R
  bool ok = true;
};

TEST(PixelRules, EachRuleOnOneRow) {
  const auto littleEndian = [](StoredPixels& s) { s.bigEndian = false; };
  const auto minIsWhite = [](StoredPixels& s) { s.minIsWhite = true; };
  const auto premultiplied = [](StoredPixels& s) { s.premultiplied = true; };
  // Rounding turns between 0x0080 and 0x0081: 128 × 255 + 32767 = 65407 gives 0, 129 × 255 + 32767
  // = 65662 gives 1. Over white, grey 200 with alpha 128 is (25600 + 32385) / 255 = 227.4, so 227.
  // Associated alpha is already multiplied in, so only the white is added: 100 + 127 = 227, while
  // 200 + 155 would be 355 and stops at 255. Packed samples are read from the high bits down and
  // spread over 0 to 255, times 85 for 2 bits and times 17 for 4.
  const std::vector<RowCase> cases = {
      {"grey 8 as stored", Grey(8), 3, {0, 77, 255}, {0, 77, 255}},
      {"grey 8 min-is-white", With(Grey(8), minIsWhite), 3, {0, 77, 255}, {255, 178, 0}},
      {"grey 16 rounds, big-endian",
       Grey(16),
       7,
       {0x00, 0x00, 0x00, 0x80, 0x00, 0x81, 0x80, 0x80, 0xFF, 0x7E, 0xFF, 0x7F, 0xFF, 0xFF},
       {0, 0, 1, 128, 254, 255, 255}},
      {"grey 16 in the host's order",
       With(Grey(16), littleEndian),
       3,
       {0x81, 0x00, 0x80, 0x80, 0x7E, 0xFF},
       {1, 128, 254}},
      {"grey 16 min-is-white", With(Grey(16), minIsWhite), 2, {0x00, 0x81, 0xFF, 0x7F}, {254, 0}},
      {"grey 1 bit", Grey(1), 4, {0b10110000}, {255, 0, 255, 255}},
      {"grey 2 bits", Grey(2), 4, {0b00011011}, {0, 85, 170, 255}},
      {"grey 4 bits", Grey(4), 3, {0x0F, 0x70}, {0, 255, 119}},
      {"grey 4 bits min-is-white", With(Grey(4), minIsWhite), 2, {0x0F}, {255, 0}},
      {"grey 4 bits, key 7 is white",
       With(Grey(4),
            [](StoredPixels& s) {
              // The key is a stored value, before scaling: sample 7 would otherwise come out as
              // 119. Grey uses the first of the three numbers.
              s.key = {{7, 0, 0}};
            }),
       3,
       {0x07, 0x10},
       {0, 255, 17}},
      {"grey 8, key 77 is white",
       With(Grey(8),
            [](StoredPixels& s) {
              s.key = {{77, 0, 0}};
            }),
       2,
       {77, 78},
       {255, 78}},
      {"grey 16 key compares stored values",
       With(Grey(16),
            [](StoredPixels& s) {
              // 0x1233, 0x1234 and 0x1235 all reduce to 18, so a key compared after the reduction
              // would whiten all three pixels.
              s.key = {{0x1234, 0, 0}};
            }),
       3,
       {0x12, 0x34, 0x12, 0x35, 0x12, 0x33},
       {255, 18, 18}},
      {"grey and alpha over white",
       Grey(8, 2, 1),
       6,
       {200, 128, 0, 0, 0, 255, 100, 1, 1, 128, 0, 1},
       {227, 255, 0, 254, 128, 254}},
      {"grey and alpha at 16 bits: both reduced first",
       Grey(16, 2, 1),
       2,
       {0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF, 0x00, 0x81},
       {127, 255}},
      {"grey, an unspecified extra sample, then alpha", Grey(8, 3, 2), 1, {200, 7, 128}, {227}},
      {"grey, associated alpha",
       With(Grey(8, 2, 1), premultiplied),
       2,
       {100, 128, 200, 100},
       {227, 255}},
      {"RGB 8 to B, G, R", Rgb(8), 2, {1, 2, 3, 250, 251, 252}, {3, 2, 1, 252, 251, 250}},
      {"RGB 16 in the host's order",
       With(Rgb(16), littleEndian),
       1,
       {0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF},
       {255, 128, 0}},
      {"RGB 16 big-endian", Rgb(16), 1, {0x00, 0x81, 0xFF, 0x7E, 0x12, 0x35}, {18, 254, 1}},
      {"RGBA over white",
       Rgb(8, 4, 3),
       2,
       {10, 200, 255, 128, 1, 2, 3, 0},
       {255, 227, 132, 255, 255, 255}},
      {"RGBA at 16 bits",
       Rgb(16, 4, 3),
       1,
       {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x80},
       {127, 255, 127}},
      {"RGB, associated alpha, kept at 255",
       With(Rgb(8, 4, 3), premultiplied),
       2,
       {100, 50, 0, 128, 200, 0, 0, 100},
       {127, 177, 227, 155, 155, 255}},
      {"RGB with an unspecified extra sample", Rgb(8, 4), 1, {1, 2, 3, 99}, {3, 2, 1}},
      {"RGB key is white",
       With(Rgb(8),
            [](StoredPixels& s) {
              s.key = {{1, 2, 3}};
            }),
       2,
       {1, 2, 3, 1, 2, 4},
       {255, 255, 255, 4, 2, 1}},
      {"RGB 16 key compares stored values",
       With(Rgb(16),
            [](StoredPixels& s) {
              // The second pixel differs from the key in one low byte of blue and still reduces to
              // 1, 2, 3, so it must keep its colour.
              s.key = {{0x0101, 0x0202, 0x0303}};
            }),
       2,
       {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 4},
       {255, 255, 255, 3, 2, 1}},
      {"palette 8 indices", Palette(8, 3), 2, {0, 2}, {0, 2}},
      {"palette 4 bits", Palette(4, 16), 3, {0x2F, 0x10}, {2, 15, 1}},
      {"palette 1 bit", Palette(1, 2), 3, {0b01000000}, {0, 1, 0}},
      {"palette index past the palette", Palette(8, 3), 2, {0, 3}, {0}, false},
      {"packed index past the palette", Palette(2, 3), 2, {0b00110000}, {0}, false},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty string means the layout is accepted. ASSERT, because converting a refused layout
    // would prove nothing.
    ASSERT_EQ(CheckStoredPixels(c.stored), "");
    // Pixels alone, without the DIB's row padding: ConvertRow must not write past the width.
    const std::size_t outBytes =
        static_cast<std::size_t>(c.width) * (DibBitsFor(c.stored.model) / 8);
    // Filled with a value no expected row contains, so a byte that was never written shows up.
    std::vector<std::uint8_t> out(outBytes, 0xAB);
    EXPECT_EQ(ConvertRow(c.stored, c.row.data(), c.width, out.data()), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    } else {
      // Both refused rows start with a valid index 0, so a 0 here in place of 0xAB shows that
      // conversion got as far as the bad index.
      EXPECT_EQ(out[0], c.out[0]);  // the row is left where it stopped; only the refusal counts
    }
  }
}

TEST(PixelRules, ColourTablesAndBlocks) {
  StoredPixels p = Palette(8, 3);
  // Red, green, blue, alpha: half covered, opaque, and fully transparent.
  p.palette = {{10, 200, 255, 128}, {1, 2, 3, 255}, {9, 9, 9, 0}};
  // 5 pixels of 8 bits pad to 8 bytes a row, so two rows make the 16 bytes of biSizeImage.
  UniqueDib dib = NewSheetDib(p, 5, 2, 11811, 3937);
  ASSERT_TRUE(dib);
  const BitmapInfoHeader& h = DibHeader(dib.get());
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biClrUsed, 3u);
  EXPECT_EQ(h.biSizeImage, 16u);
  EXPECT_EQ(h.biXPelsPerMeter, 11811);
  EXPECT_EQ(h.biYPelsPerMeter, 3937);
  // Entry 0 red: (10 × 128 + 255 × 127) / 255 = 132.02, so 132. Entry 2 has alpha 0 and turns
  // white whatever its colour was.
  const RgbQuad* t = DibColorTable(dib.get());
  // Each entry laid over white once, its alpha gone.
  EXPECT_EQ((std::vector<int>{t[0].rgbRed, t[0].rgbGreen, t[0].rgbBlue}),
            (std::vector<int>{132, 227, 255}));
  EXPECT_EQ((std::vector<int>{t[1].rgbRed, t[1].rgbGreen, t[1].rgbBlue}),
            (std::vector<int>{1, 2, 3}));
  EXPECT_EQ((std::vector<int>{t[2].rgbRed, t[2].rgbGreen, t[2].rgbBlue}),
            (std::vector<int>{255, 255, 255}));
  // Row padding is zero; rows counted from the top land bottom-up.
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(std::vector<int>(DibRowFromTop(dib.get(), y) + 5, DibRowFromTop(dib.get(), y) + 8),
              std::vector<int>(3, 0));
  EXPECT_EQ(DibRowFromTop(dib.get(), 1), DibPixels(dib.get()));
  EXPECT_EQ(DibRowFromTop(dib.get(), 0), DibPixels(dib.get()) + 8);

  // A 16-bit grey source still gets an 8-bit sheet. Its table maps i to grey i, so the reduced
  // sample can be stored directly as the index.
  UniqueDib grey = NewSheetDib(Grey(16), 3, 1);
  ASSERT_TRUE(grey);
  EXPECT_EQ(DibHeader(grey.get()).biClrUsed, 256u);
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& e = DibColorTable(grey.get())[i];
    ASSERT_TRUE(e.rgbRed == i && e.rgbGreen == i && e.rgbBlue == i && e.rgbReserved == 0) << i;
  }
  UniqueDib rgb = NewSheetDib(Rgb(8), 3, 1);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(DibHeader(rgb.get()).biBitCount, 24);
  EXPECT_EQ(DibHeader(rgb.get()).biClrUsed, 0u);
  // Header plus one row: 9 bytes of pixels padded to 12, and no colour table at 24 bits.
  EXPECT_EQ(DibBlockSize(rgb.get()), 40u + 12u);

  // Past the pixel ceiling: no block.
  EXPECT_FALSE(NewSheetDib(Grey(8), 1 << 15, 1 << 14));
  // The pixel ceiling lets a zero size through, so the block's maker has to turn it down itself.
  EXPECT_FALSE(NewSheetDib(Grey(8), 0, 5));
}

TEST(PixelRules, LayoutsTheRulesCannotTakeAreNamed) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  // The why text is a fragment to look for, so the rest of the message may change without breaking
  // the test.
  struct Bad {
    StoredPixels stored;
    std::string why;
  };
  // The builder makes one-sample palettes, so the alpha is added by hand.
  StoredPixels paletteAlpha = Palette(8, 4);
  paletteAlpha.samples = 2;
  paletteAlpha.alpha = 1;
  // The RGB case with alpha at position 1 puts it among the three colour samples. The 2-bit case
  // is refused for its second sample, since 2-bit grey alone is accepted above.
  for (const Bad& b : std::vector<Bad>{{Grey(3), "3-bit"},
                                       {Grey(32), "32-bit"},
                                       {Grey(2, 2, 1), "2-bit samples with extra"},
                                       {Rgb(8, 2), "samples per pixel"},
                                       {Rgb(8, 3, 1), "alpha sample out of place"},
                                       {Palette(16, 4), "16-bit palette"},
                                       {Palette(8, 0), "no usable palette"},
                                       {paletteAlpha, "palette with an alpha"}}) {
    const std::string why = CheckStoredPixels(b.stored);
    EXPECT_NE(why.find(b.why), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace fenrik
