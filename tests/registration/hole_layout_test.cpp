/*
 * Checks how ParseHoleLayout turns a layout's name or a written list of holes into a HoleLayout,
 * and which texts it refuses with an error. The built-in acme layout then serves to check the hole
 * geometry, InsideHole and HoleArea. Lengths are in millimetres.
 */
#include "registration/hole_layout.h"

#include <gtest/gtest.h>

namespace fenrik {
namespace {

TEST(HoleLayout, NamedAndCustomLayouts) {
  struct Case {
    const char* text;
    std::size_t holes;  // 0: refused
    double firstOffset, lastOffset, edge;
  };
  // Without an edge= part the edge distance is 12.7. Two round holes of 6 at offsets 0 and 4
  // overlap because their radii add up to 6, more than the 4 between their centres.
  const Case cases[] = {
      {"acme", 3, -101.6, 101.6, 12.7},
      {"ACME ", 3, -101.6, 101.6, 12.7},
      {"round", 3, -101.6, 101.6, 12.7},
      {"round 6@0, slot 12x3@80", 2, 0, 80, 12.7},
      {"slot 12x3@80, round 6@0; edge=6.5", 2, 0, 80, 6.5},  // sorted by offset
      {"round 5@-40, round 5@0, round 5@40, round 5@80", 4, -40, 80, 12.7},
      {"oxberry", 0, 0, 0, 0},
      {"round 6@0", 0, 0, 0, 0},                // one hole gives no angle
      {"round 6@0, round 6@4", 0, 0, 0, 0},     // overlapping
      {"round 0.1@0, round 6@50", 0, 0, 0, 0},  // too small to find
      {"slot 3x12@0, round 6@50", 0, 0, 0, 0},  // a slot lies along the edge
      {"round 6@0, oval 6@50", 0, 0, 0, 0},
      {"round 6@0, round 6@1e3", 0, 0, 0, 0},
      {"round 6@0, round 6@50; edge=-1", 0, 0, 0, 0},
      {"round 6@0, round 6@50; depth=4", 0, 0, 0, 0},
      {"round nan@0, round 6@50", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto layout = ParseHoleLayout(c.text, &error);
    if (c.holes == 0) {
      EXPECT_FALSE(layout);
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(layout) << error;
    // Must stop the test on a mismatch, since front() and back() need at least one hole.
    ASSERT_EQ(layout->holes.size(), c.holes);
    EXPECT_DOUBLE_EQ(layout->holes.front().offset, c.firstOffset);
    EXPECT_DOUBLE_EQ(layout->holes.back().offset, c.lastOffset);
    EXPECT_DOUBLE_EQ(layout->edgeDistance, c.edge);
  }
}

TEST(HoleLayout, AcmeHoles) {
  const HoleLayout acme = *ParseHoleLayout("acme");
  EXPECT_EQ(acme.holes[1].shape, HoleShape::kRound);
  EXPECT_DOUBLE_EQ(acme.holes[1].length, 6.35);
  for (int k : {0, 2}) {
    EXPECT_EQ(acme.holes[k].shape, HoleShape::kSlot);
    EXPECT_DOUBLE_EQ(acme.holes[k].length, 12.7);
    EXPECT_DOUBLE_EQ(acme.holes[k].width, 3.2);
  }
  // The slot's ends are round: its corner is outside, its end's middle inside.
  EXPECT_TRUE(InsideHole(acme.holes[0], 6.3, 0));
  // The end's arc has radius 1.6 around 6.35 - 1.6 = 4.75. This point lies 1.55 along and 1.5
  // across from there, about 2.16 away and so outside; with 0 across it is 1.55 away and inside.
  EXPECT_FALSE(InsideHole(acme.holes[0], 6.3, 1.5));
  EXPECT_TRUE(InsideHole(acme.holes[0], 4.7, 1.55));
  EXPECT_NEAR(HoleArea(acme.holes[1]), 3.14159265 * 6.35 * 6.35 / 4, 1e-6);
}

}  // namespace
}  // namespace fenrik
