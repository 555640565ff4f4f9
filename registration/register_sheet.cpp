/*
 * Plans and carries out the move that brings a sheet's holes to their target. Planning only reads
 * the sheet: it settles the scale, has the holes found, checks the fit and chooses between a
 * whole-pixel shift and a resampled turn, noting it all in one Registration. The move then follows
 * that record without searching again, so it needs the same sheet, unchanged since planning.
 */
#include "registration/register_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "common/texts.h"
#include "registration/move_sheet.h"

namespace fenrik {
namespace {

std::string Millimetres(double px, double ppm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f mm", px / ppm);
  return text;
}

// hardware_concurrency may return 0 when the count is unknown; the lower bound of 1 still leaves a
// thread to do the work.
int Threads(const RegisterParams& p) {
  return std::clamp(std::min<int>(p.threads, std::thread::hardware_concurrency()), 1, 16);
}

}  // namespace

double SheetPixelsPerMm(const std::uint8_t* sheet, double dpi, std::string* reason) {
  const double x = DibHeader(sheet).biXPelsPerMeter, y = DibHeader(sheet).biYPelsPerMeter;
  if (x > 0 && y > 0 && std::abs(x - y) > 0.01 * std::max(x, y)) {
    if (reason) *reason = SystemText(TextId::kPixelsNotSquare);
    return 0;
  }
  // An axis left at 0 loses to the other in max, so one stated axis is enough. 11811 pixels per
  // metre give 11.811 per millimetre, the same as 300 dpi below.
  if (x > 0 || y > 0) return std::max(x, y) / 1000;
  if (dpi > 0) return dpi / 25.4;
  if (reason) *reason = SystemText(TextId::kNoResolution);
  return 0;
}

SheetPoint TargetPoint(const RegisterParams& p, SheetEdge edge, int w, int h, double ppm) {
  if (p.hasTarget) return {p.targetX * ppm, p.targetY * ppm};
  const double in = p.layout.edgeDistance * ppm;
  switch (edge) {
    case SheetEdge::kBottom:
      return {w / 2.0, h - in};
    case SheetEdge::kLeft:
      return {in, h / 2.0};
    case SheetEdge::kRight:
      return {w - in, h / 2.0};
    default:
      return {w / 2.0, in};
  }
}

Registration PlanRegistration(const RegisterParams& p, const std::uint8_t* sheet) {
  Registration r;
  if (!p.enabled || !sheet) return r;
  const int depth = DibDepth(sheet);
  if (depth != 8 && depth != 24) return r;  // classification refuses it with its own reason
  r.attempted = true;
  if (!p.setupError.empty()) {
    r.failure = p.setupError;
    return r;
  }
  const double ppm = SheetPixelsPerMm(sheet, p.dpi, &r.failure);
  if (ppm <= 0) return r;
  r.search = FindHoles(sheet, p.layout, p.edge, ppm);
  if (!r.search.found) {
    r.failure = r.search.reason;
    return r;
  }
  // The fit error is in pixels and the limit in millimetres: at 11.811 pixels per millimetre, 0.25
  // mm allows about 2.95 pixels.
  if (r.search.rmsError > p.maxFitError * ppm) {
    r.failure = SystemText(TextId::kFitTooLoose, {EdgeWords(r.search.placement.edge), p.layout.name,
                                                  Millimetres(r.search.rmsError, ppm),
                                                  Millimetres(p.maxFitError * ppm, ppm)});
    return r;
  }
  const int w = DibWidth(sheet), h = std::abs(DibHeight(sheet));
  const HolePlacement& at = r.search.placement;
  r.target = TargetPoint(p, at.edge, w, h, ppm);
  r.shiftX = r.target.x - at.reference.x;
  r.shiftY = r.target.y - at.reference.y;
  r.angle = at.angle;
  r.moved = true;
  // The farthest the turn could move a pixel of the canvas.
  const double reach = std::max(
      {std::hypot(r.target.x, r.target.y), std::hypot(w - r.target.x, r.target.y),
       std::hypot(r.target.x, h - r.target.y), std::hypot(w - r.target.x, h - r.target.y)});
  // Angle times radius is the arc the farthest corner travels. With the target at (1240, 118) on
  // 2480 x 3508 pixels that corner is about 3610 away, so turns up to some 0.000139 radians become
  // a plain shift.
  if (std::abs(at.angle) * reach <= 0.5) {
    r.angle = 0;
    r.shiftX = static_cast<double>(std::lround(r.shiftX));
    r.shiftY = static_cast<double>(std::lround(r.shiftY));
    return r;
  }
  r.resampled = true;
  return r;
}

void MoveRegisteredSheet(const RegisterParams& p, Registration& r, UniqueDib& sheet) {
  if (!r.moved || !sheet) return;
  const int threads = Threads(p);
  if (!r.resampled) {
    // In place: no copy of the sheet is made, and its pixels stay exactly as scanned.
    const int dx = static_cast<int>(r.shiftX), dy = static_cast<int>(r.shiftY);
    if (dx != 0 || dy != 0) ShiftSheet(sheet.get(), dx, dy, threads);
    return;
  }
  const SheetPoint from = r.search.placement.reference;
  if (DibDepth(sheet.get()) == 24) {
    TurnSheetInPlace(sheet.get(), from, r.target, r.angle, threads);
    return;
  }
  UniqueDib turned = TurnSheet(sheet.get(), from, r.target, r.angle, threads);
  if (!turned) {
    // The plan had already announced a move, so both flags are taken back; the target, shift and
    // angle stay as planned.
    r.moved = r.resampled = false;
    r.failure = SystemText(TextId::kRegisterNoMemory);
    return;
  }
  // An 8-bit sheet becomes a 24-bit one here, in a new block: pointers and depth taken from the
  // old sheet no longer hold.
  sheet = std::move(turned);
}

Registration RegisterSheet(const RegisterParams& p, UniqueDib& sheet) {
  Registration r = PlanRegistration(p, sheet.get());
  MoveRegisteredSheet(p, r, sheet);
  return r;
}

}  // namespace fenrik
