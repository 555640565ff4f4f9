#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "imaging/image_view.h"

namespace fenrik {

// Palette indices of the classified image.
inline constexpr std::uint8_t kBackgroundIndex = 11;
inline constexpr std::uint8_t kMainLineIndex = 12;
inline constexpr std::uint8_t kBoundaryLineIndex = 13;

struct Thresholds {
  std::uint8_t blue, green, red;
};

struct LineColors {
  ColorRef mainLine, boundaryLine, background;
};

// The main-line test, shared by the classification and the line mask.
constexpr bool IsDark(std::uint8_t b, std::uint8_t g, std::uint8_t r, Thresholds t) {
  return b < t.blue && g < t.green && r < t.red;
}

// Writes the three class colours into the classified image's colour table (entries 11, 12, 13).
void SetClassColors(std::uint8_t* image, LineColors colors);

// Classifies a 24- or 8-bit sheet into 11/12/13, turned a quarter turn anticlockwise when rotate
// is 1; null for any other depth (nothing left allocated). The sheet is read moved by `shift`. Up
// to `threads` threads (the calling one included) share a large sheet's rows, for the same image
// as one thread gives.
UniqueDib ClassifySheet(const ImageView& sheet, Thresholds thresholds, LineColors colors,
                        int rotate, WholeShift shift = {}, int threads = 1);

}  // namespace fenrik
