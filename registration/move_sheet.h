#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "registration/find_holes.h"

namespace fenrik {

// The sheet moved by whole pixels, in place: its pixel (x, y) on screen becomes what was at
// (x - dx, y - dy), copied; what no pixel covers is paper white (for an 8-bit sheet its lightest
// palette entry). Size, depth, palette and resolution stay; row padding is zeroed. 8 or 24 bits.
// Up to `threads` threads take bands of rows.
void ShiftSheet(std::uint8_t* sheet, int dx, int dy, int threads = 1);

// The sheet turned and moved so that the point `from` of the input, turned by `angle` (radians,
// anticlockwise on screen), lands on `to` upright: the output at `to` + v is read from the input at
// `from` + v turned by `angle`. Resampled as three shears (rows, columns, rows), each a linear
// blend of the two nearest pixels with 8-bit weights; paper white where the input has nothing.
// For the small turns of a sheet on the glass; always 24 bits, since a blend of palette entries
// has no index. Same size and resolution. Null when out of memory. Up to `threads` threads take
// bands of rows; the pixels are the same however many.
UniqueDib TurnSheet(const std::uint8_t* sheet, SheetPoint from, SheetPoint to, double angle,
                    int threads = 1);
// The same for a 24-bit sheet, into its own pixels: no second image is made (only copies of the
// few rows where bands meet).
void TurnSheetInPlace(std::uint8_t* sheet, SheetPoint from, SheetPoint to, double angle,
                      int threads = 1);

}  // namespace fenrik
