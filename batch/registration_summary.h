#pragma once

#include <string>

#include "registration/register_sheet.h"

namespace fenrik {

// What registration did to one sheet, as a report tells it: in millimetres and degrees.
struct RegistrationSummary {
  bool attempted = false;  // off, or a sheet it did not look at: nothing to tell
  bool moved = false;
  double shiftX = 0, shiftY = 0;  // mm: the reference point's move, as seen on screen
  double angle = 0;               // degrees: the turn taken out, anticlockwise positive
  double fitError = 0;            // mm: the fit's residual over the holes
  std::string reason;             // why the sheet was left as it was; empty when moved
  bool operator==(const RegistrationSummary&) const = default;
};

RegistrationSummary SummarizeRegistration(const Registration& registration);

}  // namespace fenrik
