/*
 * Checks the grey mask made from the dark pixels of a sheet: its tones, the sweeping of lone
 * specks, its quarter turn, indexed sheets and its fit over the classified image. The fixture
 * tests build small sheets in memory, write the masks to a temporary folder and read them back,
 * mainly through Pillow, so making and saving are tested together. The large tests leave files out
 * and compare the mask's bytes with a plain model worked out here. Expected rows are written in
 * stored order, bottom row first.
 */
#include "lineart/line_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

#include "output/save_image.h"
#include "tests/support/dib_fixtures.h"
#include "tests/support/readers.h"

namespace fenrik {
namespace {

using testing::RunPython;
using testing::TempDir;

// Darkness is a strict comparison, so with these limits a pixel is ground only if one of its
// channels is 255; 254 in all three still counts as dark.
constexpr Thresholds kAll{255, 255, 255};

// Members stand in the byte order of a 24-bit DIB pixel, so a braced list reads blue, green, red:
// {10, 20, 30} has red 30.
struct Bgr {
  std::uint8_t b, g, r;
};

// A 24-bit sheet from pixels given stored row by stored row.
UniqueDib Sheet24(int width, int height, const std::vector<Bgr>& pixels) {
  UniqueDib sheet(CreateDib(width, height, 24));
  // Stored rows are padded to a multiple of four bytes: six pixels fill 18 bytes but the stride is
  // 20. Row offsets must therefore come from the stride, not from 3 * width.
  const std::size_t stride = DibStride(width, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The vector is packed without padding, so its index uses the width while the sheet's
      // address uses the stride.
      const Bgr& p = pixels[y * width + x];
      std::uint8_t* at = DibPixels(sheet.get()) + y * stride + 3 * x;
      at[0] = p.b, at[1] = p.g, at[2] = p.r;
    }
  return sheet;
}

// A w × h sheet of white with the given pixels (column, stored row) in one dark colour.
UniqueDib WhiteSheetWith(int width, int height, std::vector<std::pair<int, int>> dark, Bgr colour) {
  std::vector<Bgr> pixels(width * height, Bgr{255, 255, 255});
  for (auto [x, y] : dark) pixels[y * width + x] = colour;
  return Sheet24(width, height, pixels);
}

// Pillow's reading of the mask: its size, whether its palette is the grey ramp, and the pixels
// as stored rows from row 0 (the bottom) up, so they read like the sheet's coordinates.
const char kDecodeMask[] = R"(
from PIL import Image
def check(path):
    im = Image.open(path)
    w, h = im.size
    ramp = im.mode == 'L' or im.getpalette() == [v for i in range(256) for v in (i, i, i)]
    print(im.format, im.mode, w, h, 'ramp' if ramp else 'not a ramp')
    px = list(im.getdata())
    for y in range(h - 1, -1, -1):
        print(' '.join(str(v) for v in px[y * w:(y + 1) * w]))
)";

// Gives one string: a line with format, mode, width, height and the palette verdict, then one line
// per stored row. The expected strings below spell out this whole text, final newline included.
std::string DecodeMask(const std::string& path) {
  return testing::RunPythonOnEach(kDecodeMask, {path})[0];
}

// The same for a whole table's masks at once.
std::vector<std::string> DecodeMasks(const std::vector<std::string>& paths) {
  return testing::RunPythonOnEach(kDecodeMask, paths);
}

// The mask of the sheet, written where the tests decode it.
void WriteMask(const std::uint8_t* sheet, const std::string& path, bool rotate, Thresholds t,
               bool blackGround) {
  // A separate void function because the fatal ASSERT macros return without a value, which the
  // helpers that hand back a string could not do.
  UniqueDib mask = MakeLineMask(ViewOfDib(sheet), rotate, t, blackGround);
  ASSERT_TRUE(mask);
  const Result saved = SaveImage(mask.get(), path);
  ASSERT_TRUE(saved.ok()) << saved.reason;
}

// Binary mode keeps the bytes as they are on disk, which a byte-for-byte comparison of two image
// files needs.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LineMaskTest : public ::testing::Test {
 protected:
  std::string Mask(const std::uint8_t* sheet, int rotate, Thresholds t, int blackGround,
                   const std::string& name = "mask.orl") {
    // The extension in the name picks the file format: the default one yields PNG, as the expected
    // strings show, and a BMP name yields BMP.
    const std::string path = dir_ / name;
    WriteMask(sheet, path, rotate, t, blackGround);
    return DecodeMask(path);
  }
  // The mask written under a name of its own, to be decoded with the rest of its table.
  std::string Written(const std::uint8_t* sheet, Thresholds t, int blackGround) {
    // The running number keeps a table's masks apart, since they are decoded only after the last
    // one is written; a shared name would leave just the final mask.
    const std::string path = dir_ / ("mask" + std::to_string(written_++) + ".orl");
    WriteMask(sheet, path, false, t, blackGround);
    return path;
  }
  int written_ = 0;
  TempDir dir_;
};

