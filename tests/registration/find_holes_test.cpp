#include "registration/find_holes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "registration/register_sheet.h"
#include "tests/registration/punched_sheet.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

using testing::Layout;
using testing::Paper;
using testing::TrueHoleCentre;

constexpr double kPi = 3.14159265358979323846;

// splitmix64: the table's placements are the same on every machine.
struct Rng {
  std::uint64_t s;
  double Unit() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * (1.0 / 9007199254740992.0);
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
};

// The recovered placement against the true one: every hole's centre as the fit puts it, and the
// angle (degrees).
struct Errors {
  std::vector<double> centre;
  double angle = 0;
};

Errors Compare(const HoleSearch& found, const HoleLayout& layout, const GlassOptions& o, int w,
               int h, const GlassPlacement& at) {
  Errors e;
  for (const HoleGeometry& hole : layout.holes) {
    double tx = 0, ty = 0;
    TrueHoleCentre(layout, o, w, h, at, hole.offset, tx, ty);
    const SheetPoint p = HoleCentre(found.placement, hole.offset);
    e.centre.push_back(std::hypot(p.x - tx, p.y - ty));
  }
  e.angle = found.placement.angle * 180 / kPi - at.angle;
  return e;
}

struct Kind {
  const char* layout;
  double dpi;
  int bits;
  PunchEdge punched;
  SheetEdge searched;
};

// Each layout at both resolutions, 24 and 8 bits, along the top and the bottom edge, some found
// by searching every edge. One test each, so that they run side by side.
const Kind kKinds[] = {
    {"acme", 300, 24, PunchEdge::kTop, SheetEdge::kTop},
    {"acme", 600, 24, PunchEdge::kTop, SheetEdge::kTop},
    {"acme", 300, 8, PunchEdge::kBottom, SheetEdge::kFind},
    {"acme", 600, 8, PunchEdge::kBottom, SheetEdge::kBottom},
    {"round", 300, 24, PunchEdge::kBottom, SheetEdge::kBottom},
    {"round", 600, 24, PunchEdge::kTop, SheetEdge::kTop},
    {"round", 300, 8, PunchEdge::kTop, SheetEdge::kFind},
    {"round", 600, 8, PunchEdge::kTop, SheetEdge::kTop},
};
// Fewer at 600 dpi, whose sheets take four times as long to make: 112 placements in all.
int Placements(const Kind& k) { return k.dpi > 300 ? 10 : 18; }

class RandomPlacements : public ::testing::TestWithParam<int> {};

TEST_P(RandomPlacements, AreRecovered) {
  const Kind& k = kKinds[GetParam()];
  const HoleLayout& layout = Layout(k.layout);
  const double ppm = k.dpi / 25.4;
  // Searching every edge needs a sheet whose far edge's search does not reach the holes.
  const double height = k.searched == SheetEdge::kFind ? 64 : testing::kSheetHeightMm;
  const UniqueDib paper =
      Paper(k.dpi, static_cast<std::uint64_t>(k.dpi) + k.bits, testing::kSheetWidthMm, height);
  const int w = DibWidth(paper.get()), h = DibHeight(paper.get());
  GlassOptions o;
  o.edge = k.punched;
  o.pixelsPerMm = ppm;
  Rng rng{20261224u + static_cast<unsigned>(GetParam())};
  double sum2 = 0, worst = 0, worstAngle = 0;
  int n = 0;
  for (int i = 0; i < Placements(k); ++i) {
    // Shifts up to 5 mm either way, turns up to 1.5 degrees either way.
    const GlassPlacement at{rng.Range(-5, 5) * ppm, rng.Range(-5, 5) * ppm, rng.Range(-1.5, 1.5)};
    SCOPED_TRACE(::testing::Message()
                 << "shift " << at.shiftX << "," << at.shiftY << " px, " << at.angle << " deg");
    const UniqueDib glass = PlaceOnGlass(paper.get(), layout, o, at, k.bits);
    const HoleSearch found = FindHoles(glass.get(), layout, k.searched, ppm);
    ASSERT_TRUE(found.found) << found.reason;
    EXPECT_EQ(found.placement.edge == SheetEdge::kTop, k.punched == PunchEdge::kTop);
    EXPECT_EQ(found.holes.size(), layout.holes.size());
    const Errors e = Compare(found, layout, o, w, h, at);
    for (double c : e.centre) {
      sum2 += c * c;
      worst = std::max(worst, c);
      ++n;
      EXPECT_LE(c, 0.6);
    }
    worstAngle = std::max(worstAngle, std::abs(e.angle));
    EXPECT_LE(std::abs(e.angle), 0.02);
  }
  const double rms = std::sqrt(sum2 / n);
  std::printf("%s %g dpi %d bits: hole centres %.3f px RMS, %.3f px worst; angle %.4f deg worst\n",
              k.layout, k.dpi, k.bits, rms, worst, worstAngle);
  EXPECT_LE(rms, 0.25);
}

