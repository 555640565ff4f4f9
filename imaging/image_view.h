#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/dib.h"

namespace fenrik {

// What image work reads of an image, without its file header: the size, the depth, the colour
// table and the rows. `rows` is the bottom row, and `stride` steps from a row to the one above it
// (negative for a block stored top-down), so that row y (0 at the bottom) is rows + y × stride.
struct ImageView {
  int width = 0;
  int height = 0;  // rows, never negative
  int bits = 0;    // 0 for no image
  std::ptrdiff_t stride = 0;
  std::span<const RgbQuad> palette;  // the colour table, empty for 24 bits
  const std::uint8_t* rows = nullptr;

  explicit operator bool() const { return rows != nullptr; }
  // Row y, counted from the bottom.
  const std::uint8_t* Row(int y) const { return rows + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The view of a packed DIB, bottom-up or top-down; an empty view (bits 0) for null.
ImageView ViewOfDib(const std::uint8_t* dib);

// The lightest entry of a colour table (the first of equals, none past 256): what stands for paper
// white in an 8-bit sheet. 0 for an empty table.
std::uint8_t LightestIndex(std::span<const RgbQuad> palette);

// A sheet read as if moved by whole pixels: what lies on screen at (x, y) is read at
// (x − dx, y − dy), and is paper white (LightestIndex for 8 bits) where the sheet has no pixel.
// Rows of a view count from the bottom, so view row y is read from view row y + dy.
struct WholeShift {
  int dx = 0, dy = 0;
  // The columns [first, last) of a row `width` wide that the sheet covers.
  int First(int width) const { return dx < 0 ? 0 : dx < width ? dx : width; }
  int Last(int width) const { return dx > 0 ? width : width + dx > 0 ? width + dx : 0; }
};

}  // namespace fenrik