// Each product and sum rounded to double in the order given; volatile keeps the compiler from
// fusing or reordering the steps.
int ReferenceGrey(int b, int g, int r) {
  volatile double red = r * 0.3;
  volatile double blue = b * 0.11;
  volatile double first = red + blue;
  volatile double green = g * 0.59;
  volatile double sum = first + green;
  // The cast cuts the fraction off, so a sum just under a whole number loses a level: grey 57 adds
  // 17.1, 6.27 and 33.63, ends slightly below 57 in double and gives 56.
  return static_cast<int>(sum);
}

TEST(MaskGreyLevel, RoundsEveryStepInDoubleForEveryDarkColour) {
  int mismatches = 0;
  // Channels stop at 254 because a channel of 255 is below no threshold, so such a pixel is ground
  // and its grey level is not used. The first four mismatches are described, yet all are counted.
  for (int b = 0; b < 255; ++b)
    for (int g = 0; g < 255; ++g)
      for (int r = 0; r < 255; ++r)
        if (MaskGreyLevel(b, g, r) != ReferenceGrey(b, g, r) && ++mismatches < 5)
          ADD_FAILURE() << "blue " << b << " green " << g << " red " << r;
  EXPECT_EQ(mismatches, 0);
}

// Every colour once, on a sheet whose width leaves partial blocks and row padding: each case's
// mask equals the one made pixel by pixel from the double formula and the speck rule.
struct EveryColourCase {
  bool rotate, blackGround;
  Thresholds thresholds;
};

