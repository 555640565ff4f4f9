#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenrik {

enum class HoleShape {
  kRound,  // a disc, `length` across
  kSlot,   // `length` along the edge by `width` across it, its ends rounded
};

// One hole of a punch, in millimetres. Every hole's centre lies on one line parallel to the edge;
// `offset` is its centre's distance along that line from the layout's reference point.
struct HoleGeometry {
  HoleShape shape = HoleShape::kRound;
  double length = 0;  // along the edge (the diameter of a round hole)
  double width = 0;   // across the edge (equal to length for a round hole)
  double offset = 0;
};

// A punch's holes. The reference point (offset 0) is what a registered sheet is placed by: the
// centre hole where there is one.
struct HoleLayout {
  std::string name;
  std::vector<HoleGeometry> holes;  // at least two, in order of offset
  // Distance of the holes' centre line from the paper's edge, where a registered sheet puts it.
  double edgeDistance = 0;
};

// The named layouts, in the order --help lists them.
const std::vector<HoleLayout>& NamedLayouts();

// A named layout ("acme", case as given), or a custom one written as holes separated by ',', each
// "round D@OFFSET" or "slot LxW@OFFSET" (millimetres), optionally followed by ";edge=MM" for the
// centre line's distance from the edge (default 12.7). None, with `error`, when the text is
// neither.
std::optional<HoleLayout> ParseHoleLayout(std::string_view text, std::string* error = nullptr);

// Whether (u, v), millimetres from the hole's centre (u along the edge), lies inside the hole.
bool InsideHole(const HoleGeometry& hole, double u, double v);
// The hole's area in mm².
double HoleArea(const HoleGeometry& hole);
// "slot 12.7x3.2 mm at +101.6 mm", for the reasons the user is told.
std::string DescribeHole(const HoleGeometry& hole);

}  // namespace fenrik