INSTANTIATE_TEST_SUITE_P(FindHoles, RandomPlacements,
                         ::testing::Range(0, static_cast<int>(std::size(kKinds))));

// A placement at 300 dpi whose holes are then spoiled or missing as each case says.
struct Spoiled {
  const char* what;
  const char* layout;
  GlassOptions glass;
  SheetEdge searched = SheetEdge::kTop;
  bool found = true;        // and then in the right place
  const char* reason = "";  // part of the reason given when not found
  // Spoils the sheet on the glass near the holes, whose true centres (pixels) it is given.
  void (*spoil)(std::uint8_t* sheet, double ppm, const std::vector<SheetPoint>& holes) = nullptr;
};

// A disc of graphite black, r mm, (dx, dy) mm from a point given in pixels from the top-left.
void Disc(std::uint8_t* sheet, double ppm, SheetPoint at, double dx, double dy, double r) {
  PaintSolidDisc(sheet, static_cast<int>(at.x + dx * ppm),
                 DibHeight(sheet) - 1 - static_cast<int>(at.y + dy * ppm),
                 static_cast<int>(std::lround(r * ppm)));
}

GlassOptions Top(std::vector<int> unpunched = {}) {
  GlassOptions o;
  o.pixelsPerMm = 300 / 25.4;
  o.unpunched = std::move(unpunched);
  return o;
}