TEST(MakeLineMask, EveryColourGetsTheDoubleFormulasTone) {
  // The product is 16,781,306, which is 4,090 more than 2^24, so the masked counter below passes
  // through each colour and then repeats the first few. A 24-bit row holds 12,297 bytes in a
  // stride of 12,300.
  constexpr int kW = 4099, kH = 4094;  // 4099 × 4094 ≥ 2^24
  UniqueDib sheet(CreateDib(kW, kH, 24));
  const std::size_t stride = DibStride(kW, 24);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t c = static_cast<std::uint32_t>(y * kW + x) & 0xFFFFFF;
      std::uint8_t* p = DibPixels(sheet.get()) + y * stride + 3 * x;
      p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = c >> 16;
    }
  // The cases pair both turns with both grounds, and two of them use unequal thresholds so that
  // mixed-up channels would show.
  for (const EveryColourCase& c :
       {EveryColourCase{false, false, kAll}, EveryColourCase{true, true, kAll},
        EveryColourCase{false, true, Thresholds{128, 200, 17}},
        EveryColourCase{true, false, Thresholds{201, 64, 255}}}) {
    // A dark pixel cannot share the ground's value: its level is at most 254, so it is never 255
    // on white, and 255 - v is at least 1 on black. That is why comparing with the ground is
    // enough to tell marks below.
    const std::uint8_t ground = c.blackGround ? 0 : 255;
    std::vector<std::uint8_t> tone(std::size_t{kW} * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint8_t* p = DibPixels(sheet.get()) + y * stride + 3 * x;
        const bool dark =
            p[0] < c.thresholds.blue && p[1] < c.thresholds.green && p[2] < c.thresholds.red;
        const int v = ReferenceGrey(p[0], p[1], p[2]);
        tone[std::size_t{kW} * y + x] = static_cast<std::uint8_t>(!dark           ? ground
                                                                  : c.blackGround ? 255 - v
                                                                                  : v);
      }
    // The sweep is modelled on a copy while neighbours are read from the untouched tones, so
    // removing one pixel cannot affect the verdict on the next. The loops leave out the outer rows
    // and columns, which keep their tones.
    std::vector<std::uint8_t> want = tone;
    for (int y = 1; y + 1 < kH; ++y)
      for (int x = 1; x + 1 < kW; ++x) {
        // Starts true for any mark and falls to false at the first of the eight neighbours that is
        // not ground; the centre is skipped because it is a mark itself.
        bool lone = tone[std::size_t{kW} * y + x] != ground;
        for (int dy = -1; lone && dy <= 1; ++dy)
          for (int dx = -1; lone && dx <= 1; ++dx)
            lone = (dx == 0 && dy == 0) || tone[std::size_t{kW} * (y + dy) + x + dx] == ground;
        if (lone) want[std::size_t{kW} * y + x] = ground;
      }

    UniqueDib mask = MakeLineMask(ViewOfDib(sheet.get()), c.rotate, c.thresholds, c.blackGround);
    ASSERT_TRUE(mask);
    const BitmapInfoHeader& m = DibHeader(mask.get());
    // A quarter turn swaps the sides, so the stride must be taken from the mask's own width: 4094
    // columns when turned, 4099 when upright.
    ASSERT_EQ(m.biWidth, c.rotate ? kH : kW);
    ASSERT_EQ(m.biHeight, c.rotate ? kW : kH);
    const std::size_t maskStride = DibStride(m.biWidth, 8);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Turned, the sheet's column x becomes stored row x and its row y becomes column kH - 1 -
        // y, so the sheet's pixel (0, 0) is looked up in row 0, column 4093.
        const std::uint8_t got = c.rotate ? DibPixels(mask.get())[x * maskStride + (kH - 1 - y)]
                                          : DibPixels(mask.get())[y * maskStride + x];
        if (got != want[std::size_t{kW} * y + x] && ++wrong <= 5)
          ADD_FAILURE() << "rotate " << c.rotate << " black " << c.blackGround << " at (" << x
                        << ", " << y << "): " << int{got} << " for "
                        << int{want[std::size_t{kW} * y + x]};
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(LineMaskTest, GreyLevelsOnWhiteAndOnBlackGround) {
  // One row has no interior, so no speck is swept away.
  UniqueDib sheet = Sheet24(
      6, 1,
      {{57, 57, 57}, {100, 100, 100}, {10, 20, 30}, {30, 20, 10}, {0, 100, 0}, {254, 254, 254}});
  // Blue 10, green 20, red 30 gives 9 + 1.1 + 11.8 = 21.9, cut to 21; with blue and red exchanged
  // it is 3 + 3.3 + 11.8 = 18.1, cut to 18. The two pixels would catch swapped channels.
  EXPECT_EQ(Mask(sheet.get(), 0, kAll, 0), "PNG P 6 1 ramp\n56 100 21 18 59 254\n");
  // Each tone is 255 minus the one on white, taken after the cut: 56 becomes 199 and 21 becomes
  // 234.
  EXPECT_EQ(Mask(sheet.get(), 0, kAll, 1), "PNG P 6 1 ramp\n199 155 234 237 196 1\n");
}

// The cases put each channel in turn at its limit: 100 against 100 is ground, 100 against 101 is
// dark. A threshold of 0 lets nothing be dark, not even black, since no byte is below it.
TEST_F(LineMaskTest, OnlyPixelsBelowAllThreeThresholdsAreDark) {
  const struct {
    Bgr pixel;
    Thresholds t;
    int white, black;
  } cases[] = {
      {{255, 0, 0}, kAll, 255, 0},
      {{0, 255, 0}, kAll, 255, 0},
      {{0, 0, 255}, kAll, 255, 0},
      {{100, 100, 100}, {100, 101, 101}, 255, 0},
      {{100, 100, 100}, {101, 100, 101}, 255, 0},
      {{100, 100, 100}, {101, 101, 100}, 255, 0},
      {{100, 100, 100}, {101, 101, 101}, 100, 155},
      {{0, 0, 0}, {0, 255, 255}, 255, 0},
      {{0, 0, 0}, {255, 255, 0}, 255, 0},
      {{0, 0, 0}, kAll, 0, 255},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    // A sheet of one pixel is all edge, so the speck rule cannot remove the tone under test.
    UniqueDib sheet = Sheet24(1, 1, {c.pixel});
    // White is written before black for each case, so case i is found at decoded[2 * i] and
    // decoded[2 * i + 1].
    paths.push_back(Written(sheet.get(), c.t, 0));
    paths.push_back(Written(sheet.get(), c.t, 1));
  }
  const std::vector<std::string> decoded = DecodeMasks(paths);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::ostringstream where;
    where << "pixel " << int{c.pixel.b} << "," << int{c.pixel.g} << "," << int{c.pixel.r}
          << " thresholds " << int{c.t.blue} << "," << int{c.t.green} << "," << int{c.t.red};
    EXPECT_EQ(decoded[2 * i], "PNG P 1 1 ramp\n" + std::to_string(c.white) + "\n") << where.str();
    EXPECT_EQ(decoded[2 * i + 1], "PNG P 1 1 ramp\n" + std::to_string(c.black) + "\n")
        << where.str();
  }
}

