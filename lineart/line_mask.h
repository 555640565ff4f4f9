#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "imaging/image_view.h"
#include "lineart/classify.h"

namespace fenrik {

// The grey mask of the 8- or 24-bit sheet's main line (turned like the classified image when
// `rotate`), lone specks removed: an 8-bit image with a grey ramp. Null for a sheet of another
// depth or when the mask cannot be allocated. The sheet is read moved by `shift`.
UniqueDib MakeLineMask(const ImageView& sheet, bool rotate, Thresholds thresholds, bool blackGround,
                       WholeShift shift = {});

// The grey level of a dark pixel: (int)((R × 0.3 + B × 0.11) + G × 0.59), each step rounded to
// double in that order (never fused), so that every build gives the same masks.
int MaskGreyLevel(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// Sets every interior pixel that is not ground and has only ground neighbours to ground;
// std::bad_alloc when three rows' flags cannot be had.
void RemoveMaskSpecks(std::uint8_t* mask, bool blackGround);

}  // namespace fenrik
