/*
 * Lays synthetic punched drawings on a simulated scanner glass at known shifts and angles, then
 * checks that registration finds the holes and brings the drawing back. Two routes are exercised:
 * RegisterSheet alone, which works on the caller's sheet through a reference, and RenderSheet,
 * which takes the sheet over and returns output, mask, notices and the registration record
 * together. PlaceOnGlass supplies the true placement, so expected shifts are its negatives. The
 * small helpers give each test the same resolution, layout and colours, and a test changes only
 * what it is about.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/texts.h"
#include "imaging/output_type.h"
#include "lineart/render_sheet.h"
#include "registration/register_sheet.h"
#include "tests/registration/punched_sheet.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

using testing::Layout;
using testing::Paper;

// 300 / 25.4 is about 11.81 pixels per mm, so 12.7 mm down the sheet is 150 pixels. Glass() and
// the FindHoles calls must share this scale, or the holes would be looked for at the wrong size
// and spacing.
constexpr double kDpi = 300, kPpm = kDpi / 25.4;

// Target, dpi and failure policy keep their defaults: no target of its own, no dpi given, and a
// sheet without holes is passed on unmoved. Tests that need otherwise change the returned copy.
RegisterParams Acme() {
  RegisterParams p;
  p.enabled = true;
  p.layout = Layout("acme");
  return p;
}

GlassOptions Glass() {
  GlassOptions o;
  o.pixelsPerMm = kPpm;
  return o;
}

// The images are examined in memory through the returned RenderedSheet; the path matters here
// because the notices quote it, and the expected texts below repeat it. An empty RegisterParams
// gives the same chain with registration off, which is how the reference results are made.
RenderParams Chain(RegisterParams reg) {
  RenderParams p;
  p.outputPath = "/nowhere/a001.bmp";
  p.mainLineColor = MakeColorRef(0, 0, 1);
  p.boundaryLineColor = MakeColorRef(255, 0, 0);
  p.backgroundColor = MakeColorRef(255, 255, 255);
  p.registration = std::move(reg);
  return p;
}

// RenderSheet consumes the sheet handed to it and RegisterSheet may change it, so a test that
// needs the same pixels twice passes a copy. The whole block is copied, header included, because
// the stated resolution lies in the header.
UniqueDib Copy(const std::uint8_t* dib) {
  UniqueDib c(AllocateDibBlock(DibBlockSize(dib)));
  std::memcpy(c.get(), dib, DibBlockSize(dib));
  return c;
}

// Takes screen coordinates, y counted from the top, while the rows are stored bottom up: y = 0
// reads the last stored row. Valid only for an 8-bit image with a positive height and for x and y
// inside it; nothing is checked.
std::uint8_t Class(const std::uint8_t* classified, int x, int y) {
  return DibPixels(
      classified)[(DibHeight(classified) - 1 - y) * DibStride(DibWidth(classified), 8) + x];
}

TEST(RegisterChain, DrawingsOfOneCutAgreePixelForPixel) {
  // One drawing laid on the glass at whole-pixel shifts: once registered, every classified pixel
  // that lay on the glass in every placement is the same.
  const UniqueDib paper = Paper(kDpi, 41, testing::kSheetWidthMm, 70);
  struct Shift {
    int dx, dy;
  };
  // No shift exceeds 59 pixels, which is why the loops below leave out a border of 60. With dx =
  // 59 the registered pixel x comes from x + 59 on the glass, so the last one compared, w - 61,
  // reads w - 2, still on the sheet. A larger shift here needs a wider border there.
  const Shift shifts[] = {{0, 0}, {13, -7}, {-40, 22}, {59, -59}, {-3, 45}, {-58, -31}};
  UniqueDib first;
  for (const Shift s : shifts) {
    SCOPED_TRACE(::testing::Message() << s.dx << "," << s.dy);
    UniqueDib glass =
        PlaceOnGlass(paper.get(), Layout("acme"), Glass(), {double(s.dx), double(s.dy), 0});
    RenderedSheet out = RenderSheet(Chain(Acme()), std::move(glass));
    ASSERT_TRUE(out.result.ok());
    EXPECT_TRUE(out.result.notices.empty());
    ASSERT_TRUE(out.registration.moved) << out.registration.failure;
    EXPECT_FALSE(out.registration.resampled);
    // The correction is the placement's opposite: a sheet laid 13 right and 7 up is moved 13 left
    // and 7 down. The comparison is exact, since a fraction of a pixel would call for blending and
    // the classified pixels could then differ.
    EXPECT_EQ(out.registration.shiftX, -s.dx);
    EXPECT_EQ(out.registration.shiftY, -s.dy);
    ASSERT_TRUE(out.output);
    // The unshifted placement comes first and becomes the reference. Its output is moved out, so
    // the iteration must end here instead of falling through to the comparison.
    if (!first) {
      first = std::move(out.output);
      int lines = 0;  // the drawing has lines to agree on
      for (int y = 60; y < DibHeight(first.get()) - 60; ++y)
        for (int x = 60; x < DibWidth(first.get()) - 60; ++x)
          lines += Class(first.get(), x, y) == 12;
      // Guards the comparison itself: blank outputs would agree pixel for pixel too. Pixels of
      // value 12 are the ones counted as lines.
      EXPECT_GT(lines, 2000);
      continue;
    }
    const int w = DibWidth(first.get()), h = DibHeight(first.get());
    int differ = 0;
    for (int y = 60; y < h - 60; ++y)
      for (int x = 60; x < w - 60; ++x)
        differ += Class(first.get(), x, y) != Class(out.output.get(), x, y);
    EXPECT_EQ(differ, 0);
  }
}

TEST(RegisterChain, TurnedSheetLandsOnTheTarget) {
  const UniqueDib paper = Paper(kDpi, 42);
  // A turn blends neighbouring pixels, and blends need not be in a palette, so the 8-bit sheet
  // must come out at 24 bits just as the 24-bit one does.
  for (const int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    UniqueDib sheet =
        PlaceOnGlass(paper.get(), Layout("acme"), Glass(), {31.5, -18.25, -1.1}, bits);
    // The sheet is passed by reference and may be replaced by an image of another depth. A pointer
    // taken from it before this call must not be read afterwards.
    const Registration r = RegisterSheet(Acme(), sheet);
    ASSERT_TRUE(r.moved) << r.failure;
    EXPECT_TRUE(r.resampled);
    EXPECT_EQ(DibDepth(sheet.get()), 24);
    EXPECT_EQ(DibWidth(sheet.get()), DibWidth(paper.get()));
    // The moved sheet's holes: upright, the centre hole centred, 12.7 mm down.
    const HoleSearch again = FindHoles(sheet.get(), Layout("acme"), SheetEdge::kTop, kPpm);
    ASSERT_TRUE(again.found) << again.reason;
    // Without a target of its own the layout's reference goes to the middle of the top edge, 12.7
    // mm down. The holes are searched for again in the moved pixels, so this checks where they
    // really landed and not merely what the registration reported.
    EXPECT_NEAR(again.placement.reference.x, DibWidth(paper.get()) / 2.0, 0.5);
    EXPECT_NEAR(again.placement.reference.y, 12.7 * kPpm, 0.5);
    EXPECT_NEAR(again.placement.angle * 180 / 3.14159265358979, 0, 0.02);
  }
  // A target of the profile's own: 30 mm in, 20 mm down.
  RegisterParams p = Acme();
  // The target is given in mm from the sheet's left and top, not in pixels: 120 mm is about 1417.3
  // pixels and 20 mm about 236.2. Both distances count only when hasTarget is set.
  p.hasTarget = true;
  p.targetX = 120;
  p.targetY = 20;
  UniqueDib sheet = PlaceOnGlass(paper.get(), Layout("acme"), Glass(), {0, 0, 0.7});
  ASSERT_TRUE(RegisterSheet(p, sheet).moved);
  const HoleSearch again = FindHoles(sheet.get(), Layout("acme"), SheetEdge::kTop, kPpm);
  ASSERT_TRUE(again.found);
  EXPECT_NEAR(again.placement.reference.x, 120 * kPpm, 0.5);
  EXPECT_NEAR(again.placement.reference.y, 20 * kPpm, 0.5);
}

TEST(RegisterChain, FailuresAreToldAndLeaveTheSheetOrRefuseIt) {
  const testing::ScopedLanguage english(Language::kEnglish);
  const UniqueDib paper = Paper(kDpi, 43);
  GlassOptions bare = Glass();
  // The drawing is placed and tilted as usual but no holes are made, so the search has nothing to
  // find.
  bare.punch = false;
  const UniqueDib unpunched = PlaceOnGlass(paper.get(), Layout("acme"), bare, {5, 5, 0.3});
  // What the chain writes without registration.
  const RenderedSheet plain = RenderSheet(Chain({}), Copy(unpunched.get()));
  ASSERT_TRUE(plain.output);

  RenderedSheet left = RenderSheet(Chain(Acme()), Copy(unpunched.get()));
  // By default a failed registration does not fail the chain: the result stays ok, and attempted
  // without moved, plus one notice, tells what happened.
  EXPECT_TRUE(left.result.ok());
  EXPECT_TRUE(left.registration.attempted);
  EXPECT_FALSE(left.registration.moved);
  ASSERT_EQ(left.result.notices.size(), 1u);
  EXPECT_EQ(left.result.notices[0].cue, "ee.wav");
  EXPECT_NE(
      left.result.notices[0].text.find(SystemText(TextId::kRegisterLeft, {"/nowhere/a001.bmp"})),
      std::string::npos);
  EXPECT_NE(left.result.notices[0].text.find("no holes of \"acme\" found near the top edge"),
            std::string::npos);
  ASSERT_TRUE(left.output);
  // Sizes are compared first and end the test if they differ, because memcmp reads that many bytes
  // from both blocks. Equal bytes mean the failed attempt left no trace in the output.
  ASSERT_EQ(DibBlockSize(left.output.get()), DibBlockSize(plain.output.get()));
  EXPECT_EQ(std::memcmp(left.output.get(), plain.output.get(), DibBlockSize(plain.output.get())),
            0);

  // Under the refusing policy the same sheet stops at the register step. outputWanted must be
  // false as well, so that the missing output is not taken for one still to be written.
  RegisterParams refuse = Acme();
  refuse.onFailure = RegisterFailure::kRefuse;
  RenderedSheet refused = RenderSheet(Chain(refuse), Copy(unpunched.get()));
  EXPECT_EQ(refused.result.status, Status::kRefused);
  EXPECT_EQ(refused.result.step, "register");
  EXPECT_FALSE(refused.output);
  EXPECT_FALSE(refused.outputWanted);
  ASSERT_EQ(refused.result.notices.size(), 1u);
  EXPECT_EQ(refused.result.notices[0].cue, "iya.wav");
}

TEST(RegisterChain, ResolutionAndFit) {
  const testing::ScopedLanguage english(Language::kEnglish);
  const UniqueDib paper = Paper(kDpi, 44);
  struct Case {
    const char* what;
    bool resolution;     // the sheet states its own
    double dpi;          // given
    double slotSpacing;  // where the punch put the slots
    bool moved;
    const char* reason;
  };
  // Dpi 0 means none was given. In the fourth case the sheet's own 300 dpi must win: at the given
  // 150 dpi a slot 101.6 mm out would be expected 600 pixels from the centre hole, while it lies
  // at 1200. In the last case each slot is 0.6 mm further out than the layout says, about 7
  // pixels.
  const Case cases[] = {
      {"its own resolution", true, 0, 101.6, true, ""},
      {"a given dpi", false, 300, 101.6, true, ""},
      {"neither", false, 0, 101.6, false, "states no resolution"},
      {"its own before the one given", true, 150, 101.6, true, ""},
      {"a punch 0.6 mm off", true, 0, 102.2, false, "more than the 0.25 mm allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the punch is altered; RegisterSheet still looks for the unaltered layout. Holes 0 and 2
    // are the outer slots, moved apart evenly so that the centre hole stays the reference.
    HoleLayout punch = Layout("acme");
    punch.holes[0].offset = -c.slotSpacing;
    punch.holes[2].offset = c.slotSpacing;
    UniqueDib sheet = PlaceOnGlass(paper.get(), punch, Glass(), {7, 3, 0.4});
    if (!c.resolution)
      DibHeader(sheet.get()).biXPelsPerMeter = DibHeader(sheet.get()).biYPelsPerMeter = 0;
    // Kept only to compare addresses when the sheet was not moved: the caller must then still hold
    // the very same block. After a successful move the old block may be gone, so it is never read.
    const std::uint8_t* before = sheet.get();
    RegisterParams p = Acme();
    p.dpi = c.dpi;
    const Registration r = RegisterSheet(p, sheet);
    EXPECT_EQ(r.moved, c.moved) << r.failure;
    if (!c.moved) {
      EXPECT_EQ(sheet.get(), before);  // left as it was
      EXPECT_NE(r.failure.find(c.reason), std::string::npos) << r.failure;
    }
  }
  // Pixels that are not square are not guessed at.
  UniqueDib sheet = PlaceOnGlass(paper.get(), Layout("acme"), Glass(), {});
  // Twice as many pixels per metre down as across. No single scale in pixels per mm fits both
  // directions, so registration must decline.
  DibHeader(sheet.get()).biYPelsPerMeter = 2 * DibHeader(sheet.get()).biXPelsPerMeter;
  EXPECT_NE(RegisterSheet(Acme(), sheet).failure.find("not square"), std::string::npos);
}

// A whole-pixel move is made by classification and the mask as they read the sheet, unless the
// sheet itself is written or merged: every output and mask is the one of the sheet moved first.
struct FoldCase {
  // Becomes part of the test's name through FoldName, so it must be unique in the list and hold
  // only letters, digits and underscores, as GoogleTest demands.
  const char* what;
  int bits;
  // Whole pixels, although the type allows fractions: the test expects no resampling and a
  // correction of exactly the negative.
  double dx, dy;
  int outputType;
  bool thinBoundary, thinMain, rotate, mask, onBlack, noProcessing, base;
};

std::string FoldName(const ::testing::TestParamInfo<FoldCase>& info) { return info.param.what; }

class RegisterFold : public ::testing::TestWithParam<FoldCase> {};

// Two missing images count as equal, a missing and a present one do not. Otherwise the whole
// blocks must match, so a difference in header or palette fails as well as one in the pixels.
bool SameBlock(const std::uint8_t* a, const std::uint8_t* b) {
  if (!a || !b) return a == b;
  return DibBlockSize(a) == DibBlockSize(b) && std::memcmp(a, b, DibBlockSize(a)) == 0;
}

TEST_P(RegisterFold, WritesWhatTheSheetMovedFirstGives) {
  const FoldCase& c = GetParam();
  // Made once and shared by the cases run in this process, since drawing it anew for each would
  // only cost time. It is const, so no case can disturb the next.
  static const UniqueDib paper = Paper(kDpi, 45);
  const UniqueDib glass =
      PlaceOnGlass(paper.get(), Layout("acme"), Glass(), {c.dx, c.dy, 0}, c.bits);
  RenderParams p = Chain(Acme());
  p.outputType = c.outputType;
  p.thinBoundaryLine = c.thinBoundary;
  p.thinMainLine = c.thinMain;
  p.rotate = c.rotate;
  p.makeMask = c.mask;
  p.maskOnBlack = c.onBlack;
  p.noProcessing = c.noProcessing;
  if (c.base) {
    // The base has the size of the glass sheet. Runs of 40 dark bytes, some 13 pixels, recur every
    // 7001 bytes, which gives the composite something to merge with that does not move along with
    // the sheet.
    UniqueDib base(CreateDib(DibWidth(glass.get()), DibHeight(glass.get()), 24));
    std::uint8_t* b = DibPixels(base.get());
    for (std::size_t i = 0; i < DibHeader(base.get()).biSizeImage; ++i)
      b[i] = i % 7001 < 40 ? 0 : 255;  // a few dark strokes
    p.base = ShareDib(std::move(base));
  }
  const RenderedSheet folded = RenderSheet(p, Copy(glass.get()));
  ASSERT_TRUE(folded.result.ok());
  ASSERT_TRUE(folded.registration.moved) << folded.registration.failure;
  EXPECT_FALSE(folded.registration.resampled);
  EXPECT_EQ(folded.registration.shiftX, -c.dx);
  EXPECT_EQ(folded.registration.shiftY, -c.dy);
  // The second route starts from the same glass: the sheet is really moved first, then rendered
  // with registration switched off. Were it left on, the chain would search and register an
  // already moved sheet again.
  UniqueDib moved = Copy(glass.get());
  ASSERT_TRUE(RegisterSheet(Acme(), moved).moved);
  RenderParams plain = p;
  plain.registration = {};
  const RenderedSheet first = RenderSheet(plain, std::move(moved));
  ASSERT_TRUE(first.result.ok());
  // The wanted flags are compared separately because SameBlock accepts two missing images, whether
  // they were never asked for or could not be made.
  EXPECT_EQ(folded.outputWanted, first.outputWanted);
  EXPECT_EQ(folded.maskWanted, first.maskWanted);
  EXPECT_TRUE(SameBlock(folded.output.get(), first.output.get()));
  EXPECT_TRUE(SameBlock(folded.mask.get(), first.mask.get()));
}

// The flags follow the field order: thin boundary, thin main, rotate, mask, mask on black, no
// processing, base. CompositeBaseMask thus thins both lines and makes a mask over a base without
// turning. NoMove still has to report a registration, with a shift of zero.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RegisterFold,
    ::testing::Values(
        FoldCase{"Bmp256", 24, 13, -7, kBmp256, false, false, false, false, false, false, false},
        FoldCase{"Bmp256ThinTurnedMask", 24, -40, 22, kBmp256, true, true, true, true, false, false,
                 false},
        FoldCase{"Bmp16ThinBoundaryMaskOnBlack8Bit", 8, 13, -7, kBmp16, true, false, false, true,
                 true, false, false},
        FoldCase{"BmpFullThinMainTurned8Bit", 8, -40, 22, kBmpFull, false, true, true, false, false,
                 false, false},
        FoldCase{"OrviaPairThin", 24, 59, -59, kOrviaPair, true, true, false, false, false, false,
                 false},
        FoldCase{"PngFullTurnedMask", 24, -3, 45, kPngFull, false, false, true, true, false, false,
                 false},
        FoldCase{"Png256ThinTurnedMaskOnBlack8Bit", 8, -58, -31, kPng256, true, true, true, true,
                 true, false, false},
        FoldCase{"NoProcessing", 24, 13, -7, kBmpFull, false, false, false, false, false, true,
                 false},
        FoldCase{"NoProcessing8Bit", 8, -40, 22, kBmp256, false, false, false, false, false, true,
                 false},
        FoldCase{"CompositeBaseMask", 24, 13, -7, kBmp256, true, true, false, true, false, false,
                 true},
        FoldCase{"CompositeBase8Bit", 8, -3, 45, kPng16, false, false, true, false, false, false,
                 true},
        FoldCase{"NoMove", 24, 0, 0, kBmp256, true, true, true, true, false, false, false}),
    FoldName);

// Why a sheet was not moved, in the language asked for, and the chain's line that tells it: one
// language from the file's name to the reason.
TEST(RegisterChain, WhyASheetWasNotMovedInEachLanguage) {
  const UniqueDib paper = Paper(kDpi, 45);
  struct Case {
    const char* what;
    bool resolution;     // the sheet states its own
    bool square;         // its pixels
    double slotSpacing;  // where the punch put the slots
    Language language;
    // Split where a measured distance stands in the text, since its digits depend on the fit. A
    // reason given as a single part is compared whole.
    std::vector<std::string> parts;  // of the reason, in order
  };
  const Case cases[] = {
      {"no resolution",
       false,
       true,
       101.6,
       Language::kJapanese,
       {"画像に解像度がなく、指定もありません (dpi)"}},
      {"no resolution",
       false,
       true,
       101.6,
       Language::kEnglish,
       {"the sheet states no resolution and none was given (dpi)"}},
      {"pixels not square",
       true,
       false,
       101.6,
       Language::kJapanese,
       {"画素が正方形でないため位置合わせ出来ません"}},
      {"a punch 0.6 mm off",
       true,
       true,
       102.2,
       Language::kJapanese,
       {"上端の近くの穴が配置\"acme\"と", " mmずれていて、許容の0.25 mmを超えています"}},
      {"a punch 0.6 mm off",
       true,
       true,
       102.2,
       Language::kEnglish,
       {"the holes near the top edge fit the layout \"acme\" ",
        " mm apart, more than the 0.25 mm "
        "allowed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.language == Language::kJapanese ? " ja" : " en"));
    const testing::ScopedLanguage language(c.language);
    HoleLayout punch = Layout("acme");
    punch.holes[0].offset = -c.slotSpacing;
    punch.holes[2].offset = c.slotSpacing;
    UniqueDib sheet = PlaceOnGlass(paper.get(), punch, Glass(), {7, 3, 0.4});
    if (!c.resolution)
      DibHeader(sheet.get()).biXPelsPerMeter = DibHeader(sheet.get()).biYPelsPerMeter = 0;
    if (!c.square) DibHeader(sheet.get()).biYPelsPerMeter *= 2;
    const Registration r = RegisterSheet(Acme(), sheet);
    ASSERT_FALSE(r.moved);
    // Each search starts where the last part was found, so the parts must appear in the listed
    // order and not merely somewhere in the reason.
    std::size_t at = 0;
    for (const std::string& part : c.parts) {
      at = r.failure.find(part, at);
      ASSERT_NE(at, std::string::npos) << r.failure;
    }
    if (c.parts.size() == 1) {
      EXPECT_EQ(r.failure, c.parts[0]);
    }
  }

  const testing::ScopedLanguage japanese(Language::kJapanese);
  GlassOptions bare = Glass();
  bare.punch = false;
  const UniqueDib unpunched = PlaceOnGlass(paper.get(), Layout("acme"), bare, {5, 5, 0.3});
  RegisterParams refuse = Acme();
  refuse.onFailure = RegisterFailure::kRefuse;
  // The same unpunched sheet under both policies: the reason is identical and only the sentence
  // before it changes. Comparing the full text also shows that no English is left in a Japanese
  // notice.
  for (const RegisterParams& p : {Acme(), refuse}) {
    const RenderedSheet out = RenderSheet(Chain(p), Copy(unpunched.get()));
    ASSERT_EQ(out.result.notices.size(), 1u);
    const TextId told =
        p.onFailure == RegisterFailure::kRefuse ? TextId::kRegisterRefused : TextId::kRegisterLeft;
    EXPECT_EQ(out.result.notices[0].text, WithReason(SystemText(told, {"/nowhere/a001.bmp"}),
                                                     "\"acme\"の穴が上端の近くに見つかりません"));
  }
}

}  // namespace
}  // namespace fenrik
