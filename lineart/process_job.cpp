#include "lineart/process_job.h"

#include <string>

#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "common/text.h"
#include "imaging/convert.h"
#include "imaging/imaging_service.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/line_mask.h"
#include "lineart/thin.h"
#include "output/save_image.h"

namespace fenrik {
namespace {

void TellWriteFailed(const char* cue, const std::string& path) {
  CurrentNotifier().Tell(cue, FillText(kWriteFailedText, {path}));
}

void TellOutOfMemory(const std::string& path) {
  CurrentNotifier().Tell(cue::kDame, FillText(kOutOfMemoryText, {path}));
}

// Composite merge; false when the sheet is not to be processed further (already told).
bool MergeBase(ProcessJob& job) {
  const std::uint8_t* base = job.base.get();
  const int bw = TWAIN_DibWidth(base), bh = TWAIN_DibHeight(base);
  const int sw = TWAIN_DibWidth(job.image.get()), sh = TWAIN_DibHeight(job.image.get());
  if (bw != sw || bh != sh) {
    CurrentNotifier().Tell(cue::kIya,
                           FillText(kSizeMismatchText, {std::to_string(bw), std::to_string(bh),
                                                        std::to_string(sw), std::to_string(sh)}));
    return false;
  }
  const int depth = TWAIN_DibDepth(job.image.get());
  if (depth == 8) {
    UniqueDib full(CreateDib(sw, sh, 24));
    if (!full) {
      TellOutOfMemory(job.outputPath);
      return false;
    }
    ExpandTo24Bit(job.image.get(), full.get());
    job.image = std::move(full);  // the 8-bit sheet goes at once
  } else if (depth != 24) {
    CurrentNotifier().Tell("", kCompositeDepthText);
    return false;
  }
  MergeComposite(base, job.image.get());
  return true;
}

// The classified image in the output type's depth, saved; failures told.
void SaveOutput(const ProcessJob& job, const std::uint8_t* classified) {
  int bits = 0;
  switch (job.outputType) {
    case kBmp256:
    case kPng256:
      bits = 8;
      break;
    case kOrviaPair:
    case kBmp16:
    case kPng16:
      bits = 4;
      break;
    case kBmpFull:
    case kPngFull:
      bits = 24;
      break;
    default:
      return;  // no list position gives another type: nothing is written
  }
  UniqueDib converted;
  const std::uint8_t* image = classified;
  if (bits != 8) {
    converted.reset(CreateDib(TWAIN_DibWidth(classified), TWAIN_DibHeight(classified), bits));
    if (!converted) {
      TellOutOfMemory(job.outputPath);
      return;
    }
    if (bits == 4)
      PackTo4Bit(classified, converted.get());
    else
      ExpandTo24Bit(classified, converted.get());
    image = converted.get();
  }
  if (SaveImage(image, job.outputPath) != 0) TellWriteFailed(cue::kDame, job.outputPath);
}

void WriteMask(const ProcessJob& job) {
  if (job.outputPath.size() < 4) return;  // the output's own name was refused already
  const auto maskPath = MaskPathFor(job.outputPath, job.maskSuffix, job.outputType);
  if (!maskPath) {
    const std::string stem = job.outputPath.substr(0, job.outputPath.size() - 4);
    CurrentNotifier().Tell(cue::kIya, FillText(kNameTooLongText, {stem + job.maskSuffix}));
    return;
  }
  const int depth = TWAIN_DibDepth(job.image.get());
  if (depth != 8 && depth != 24) return;
  MakeLineMask(job.image.get(), *maskPath, job.rotate,
               Thresholds{job.thresholdBlue, job.thresholdGreen, job.thresholdRed},
               job.maskOnBlack == 1 ? 1 : 0);  // an option is on only at 1
}

}  // namespace

std::optional<std::string> MaskPathFor(std::string_view outputPath, std::string_view maskSuffix,
                                       int outputType) {
  if (outputPath.size() < 4) return std::nullopt;
  std::string mask(outputPath.substr(0, outputPath.size() - 4));
  if (outputType == kOrviaPair) {
    mask += ".orl";
  } else if (outputType >= kBmp16 && outputType <= kBmpFull) {
    mask.append(maskSuffix).append(".bmp");
  } else if (outputType >= kPng16 && outputType <= kPngFull) {
    mask.append(maskSuffix).append(".png");
  }
  if (mask.size() > kMaxPathBytes) return std::nullopt;
  return mask;
}

unsigned RunProcessJob(std::unique_ptr<ProcessJob> job) {
  if (!job || !job->image) return 1;
  if (job->base && TWAIN_DibDepth(job->base.get()) != 24) return 1;
  if (job->outputPath.size() > kMaxPathBytes) {
    CurrentNotifier().Tell(cue::kIya, FillText(kNameTooLongText, {job->outputPath}));
    return 0;
  }

  if (job->base && !MergeBase(*job)) return 0;

  if (job->noProcessing == 1) {
    if (SaveImage(job->image.get(), job->outputPath) != 0)
      TellWriteFailed(cue::kIya, job->outputPath);
    return 0;
  }

  const int depth = TWAIN_DibDepth(job->image.get());
  UniqueDib classified = ClassifySheet(
      job->image.get(), Thresholds{job->thresholdBlue, job->thresholdGreen, job->thresholdRed},
      LineColors{job->mainLineColor, job->boundaryLineColor, job->backgroundColor}, job->rotate);
  if (!classified) {
    if (depth == 8 || depth == 24) {
      TellOutOfMemory(job->outputPath);
      return 0;
    }
    CurrentNotifier().Tell("",
                           FillText(kClassifyDepthText, {job->outputPath, std::to_string(depth)}));
    return 1;
  }

  // The boundary line is always thinned before the main line.
  if (job->thinBoundaryLine == 1) ThinLine(classified.get(), kBoundaryLineIndex, kBackgroundIndex);
  if (job->thinMainLine == 1) ThinLine(classified.get(), kMainLineIndex, kBackgroundIndex);
  CleanStrayPixels(classified.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex);

  SaveOutput(*job, classified.get());
  if (job->makeMask == 1 || job->outputType == kOrviaPair) WriteMask(*job);
  return 0;
}

}  // namespace fenrik
