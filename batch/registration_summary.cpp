#include "batch/registration_summary.h"

namespace fenrik {

RegistrationSummary SummarizeRegistration(const Registration& r) {
  RegistrationSummary s;
  s.attempted = r.attempted;
  if (!r.attempted) return s;
  // A sheet is moved only once its holes were fitted, at the sheet's own scale.
  const double ppm = r.search.placement.pixelsPerMm;
  if (!r.moved || ppm <= 0) {
    s.reason = r.failure;
    return s;
  }
  s.moved = true;
  s.shiftX = r.shiftX / ppm;
  s.shiftY = r.shiftY / ppm;
  s.angle = r.angle * 180 / 3.14159265358979323846;
  s.fitError = r.search.rmsError / ppm;
  return s;
}

}  // namespace fenrik
