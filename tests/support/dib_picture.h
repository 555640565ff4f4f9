#pragma once

#include <cstdint>
#include <vector>

namespace fenrik::testing {

// What a palette (1 to 8 bits) or 24-bit DIB shows: red, green, blue per pixel, top row first.
// Indices past the colour table show as black and are counted in `badIndices`.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  int badIndices = 0;
};
RgbPicture DibPicture(const std::uint8_t* dib);

}  // namespace fenrik::testing