TEST_F(LineMaskTest, LoneSpecksInsideGoAndTouchingOrEdgePixelsStay) {
  const std::string white = "255 255 255 255 255\n";
  const std::string black = "0 0 0 0 0\n";
  // The marks are green 100, which reads 59 on white and 255 - 59 = 196 on black. A diagonal
  // neighbour is enough to save a pixel, and so is a place in an outer row or column.
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> dark;
    int blackGround;
    std::string rows;  // stored rows 0 to 4
  } cases[] = {
      {"lone", {{2, 2}}, 0, white + white + white + white + white},
      {"lone on black", {{2, 2}}, 1, black + black + black + black + black},
      {"pair", {{2, 2}, {3, 2}}, 0, white + white + "255 255 59 59 255\n" + white + white},
      {"diagonal",
       {{1, 1}, {2, 2}},
       0,
       white + "255 59 255 255 255\n" + "255 255 59 255 255\n" + white + white},
      {"edge row", {{2, 0}}, 0, "255 255 59 255 255\n" + white + white + white + white},
      {"edge column", {{4, 3}}, 1, black + black + black + "0 0 0 0 196\n" + black},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases)
    paths.push_back(
        Written(WhiteSheetWith(5, 5, c.dark, Bgr{0, 100, 0}).get(), kAll, c.blackGround));
  const std::vector<std::string> decoded = DecodeMasks(paths);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(decoded[i], "PNG P 5 5 ramp\n" + cases[i].rows) << cases[i].name;
}

