#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/dib.h"

// A sheet as the scanner hands it over, and its packed DIB. No SANE types here, so the conversion
// can be checked on hand-made frames.
namespace fenrik {

enum class FrameFormat { kGray, kRgb };

struct FrameInfo {
  FrameFormat format = FrameFormat::kGray;
  int depth = 0;          // bits per sample
  int pixelsPerLine = 0;  // width
  int bytesPerLine = 0;   // may exceed what the pixels need
  int lines = 0;          // height
  int dpi = 0;            // 0 when unknown
};

// Colour 8 → 24-bit (blue, green, red), Gray 8 → 8-bit with a grey ramp, Gray 1 → 1-bit whose set
// bits are black (entry 1 black, entry 0 white), as the scanner sends them. Any other frame (16-bit
// samples, 1-bit colour) becomes a DIB of its own bits per pixel (16, 48, 3) with the rows copied
// raw, so the drivers' depth checks refuse it the way they refuse a file of that depth. Null when
// the sizes are absurd, pass the pixel ceiling or the data are shorter than lines × bytesPerLine.
DibHandle FrameToDib(const FrameInfo& info, const std::uint8_t* data, std::size_t size);

}  // namespace fenrik
