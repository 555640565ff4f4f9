#pragma once

#include <cstdint>

#include "imaging/dib.h"

namespace fenrik {

// What a synthetic pencil sheet looks like. The same options and seed give the same sheet, byte
// for byte, on every machine.
struct SheetOptions {
  int width = 2480;  // A4 at 300 dpi
  int height = 3508;
  int bits = 24;  // 24, or 8 with a palette of the sheet's own colours
  std::uint64_t seed = 1;
};

// An A4 sheet at the given resolution: 210 × 297 mm.
SheetOptions A4Sheet(int dpi, int bits = 24, std::uint64_t seed = 1);

// Off-white paper with grain and slight noise, graphite strokes 1 to 8 px wide with varying
// pressure, red-pencil strokes crossing them, dust specks and a few solid dark areas. Null when
// the size or depth is not possible.
UniqueDib SynthesizeSheet(const SheetOptions& options);

// Paints a solid disc of graphite black into a 24- or 8-bit sheet made by SynthesizeSheet
// (clipped to the sheet).
void PaintSolidDisc(std::uint8_t* sheet, int cx, int cy, int radius);

}  // namespace fenrik