TEST(FindHoles, DirtTornAndMissingHoles) {
  const testing::ScopedLanguage english(Language::kEnglish);
  GlassOptions bottom = Top();
  bottom.edge = PunchEdge::kBottom;
  GlassOptions bare = Top();
  bare.punch = false;
  GlassOptions lid = Top();
  lid.darkStrip = false;
  const Spoiled cases[] = {
      {"clean", "acme", Top()},
      {"specks and blots near the holes, a hole-sized blot beside the centre hole", "acme", Top(),
       SheetEdge::kTop, true, "",
       [](std::uint8_t* s, double ppm, const std::vector<SheetPoint>& h) {
         Disc(s, ppm, h[1], -5, 0, 0.3);
         Disc(s, ppm, h[1], 4, 4, 0.5);
         Disc(s, ppm, h[0], -10, 0, 1.0);
         Disc(s, ppm, h[1], 22, 1, 3.2);  // as large as the round hole, but off the spacing
         Disc(s, ppm, h[2], 0, 5, 0.8);
         Disc(s, ppm, h[2], 0, 2.1, 0.1);  // a speck on a slot's edge
       }},
      {"a round-holes layout beside a slotted sheet", "round", Top(), SheetEdge::kTop, false,
       "holes of \"round\""},
      {"a torn centre hole", "acme", Top(), SheetEdge::kTop, false, "missing: round hole",
       [](std::uint8_t* s, double ppm, const std::vector<SheetPoint>& h) {
         for (double t = 0; t < 4; t += 0.2) Disc(s, ppm, h[1], t * 0.4, 2.8 + t, 0.7);
       }},
      {"dirt on a slot's edge", "acme", Top(), SheetEdge::kTop, false, "missing: slot",
       [](std::uint8_t* s, double ppm, const std::vector<SheetPoint>& h) {
         Disc(s, ppm, h[0], 3, 2.4, 1.4);
       }},
      {"a missing slot", "acme", Top({2}), SheetEdge::kTop, false,
       "only 2 of 3 holes of \"acme\" found near the top edge; missing: slot 12.7x3.2 mm at +101.6 "
       "mm"},
      {"a missing centre hole", "acme", Top({1}), SheetEdge::kTop, false, "missing: round hole"},
      {"no holes", "acme", bare, SheetEdge::kTop, false,
       "no holes of \"acme\" found near the top edge"},
      {"no holes, every edge searched", "acme", bare, SheetEdge::kFind, false,
       "no holes of \"acme\" found at any edge"},
      {"holes at the other edge", "acme", bottom, SheetEdge::kTop, false,
       "no holes of \"acme\" found near the top edge"},
      {"holes at the other edge, every edge searched", "acme", bottom, SheetEdge::kFind},
      {"holes lighter than the paper", "acme", lid},
  };
  const double dpi = 300, ppm = dpi / 25.4;
  // Tall enough that the far edge's holes lie beyond the near edge's search.
  const UniqueDib paper = Paper(dpi, 5, testing::kSheetWidthMm, 80);
  const int w = DibWidth(paper.get()), h = DibHeight(paper.get());
  for (const Spoiled& c : cases) {
    SCOPED_TRACE(c.what);
    const HoleLayout& layout = Layout(c.layout);
    const GlassPlacement at{13.4, -21.7, 0.8};
    // Holes are punched by the acme punch; the case's layout is what is searched for.
    UniqueDib glass = PlaceOnGlass(paper.get(), Layout("acme"), c.glass, at, 24);
    if (c.spoil) {
      std::vector<SheetPoint> holes;
      for (const HoleGeometry& hole : Layout("acme").holes) {
        SheetPoint p;
        TrueHoleCentre(Layout("acme"), c.glass, w, h, at, hole.offset, p.x, p.y);
        holes.push_back(p);
      }
      c.spoil(glass.get(), ppm, holes);
    }
    const HoleSearch found = FindHoles(glass.get(), layout, c.searched, ppm);
    ASSERT_EQ(found.found, c.found) << found.reason;
    if (!found.found) {
      EXPECT_NE(found.reason.find(c.reason), std::string::npos) << found.reason;
      continue;
    }
    const Errors e = Compare(found, layout, c.glass, w, h, at);
    for (double d : e.centre) EXPECT_LE(d, 0.6);
    EXPECT_LE(std::abs(e.angle), 0.02);
  }
}

TEST(FindHoles, SizesOffNominal) {
  // Worn punches: holes 10 % larger or smaller than the layout says are still taken.
  const double dpi = 300, ppm = dpi / 25.4;
  const UniqueDib paper = Paper(dpi, 9);
  const HoleLayout& acme = Layout("acme");
  for (const double scale : {0.9, 1.1}) {
    SCOPED_TRACE(scale);
    HoleLayout worn = acme;
    for (HoleGeometry& h : worn.holes) h.length *= scale, h.width *= scale;
    const GlassPlacement at{-7.2, 30.1, -0.6};
    const UniqueDib glass = PlaceOnGlass(paper.get(), worn, Top(), at, 24);
    const HoleSearch found = FindHoles(glass.get(), acme, SheetEdge::kTop, ppm);
    ASSERT_TRUE(found.found) << found.reason;
    const Errors e = Compare(found, acme, Top(), DibWidth(paper.get()), DibHeight(paper.get()), at);
    for (double d : e.centre) EXPECT_LE(d, 0.6);
  }
  // Half the size is another punch.
  HoleLayout small = acme;
  for (HoleGeometry& h : small.holes) h.length *= 0.5, h.width *= 0.5;
  const UniqueDib glass = PlaceOnGlass(paper.get(), small, Top(), {}, 24);
  EXPECT_FALSE(FindHoles(glass.get(), acme, SheetEdge::kTop, ppm).found);
}

