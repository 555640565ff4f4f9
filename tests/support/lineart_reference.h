#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dib.h"

namespace fenrik::testing {

// Plain, slow sweeps written straight from the steps of the line operations, to hold the fast
// ones against. Each works on a packed 8-bit DIB in place.
int ReferenceThinLine(std::uint8_t* image, int line, int background);  // returns the passes run
void ReferenceCleanStrayPixels(std::uint8_t* image, int boundary, int background, int main);

// Pixel (column, stored row) of an 8-bit image.
std::uint8_t& At(std::uint8_t* image, int x, int y);

// An 8-bit image (from CreateDib) whose every pixel holds `fill`.
UniqueDib MakeIndexImage(int width, int height, std::uint8_t fill);

// The image's pixels, row after row, without the padding.
std::vector<std::uint8_t> PixelsOf(const std::uint8_t* image);

}  // namespace fenrik::testing
