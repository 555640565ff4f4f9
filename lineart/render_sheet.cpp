#include "lineart/render_sheet.h"

#include <algorithm>
#include <string>

#include "common/cues.h"
#include "common/text.h"
#include "common/texts.h"
#include "imaging/checks.h"
#include "imaging/convert.h"
#include "imaging/output_type.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/line_mask.h"
#include "lineart/thin.h"

namespace fenrik {
namespace {

Result OutOfMemory(const char* step, const std::string& path) {
  return Result::Failure(Status::kNoMemory, step, "out of memory")
      .Tell(cue::kDame, SystemText(TextId::kOutOfMemory, {path}));
}

// Registration's failure: the sheet goes on as scanned, or (refused) not at all; told either way.
Result RegisterFailed(const RenderParams& p, const std::string& why) {
  if (p.registration.onFailure == RegisterFailure::kRefuse) {
    return Result::Failure(Status::kRefused, "register", why)
        .Tell(cue::kIya, WithReason(SystemText(TextId::kRegisterRefused, {p.outputPath}), why));
  }
  return Result{}.Tell(cue::kEe,
                       WithReason(SystemText(TextId::kRegisterLeft, {p.outputPath}), why));
}

// Composite merge into the sheet (an 8-bit sheet is widened to 24 bits first); a failure when the
// sheet is not to be processed further.
Result MergeBase(const RenderParams& p, UniqueDib& sheet) {
  const std::uint8_t* base = p.base.get();
  const ImageView b = ViewOfDib(base);
  const ImageView s = ViewOfDib(sheet.get());
  if (b.width != s.width || b.height != s.height) {
    return Result::Failure(Status::kRefused, "merge", "sizes differ")
        .Tell(cue::kIya, SystemText(TextId::kSizeMismatch,
                                    {std::to_string(b.width), std::to_string(b.height),
                                     std::to_string(s.width), std::to_string(s.height)}));
  }
  if (Result depth = CheckSheetDepth(s); !depth.ok()) {
    return Result::Failure(Status::kRefused, "merge", depth.reason)
        .Tell("", SystemText(TextId::kCompositeDepth));
  }
  if (s.bits == 8) {
    UniqueDib full(CreateDib(s.width, s.height, 24));
    if (!full) return OutOfMemory("merge", p.outputPath);
    ExpandTo24Bit(sheet.get(), full.get());
    sheet = std::move(full);  // the 8-bit sheet goes at once
  }
  MergeComposite(base, sheet.get());
  return {};
}

// The classified image in the output type's depth: itself at 8 bits, else a converted copy (the
// classified image is let go as soon as the copy is made). Null when no room.
UniqueDib ConvertForOutput(UniqueDib classified, int bits) {
  if (bits == 8) return classified;
  const ImageView v = ViewOfDib(classified.get());
  UniqueDib converted(CreateDib(v.width, v.height, bits));
  if (!converted) return nullptr;
  if (bits == 4)
    PackTo4Bit(classified.get(), converted.get());
  else
    ExpandTo24Bit(classified.get(), converted.get());
  return converted;
}

}  // namespace

RenderedSheet RenderSheet(const RenderParams& p, UniqueDib sheet) {
  RenderedSheet out;
  WholeShift shift;  // a whole-pixel move that classification and the mask make as they read
  if (p.registration.enabled) {
    // As many cores as the sheet's thinning may take: one in a batch of many.
    RegisterParams reg = p.registration;
    reg.threads = std::max(1, p.thinThreads);
    Registration& r = out.registration;
    r = PlanRegistration(reg, sheet.get());
    if (r.moved && !r.resampled && !p.base && !p.noProcessing) {
      // Only classification and the mask read the sheet: its pixels need not move.
      shift = {static_cast<int>(r.shiftX), static_cast<int>(r.shiftY)};
    } else {
      MoveRegisteredSheet(reg, r, sheet);
    }
    if (out.registration.attempted && !out.registration.moved) {
      out.result = RegisterFailed(p, out.registration.failure);
      if (!out.result.ok()) return out;
    }
  }
  if (p.base) {
    out.result.Merge(MergeBase(p, sheet));
    if (!out.result.ok()) return out;
  }
  if (p.noProcessing) {
    out.outputWanted = true;
    out.output = std::move(sheet);
    return out;
  }

  const Thresholds thresholds{p.thresholdBlue, p.thresholdGreen, p.thresholdRed};
  const int depth = ViewOfDib(sheet.get()).bits;
  UniqueDib classified =
      ClassifySheet(ViewOfDib(sheet.get()), thresholds,
                    LineColors{p.mainLineColor, p.boundaryLineColor, p.backgroundColor}, p.rotate,
                    shift, p.thinThreads);
  if (!classified) {
    if (Result checked = CheckSheetDepth(depth); checked.ok()) {
      out.result.Merge(OutOfMemory("classify", p.outputPath));
    } else {
      out.result.Merge(
          Result::Failure(Status::kBadInput, "classify", checked.reason)
              .Tell("", SystemText(TextId::kClassifyDepth, {p.outputPath, std::to_string(depth)})));
    }
    return out;
  }

  // The boundary line is always thinned before the main line.
  if (p.thinBoundaryLine)
    ThinLine(classified.get(), kBoundaryLineIndex, kBackgroundIndex, p.thinThreads);
  if (p.thinMainLine) ThinLine(classified.get(), kMainLineIndex, kBackgroundIndex, p.thinThreads);
  CleanStrayPixels(classified.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex,
                   p.thinThreads);

  if (const OutputTypeInfo* type = FindOutputType(p.outputType)) {
    out.outputWanted = true;
    out.output = ConvertForOutput(std::move(classified), type->depth);
  }
  classified.reset();
  if (WritesMask(p.outputType, p.makeMask, false)) {
    out.maskWanted = true;
    out.mask = MakeLineMask(ViewOfDib(sheet.get()), p.rotate, thresholds, p.maskOnBlack, shift);
  }
  return out;
}

}  // namespace fenrik