// Wide masks, where long runs of ground are stepped over: a speck or pair anywhere along a row.
// Widths of 8k + 2 end a step right on the last column, which is never changed.
TEST(RemoveMaskSpecks, FindsEveryPlaceAlongAWideRow) {
  for (int width : {10, 11, 18, 41})
    for (int blackGround : {0, 1}) {
      const std::uint8_t g = blackGround ? 0 : 255;
      for (int x = 0; x < width; ++x)
        for (int run : {1, 2}) {
          // Four rows put row 2 inside the mask with a ground row on either side, so only the
          // column and the run length decide the outcome.
          UniqueDib mask(CreateDib(width, 4, 8));
          const std::size_t stride = DibStride(width, 8);
          std::memset(DibPixels(mask.get()), g, stride * 4);
          std::uint8_t* row = DibPixels(mask.get()) + 2 * stride;
          // The run is clipped at the last column: a run of 2 starting there is a single pixel,
          // which the alone flag below allows for.
          for (int i = x; i < std::min(width, x + run); ++i) row[i] = 90;
          RemoveMaskSpecks(mask.get(), blackGround);
          const bool alone = run == 1 || x == width - 1;
          // Only the first pixel of the run is checked. With width 10, x = 4 and run 1 it goes;
          // with run 2 its neighbour holds it, and at x = 0 or x = 9 the edge does.
          const bool stays = !alone || x == 0 || x == width - 1;
          EXPECT_EQ(row[x], stays ? 90 : g)
              << "width " << width << " x " << x << " run " << run << " ground " << int{g};
        }
    }
}

// Scattered tones of every density: the sweep in place equals the rule read off the unchanged
// mask (a pixel that is not ground with only ground around it goes, edges stay), in widths
// around the 64 columns whose flags are taken at once.
TEST(RemoveMaskSpecks, EqualsTheRuleOnScatteredTones) {
  // A fixed seed gives the same pictures on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int width : {3, 17, 18, 33, 63, 64, 65, 67, 130})
    for (int percent : {2, 10, 30})
      for (int blackGround : {0, 1}) {
        const std::uint8_t g = blackGround ? 0 : 255;
        constexpr int kH = 9;
        UniqueDib mask(CreateDib(width, kH, 8));
        const std::size_t stride = DibStride(width, 8);
        std::uint8_t* px = DibPixels(mask.get());
        // Scattered tones run from 1 to 254, so they differ from both grounds and each one counts
        // as a mark.
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < width; ++x)
            px[y * stride + x] = static_cast<int>(rng() % 100) < percent
                                     ? static_cast<std::uint8_t>(1 + rng() % 254)
                                     : g;
        std::vector<std::uint8_t> before(px, px + stride * kH), want = before;
        for (int y = 1; y + 1 < kH; ++y)
          for (int x = 1; x + 1 < width; ++x) {
            bool lone = before[y * stride + x] != g;
            // One counter walks the 3 × 3 square: d / 3 - 1 is the row step and d % 3 - 1 the
            // column step. So d = 5 is the right-hand neighbour and d = 4 the pixel itself.
            for (int d = 0; d < 9; ++d)
              if (d != 4 && before[(y + d / 3 - 1) * stride + x + d % 3 - 1] != g) lone = false;
            if (lone) want[y * stride + x] = g;
          }
        RemoveMaskSpecks(mask.get(), blackGround);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < width; ++x)
            EXPECT_EQ(px[y * stride + x], want[y * stride + x])
                << "width " << width << " density " << percent << " ground " << int{g} << " at ("
                << x << ", " << y << ")";
      }
}

TEST_F(LineMaskTest, TurnsLikeTheClassification) {
  // Stored row 0: greys 10, 20, 30; stored row 1: 40, 50, 60 (a grey pixel keeps its level).
  auto grey = [](std::uint8_t v) { return Bgr{v, v, v}; };
  UniqueDib sheet = Sheet24(3, 2, {grey(10), grey(20), grey(30), grey(40), grey(50), grey(60)});
  // The left column, read from the upper stored row down, becomes stored row 0: 40 then 10. The 3
  // × 2 sheet thus gives a mask 2 wide and 3 high.
  EXPECT_EQ(Mask(sheet.get(), 1, kAll, 0), "PNG P 2 3 ramp\n40 10\n50 20\n60 30\n");
}

