#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "imaging/dib.h"
#include "registration/register_sheet.h"

namespace fenrik {

// Everything a sheet's chain reads but the sheet itself. The composite base is shared and only
// read.
struct RenderParams {
  SharedDib base;          // composite base, 24 bits, or null
  std::string outputPath;  // at most 259 bytes; its last four bytes pick the coding
  std::string maskSuffix;  // between the stem and the extension of the mask's name
  int classifiedBits = 8;
  std::uint8_t thresholdBlue = 200;
  std::uint8_t thresholdGreen = 200;
  std::uint8_t thresholdRed = 200;
  ColorRef mainLineColor = 0;
  ColorRef boundaryLineColor = 0;
  ColorRef backgroundColor = 0;
  bool rotate = false;  // a quarter turn anticlockwise
  bool noProcessing = false;
  bool thinBoundaryLine = false;
  bool thinMainLine = false;
  bool makeMask = false;
  bool maskOnBlack = false;
  int outputType = 2;           // OutputType (imaging/output_type.h)
  RegisterParams registration;  // peg-hole registration before all else; off by default
  // Threads the classification, thinning, cleanup and registration may take for this sheet: more
  // where one sheet's wait is felt, one in a batch of many. The output is the same for any count.
  int thinThreads = 1;
};

// What a sheet becomes, in memory: exactly what a run saves.
struct RenderedSheet {
  // A failure that leaves nothing to save (composite merge, classification), with its cue and box.
  Result result;
  // The image saved under outputPath: the type's depth, or the sheet itself without processing.
  // Null when the type writes no image, or (outputWanted) when it could not be allocated.
  UniqueDib output;
  bool outputWanted = false;
  // The line mask, when the job writes one; null (maskWanted) when it could not be allocated.
  UniqueDib mask;
  bool maskWanted = false;
  // What peg-hole registration found and did (not attempted when it is off).
  Registration registration;
};

// Runs the chain on the 8- or 24-bit sheet: peg-hole registration when asked, composite merge, then
// (unless noProcessing) classification, thinning, cleanup, the output type's conversion and the
// mask. Pure: no file is touched and no one is told; the run and the live preview both call it.
RenderedSheet RenderSheet(const RenderParams& params, UniqueDib sheet);

}  // namespace fenrik
