#pragma once

#include <cstdint>
#include <string>

#include "lineart/classify.h"

namespace fenrik {

// Builds the grey mask of the sheet's main line (turned like the classified image when rotate is
// 1), removes lone specks, saves it under maskPath and frees it; reports its own failures.
void MakeLineMask(const std::uint8_t* sheet, const std::string& maskPath, int rotate,
                  Thresholds thresholds, int blackGround);

// The grey level of a dark pixel: (int)((R × 0.3 + B × 0.11) + G × 0.59), each step rounded to
// double in that order (never fused), so that every build gives the same masks.
int MaskGreyLevel(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// Sets every interior pixel that is not ground and has only ground neighbours to ground.
void RemoveMaskSpecks(std::uint8_t* mask, int blackGround);

}  // namespace fenrik
