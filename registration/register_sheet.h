#pragma once

#include <string>

#include "imaging/dib.h"
#include "registration/find_holes.h"
#include "registration/hole_layout.h"

namespace fenrik {

// What happens to a sheet whose holes cannot be had.
enum class RegisterFailure {
  kLeave,   // processed as scanned, and the user told why
  kRefuse,  // not processed, and the user told why
};

// Registration's settings for a run. Off by default: then the sheet is not looked at.
struct RegisterParams {
  bool enabled = false;
  HoleLayout layout;
  SheetEdge edge = SheetEdge::kTop;
  RegisterFailure onFailure = RegisterFailure::kLeave;
  double dpi = 0;  // for a sheet that states no resolution; 0: none given
  // Where the layout's reference point goes, in mm from the canvas's top-left corner as seen on
  // screen. Without it: centred along the edge the holes were found at, at the layout's distance
  // from that edge.
  bool hasTarget = false;
  double targetX = 0, targetY = 0;
  double maxFitError = 0.25;  // mm: a worse fit is a failure
  int threads = 4;  // the sheet's rows are moved in this many bands at once (the same pixels)
  std::string setupError;  // settings that could not be used: every sheet fails with this
};

// What registration did to one sheet.
struct Registration {
  bool attempted = false;  // enabled and a sheet of a usable depth
  bool moved = false;
  bool resampled = false;         // turned and resampled, not only shifted
  HoleSearch search;              // the holes found, in the input sheet's pixels
  SheetPoint target;              // where the reference point went, output pixels
  double shiftX = 0, shiftY = 0;  // the reference point's move, pixels (whole when not resampled)
  double angle = 0;               // the turn taken out, radians
  std::string failure;            // why the sheet was not moved; empty when it was
};

// Pixels per millimetre of the sheet: its own resolution, else the given dpi; 0 (with the reason)
// when neither is there or the pixels are not square.
double SheetPixelsPerMm(const std::uint8_t* sheet, double dpi, std::string* reason);

// Where the reference point goes on a canvas of the sheet's size.
SheetPoint TargetPoint(const RegisterParams& params, SheetEdge edge, int width, int height,
                       double pixelsPerMm);

// Finds the holes and moves the sheet so they sit at the target: by whole pixels when the turn
// would move no pixel by half a pixel anywhere on the canvas, else turned and resampled. On
// failure the sheet is left as it was and `failure` says why.
Registration RegisterSheet(const RegisterParams& params, UniqueDib& sheet);

// RegisterSheet in two steps. The first only reads the sheet and tells the move it would make
// (`moved`: one is to be made); the second makes it, or fails (out of memory) with the sheet as it
// was and the record saying why. A whole-pixel move may instead be left to whoever reads the
// sheet, as classification and the mask can.
Registration PlanRegistration(const RegisterParams& params, const std::uint8_t* sheet);
void MoveRegisteredSheet(const RegisterParams& params, Registration& plan, UniqueDib& sheet);

}  // namespace fenrik