TEST(FindHoles, SheetsItCannotSearch) {
  const testing::ScopedLanguage english(Language::kEnglish);
  const UniqueDib four(CreateDib(64, 64, 4));
  const HoleSearch s = FindHoles(four.get(), Layout("acme"), SheetEdge::kTop, 10);
  EXPECT_FALSE(s.found);
  EXPECT_NE(s.reason.find("4 bits"), std::string::npos);
  // A sheet far smaller than the layout: nothing found, nothing read past its end.
  const UniqueDib tiny(CreateDib(3, 2, 24));
  std::memset(DibPixels(tiny.get()), 0, DibHeader(tiny.get()).biSizeImage);
  EXPECT_FALSE(FindHoles(tiny.get(), Layout("acme"), SheetEdge::kFind, 11.8).found);
}

// Why no holes were had, whole, in the language asked for: the layout's name as written, the
// edge and the missing holes in the run's words.
TEST(FindHoles, WhyNoHolesWereFoundInEachLanguage) {
  GlassOptions bare = Top();
  bare.punch = false;
  struct Case {
    GlassOptions glass;
    SheetEdge searched;
    Language language;
    const char* reason;
  };
  const Case cases[] = {
      {Top({2}), SheetEdge::kTop, Language::kJapanese,
       "2個 (全3個) しか\"acme\"の穴が上端の近くに見つかりません。ない穴: 長穴 12.7x3.2mm "
       "位置+101.6mm"},
      {Top({2}), SheetEdge::kTop, Language::kEnglish,
       "only 2 of 3 holes of \"acme\" found near the top edge; missing: slot 12.7x3.2 mm at "
       "+101.6 mm"},
      {Top({1}), SheetEdge::kTop, Language::kJapanese,
       "2個 (全3個) しか\"acme\"の穴が上端の近くに見つかりません。ない穴: 丸穴 直径6.35mm "
       "位置+0.0mm"},
      {bare, SheetEdge::kBottom, Language::kJapanese, "\"acme\"の穴が下端の近くに見つかりません"},
      {bare, SheetEdge::kLeft, Language::kEnglish, "no holes of \"acme\" found near the left edge"},
      {bare, SheetEdge::kFind, Language::kJapanese, "\"acme\"の穴がどの端にも見つかりません"},
      {bare, SheetEdge::kFind, Language::kEnglish, "no holes of \"acme\" found at any edge"},
  };
  const double ppm = 300 / 25.4;
  const UniqueDib paper = Paper(300, 5, testing::kSheetWidthMm, 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const testing::ScopedLanguage language(c.language);
    const UniqueDib glass = PlaceOnGlass(paper.get(), Layout("acme"), c.glass, {13.4, -21.7, 0.8});
    const HoleSearch found = FindHoles(glass.get(), Layout("acme"), c.searched, ppm);
    ASSERT_FALSE(found.found);
    EXPECT_EQ(found.reason, c.reason);
  }
  const UniqueDib grey = CreateDib(40, 30, 4);
  const testing::ScopedLanguage japanese(Language::kJapanese);
  EXPECT_EQ(FindHoles(grey.get(), Layout("acme"), SheetEdge::kTop, ppm).reason,
            "4ﾋﾞｯﾄの画像では穴を探しません");
  EXPECT_EQ(FindHoles(paper.get(), Layout("acme"), SheetEdge::kTop, 0).reason,
            "穴の配置か解像度を使えません");
}

}  // namespace
}  // namespace fenrik
