#pragma once

#include <cmath>
#include <cstdint>

#include "registration/hole_layout.h"
#include "tools/sheet_synth.h"

namespace fenrik::testing {

// Sheets just wide enough for the widest layout (three holes over 203 mm plus the slots) and a
// few centimetres high: the holes' accuracy needs no A4.
inline constexpr double kSheetWidthMm = 236, kSheetHeightMm = 34;

inline int Pixels(double mm, double dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

// A drawing whose peg strip along every edge is bare paper.
inline UniqueDib Paper(double dpi, std::uint64_t seed, double widthMm = kSheetWidthMm,
                       double heightMm = kSheetHeightMm) {
  SheetOptions o{Pixels(widthMm, dpi), Pixels(heightMm, dpi), 24, seed};
  o.bareBorder = Pixels(20, dpi);
  return SynthesizeSheet(o);
}

inline const HoleLayout& Layout(const char* name) {
  for (const HoleLayout& l : NamedLayouts())
    if (l.name == name) return l;
  return NamedLayouts().front();
}

// Where a placement puts the layout's hole at `offset` on the glass: the synthesiser's own
// placement, worked out again here (turn about the reference, then the shift).
inline void TrueHoleCentre(const HoleLayout& layout, const GlassOptions& o, int w, int h,
                           const GlassPlacement& at, double offset, double& x, double& y) {
  double rx = 0, ry = 0;
  StandardReference(layout, o, w, h, rx, ry);
  const bool sideways = o.edge == PunchEdge::kLeft || o.edge == PunchEdge::kRight;
  const double vx = sideways ? 0 : offset * o.pixelsPerMm,
               vy = sideways ? offset * o.pixelsPerMm : 0;
  const double a = at.angle * 3.14159265358979323846 / 180;
  x = rx + vx * std::cos(a) + vy * std::sin(a) + at.shiftX;
  y = ry - vx * std::sin(a) + vy * std::cos(a) + at.shiftY;
}

}  // namespace fenrik::testing