TEST_F(LineMaskTest, TurnedMaskIsTheUprightMaskTurnedAnticlockwise) {
  // Sizes that leave partial row bands, and a sheet with lines, specks and ground.
  for (auto [w, h] : {std::pair{37, 21}, std::pair{5, 33}, std::pair{16, 16}}) {
    std::vector<Bgr> pixels;
    // Three dark pixels in every seven, counted on across row ends; no width here is a multiple of
    // 7, so the runs shift from row to row. The channels stay at 249 or below, which keeps them
    // dark under the thresholds used.
    for (int i = 0; i < w * h; ++i)
      pixels.push_back(i % 7 < 3 ? Bgr{static_cast<std::uint8_t>(i % 200), 40,
                                       static_cast<std::uint8_t>(i * 13 % 250)}
                                 : Bgr{255, 255, 255});
    UniqueDib sheet = Sheet24(w, h, pixels);
    WriteMask(sheet.get(), dir_ / "upright.png", 0, kAll, 0);
    WriteMask(sheet.get(), dir_ / "turned.png", 1, kAll, 0);
    std::ostringstream expected;
    expected << "(" << w << ", " << h << ") True\n";
    // NumPy gives a shape as rows then columns, so a turned w × h sheet prints (w, h), and rot90
    // turns anticlockwise by default.
    EXPECT_EQ(RunPython("import sys\nimport numpy as np\nfrom PIL import Image\n"
                        "a, b = (np.array(Image.open(p)) for p in sys.argv[1:])\n"
                        "print(b.shape, np.array_equal(np.rot90(a), b))",
                        {dir_ / "upright.png", dir_ / "turned.png"}),
              expected.str())
        << w << " x " << h;
  }
}

// The mask must lie on the classified image: a pixel keeps a tone exactly where the
// classification finds main line. Dark marks come in 2 × 2 blocks so that no speck is swept.
TEST_F(LineMaskTest, LinesUpWithTheClassificationBothWays) {
  constexpr int kW = 23, kH = 14;
  const Thresholds t{120, 130, 140};
  std::vector<Bgr> pixels(kW * kH, Bgr{250, 250, 250});
  for (int y = 0; y + 1 < kH; y += 3)
    for (int x = (y * 5) % 4; x + 1 < kW; x += 4) {
      // Two kinds of mark: the first is below every threshold, as x is at most 21 and x * 5 at
      // most 105; the second has red 200, above them all, so it must show in the mask as ground.
      const Bgr c = (x + y) % 3 ? Bgr{static_cast<std::uint8_t>(x * 5), 40, 30} : Bgr{30, 40, 200};
      for (int d = 0; d < 4; ++d) pixels[(y + d / 2) * kW + x + d % 2] = c;
    }
  UniqueDib sheet = Sheet24(kW, kH, pixels);
  for (int rotate : {0, 1}) {
    // Only the class indices are compared, so the line colours may all be the same.
    UniqueDib classified = ClassifySheet(ViewOfDib(sheet.get()), t, LineColors{0, 0, 0}, rotate);
    const std::string path = dir_ / "mask.png";
    WriteMask(sheet.get(), path, rotate, t, 0);
    std::string expected;
    const BitmapInfoHeader& h = DibHeader(classified.get());
    for (int y = 0; y < h.biHeight; ++y) {
      const std::uint8_t* row = DibPixels(classified.get()) + y * DibStride(h.biWidth, 8);
      for (int x = 0; x < h.biWidth; ++x) expected += row[x] == kMainLineIndex ? 'L' : '.';
      expected += '\n';
    }
    const std::string seen = RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nw, h = im.size\n"
        "px = list(im.getdata())\nfor y in range(h - 1, -1, -1):\n"
        "    print(''.join('.' if v == 255 else 'L' for v in px[y * w:(y + 1) * w]))",
        {path});
    EXPECT_EQ(seen, expected) << "rotate " << rotate;
    // Without a single main line pixel the comparison above could pass on two blank pictures.
    EXPECT_NE(expected.find('L'), std::string::npos);
  }
}

