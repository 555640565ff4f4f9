#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registration/hole_layout.h"

namespace fenrik {

// The sheet's edges as seen on screen; kFind tries all four.
enum class SheetEdge { kTop, kBottom, kLeft, kRight, kFind };

// "top", "bottom", "left", "right", "find".
const char* SheetEdgeName(SheetEdge edge);
bool ParseSheetEdge(std::string_view text, SheetEdge& edge);
// "the top edge" (no kFind), in the interface language, for the reasons the user is told.
std::string_view EdgeWords(SheetEdge edge);

// A point on the sheet in pixels as seen on screen: x to the right, y down from the top edge,
// pixel (0, 0) covering [0, 1) × [0, 1).
struct SheetPoint {
  double x = 0, y = 0;
};

// Where the layout lies on the sheet: the reference point (offset 0 of the layout) and the turn
// of the line of holes from the edge's own direction, anticlockwise positive as seen on screen.
struct HolePlacement {
  SheetPoint reference;
  double angle = 0;  // radians
  double pixelsPerMm = 0;
  SheetEdge edge = SheetEdge::kTop;
};

// Where the layout's hole at `offset` mm lies under a placement.
SheetPoint HoleCentre(const HolePlacement& placement, double offset);

struct FoundHole {
  SheetPoint centre;  // intensity-weighted, sub-pixel
  int hole = 0;       // its index in the layout
};

struct HoleSearch {
  bool found = false;
  HolePlacement placement;       // the least-squares rigid fit of the layout to the holes
  std::vector<FoundHole> holes;  // the holes matched, in layout order
  double rmsError = 0;           // pixels: the fit's residual over the holes
  double maxError = 0;
  std::string reason;  // when not found: why, for the user
};

// Finds the layout's holes near the edge of an 8- or 24-bit sheet, darker or lighter than the
// paper, and fits their centres. Blobs of the wrong size or shape are passed over; of the rest the
// set that fits the layout best is taken. Only reads the sheet.
HoleSearch FindHoles(const std::uint8_t* sheet, const HoleLayout& layout, SheetEdge edge,
                     double pixelsPerMm);

}  // namespace fenrik
