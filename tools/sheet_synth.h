#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dib.h"
#include "registration/hole_layout.h"

namespace fenrik {

// What a synthetic pencil sheet looks like. The same options and seed give the same sheet, byte
// for byte, on every machine.
struct SheetOptions {
  int width = 2480;  // A4 at 300 dpi
  int height = 3508;
  int bits = 24;  // 24, or 8 with a palette of the sheet's own colours
  std::uint64_t seed = 1;
  int bareBorder = 0;  // pixels along every edge left as bare paper (a punched sheet's peg strip)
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

// How a punched sheet lies on the scanner's glass. The sheet is turned by `angle` (degrees,
// anticlockwise as seen on screen) about the layout's reference point at its standard place
// (centred along the edge, the layout's distance in), then shifted by (shiftX, shiftY) pixels
// (x right, y down as seen on screen).
struct GlassPlacement {
  double shiftX = 0, shiftY = 0;
  double angle = 0;
};

// Which edge carries the punch, as seen on screen.
enum class PunchEdge { kTop, kBottom, kLeft, kRight };

// What shows through a hole and around the sheet.
struct GlassOptions {
  PunchEdge edge = PunchEdge::kTop;
  double pixelsPerMm = 300 / 25.4;
  bool darkStrip = true;       // a dark strip along the edge behind the holes; else a white lid
  bool punch = true;           // false: a sheet without holes
  std::vector<int> unpunched;  // layout holes left out
  // As a scanner sees it: a slight blur ([1 2 1] / 4 each way) and sensor noise of up to ±4 that
  // follows the paper, so that whole-pixel placements of one sheet differ only by their shift.
  bool scanned = true;
};

// The reference point's standard place on a sheet of that size.
void StandardReference(const HoleLayout& layout, const GlassOptions& options, int width, int height,
                       double& x, double& y);

// Punches the layout's holes into a 24-bit sheet (the paper) and lays it on the glass as placed:
// a canvas of the paper's size, 24 bits, or 8 bits with the synthesiser's palette. Hole edges and
// a turned sheet are antialiased by sampling each pixel 4 × 4 times; with no turn and whole-pixel
// shifts every paper pixel is copied unchanged. The lid outside the sheet is white. Resolution is
// stored in the header.
UniqueDib PlaceOnGlass(const std::uint8_t* paper, const HoleLayout& layout,
                       const GlassOptions& options, const GlassPlacement& placement, int bits = 24);

}  // namespace fenrik
