#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "registration/find_holes.h"

namespace fenrik {

// The sheet moved by whole pixels: the output's pixel (x, y) on screen is the input's
// (x - dx, y - dy), copied; what no input pixel covers is paper white (for an 8-bit sheet its
// lightest palette entry). Same size, depth, palette and resolution. Null when out of memory.
UniqueDib ShiftSheet(const std::uint8_t* sheet, int dx, int dy);

// The sheet turned and moved so that the point `from` of the input, turned by `angle` (radians,
// anticlockwise on screen), lands on `to` upright: the output at `to` + v is read from the input at
// `from` + v turned by `angle`. Sampled bilinearly from the four nearest pixels (paper white
// outside the input); always 24 bits, since a blend of palette entries has no index. Same size and
// resolution. Null when out of memory.
UniqueDib TurnSheet(const std::uint8_t* sheet, SheetPoint from, SheetPoint to, double angle);

}  // namespace fenrik
