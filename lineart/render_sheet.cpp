#include "lineart/render_sheet.h"

#include <string>

#include "common/cues.h"
#include "common/text.h"
#include "common/texts.h"
#include "imaging/convert.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/line_mask.h"
#include "lineart/process_job.h"
#include "lineart/thin.h"
#include "output/output_type.h"

namespace fenrik {
namespace {

Result OutOfMemory(const char* step, const std::string& path) {
  return Result::Failure(Status::kNoMemory, step, "out of memory")
      .Tell(cue::kDame, SystemText(TextId::kOutOfMemory, {path}));
}

// Composite merge into the sheet (an 8-bit sheet is widened to 24 bits first); a failure when the
// sheet is not to be processed further.
Result MergeBase(const RenderParams& p, UniqueDib& sheet) {
  const std::uint8_t* base = p.base.get();
  const BitmapInfoHeader& b = DibHeader(base);
  const BitmapInfoHeader& s = DibHeader(sheet.get());
  if (b.biWidth != s.biWidth || b.biHeight != s.biHeight) {
    return Result::Failure(Status::kRefused, "merge", "sizes differ")
        .Tell(cue::kIya, SystemText(TextId::kSizeMismatch,
                                    {std::to_string(b.biWidth), std::to_string(b.biHeight),
                                     std::to_string(s.biWidth), std::to_string(s.biHeight)}));
  }
  if (s.biBitCount == 8) {
    UniqueDib full(CreateDib(s.biWidth, s.biHeight, 24));
    if (!full) return OutOfMemory("merge", p.outputPath);
    ExpandTo24Bit(sheet.get(), full.get());
    sheet = std::move(full);  // the 8-bit sheet goes at once
  } else if (s.biBitCount != 24) {
    return Result::Failure(Status::kRefused, "merge", "depth " + std::to_string(s.biBitCount))
        .Tell("", SystemText(TextId::kCompositeDepth));
  }
  MergeComposite(base, sheet.get());
  return {};
}

// The classified image in the output type's depth: itself at 8 bits, else a converted copy (the
// classified image is let go as soon as the copy is made). Null when no room.
UniqueDib ConvertForOutput(UniqueDib classified, int bits) {
  if (bits == 8) return classified;
  const BitmapInfoHeader& h = DibHeader(classified.get());
  UniqueDib converted(CreateDib(h.biWidth, h.biHeight, bits));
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
  if (p.base) {
    out.result = MergeBase(p, sheet);
    if (!out.result.ok()) return out;
  }
  if (p.noProcessing) {
    out.outputWanted = true;
    out.output = std::move(sheet);
    return out;
  }

  const Thresholds thresholds{p.thresholdBlue, p.thresholdGreen, p.thresholdRed};
  const int depth = DibDepth(sheet.get());
  UniqueDib classified =
      ClassifySheet(sheet.get(), thresholds,
                    LineColors{p.mainLineColor, p.boundaryLineColor, p.backgroundColor}, p.rotate);
  if (!classified) {
    if (depth == 8 || depth == 24) {
      out.result = OutOfMemory("classify", p.outputPath);
    } else {
      out.result =
          Result::Failure(Status::kBadInput, "classify", "depth " + std::to_string(depth))
              .Tell("", SystemText(TextId::kClassifyDepth, {p.outputPath, std::to_string(depth)}));
    }
    return out;
  }

  // The boundary line is always thinned before the main line.
  if (p.thinBoundaryLine)
    ThinLine(classified.get(), kBoundaryLineIndex, kBackgroundIndex, p.thinThreads);
  if (p.thinMainLine) ThinLine(classified.get(), kMainLineIndex, kBackgroundIndex, p.thinThreads);
  CleanStrayPixels(classified.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex);

  if (const OutputTypeInfo* type = FindOutputType(p.outputType)) {
    out.outputWanted = true;
    out.output = ConvertForOutput(std::move(classified), type->depth);
  }
  classified.reset();
  if (WritesMask(p.outputType, p.makeMask, false)) {
    out.maskWanted = true;
    out.mask = MakeLineMask(sheet.get(), p.rotate, thresholds, p.maskOnBlack);
  }
  return out;
}

}  // namespace fenrik