TEST_F(LineMaskTest, AnIndexedSheetReadsItsColourTable) {
  // Entries: 0 grey 57, 1 white, 2 green 100 alone, 3 blue 255 (never dark).
  const Bgr table[] = {{57, 57, 57}, {255, 255, 255}, {0, 100, 0}, {255, 0, 0}};
  const std::uint8_t indices[] = {0, 1, 2, 3, 2, 2, 0, 1, 3, 0, 0, 0};  // 4 × 3, stored order
  UniqueDib indexed(CreateDib(4, 3, 8));
  // The entries no pixel uses are a dark grey, so reading a wrong entry would leave a visible tone
  // instead of passing as white.
  for (int i = 0; i < 256; ++i) DibColorTable(indexed.get())[i] = RgbQuad{9, 9, 9, 0};
  for (int k = 0; k < 4; ++k)
    DibColorTable(indexed.get())[k] = RgbQuad{table[k].b, table[k].g, table[k].r, 0};
  std::vector<Bgr> direct;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // Four 8-bit pixels fill a row exactly, so here the stride equals the width.
      DibPixels(indexed.get())[y * 4 + x] = indices[y * 4 + x];
      direct.push_back(table[indices[y * 4 + x]]);
    }
  UniqueDib rgb = Sheet24(4, 3, direct);
  for (int rotate : {0, 1}) {
    WriteMask(indexed.get(), dir_ / "indexed.png", rotate, kAll, 0);
    WriteMask(rgb.get(), dir_ / "rgb.png", rotate, kAll, 0);
    EXPECT_EQ(Slurp(dir_ / "indexed.png"), Slurp(dir_ / "rgb.png")) << rotate;
  }
  // The loop's last pass overwrote the file, so this is the turned mask: stored row 0 is the
  // sheet's left column from the top, indices 3, 2, 0, giving 255, 59, 56.
  EXPECT_EQ(DecodeMask(dir_ / "indexed.png"),
            "PNG P 3 4 ramp\n255 59 56\n56 59 255\n56 56 59\n56 255 255\n");

  // A short table: an index past it reads as black, which is dark.
  UniqueDib shortTable = testing::MakeDib(3, 1, 8, 2);
  DibColorTable(shortTable.get())[0] = RgbQuad{255, 255, 255, 0};
  DibColorTable(shortTable.get())[1] = RgbQuad{100, 100, 100, 0};
  // Three pixels and one byte of row padding; 200 is the index beyond the two entries.
  const std::uint8_t row[4] = {0, 1, 200, 0};
  std::memcpy(DibPixels(shortTable.get()), row, sizeof row);
  EXPECT_EQ(Mask(shortTable.get(), 0, kAll, 0, "short.png"), "PNG P 3 1 ramp\n255 100 0\n");
}

TEST(MakeLineMask, ASheetOfAnotherDepthGivesNoMask) {
  for (int bits : {1, 4}) {
    UniqueDib sheet(CreateDib(3, 3, bits));
    EXPECT_FALSE(MakeLineMask(ViewOfDib(sheet.get()), false, kAll, false)) << bits;
  }
}

TEST_F(LineMaskTest, BmpMaskCarriesTheSameGreys) {
  UniqueDib sheet = Sheet24(2, 1, {{10, 20, 30}, {254, 254, 254}});
  // Pillow opens a BMP whose palette is the grey ramp as mode L, where the PNG masks come back as
  // P; the decoder's ramp test accepts both.
  EXPECT_EQ(Mask(sheet.get(), 0, kAll, 0, "mask.BMP"), "BMP L 2 1 ramp\n21 254\n");
}

}  // namespace
}  // namespace fenrik
