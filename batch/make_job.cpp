/*
 * Builds the record that a sheet's processing works from and prepares the image used as composite
 * base. MakeJob takes over the sheet, fills in the settings and colours, and has no failure result
 * of its own: registration settings that cannot be loaded travel inside the record as parameters
 * holding the reason. PrepareCompositeBase reports failure in its result instead, with a null
 * base; the base it yields can be given to MakeJob as the last argument.
 */
#include "batch/make_job.h"

#include "batch/up_down_position.h"
#include "common/cues.h"
#include "common/texts.h"
#include "imaging/checks.h"
#include "imaging/convert.h"

namespace fenrik {

RegisterParams RegisterJobParams(const RegisterSettings& settings) {
  Loaded<RegisterParams> params = RegisterParamsFor(settings);
  if (params.ok()) return params.value;
  // Settings that cannot be used fail each sheet with the reason, as the profile chose to.
  RegisterParams p;
  // Set on although nothing usable was loaded, so that the reason in setupError goes along with
  // the job; refuse picks between kRefuse and kLeave.
  p.enabled = true;
  p.onFailure = settings.refuse ? RegisterFailure::kRefuse : RegisterFailure::kLeave;
  p.setupError = std::move(params.result.reason);
  return p;
}

std::unique_ptr<ProcessJob> MakeJob(UniqueDib sheet, const std::string& outputPath,
                                    const Settings& s, const WorkingColors& colors,
                                    SharedDib base) {
  auto job = std::make_unique<ProcessJob>();
  job->image = std::move(sheet);
  job->base = std::move(base);
  job->outputPath = outputPath;
  job->maskSuffix = s.maskSuffix;
  job->classifiedBits = 8;
  // The thresholds come from up-down positions: their low byte.
  job->thresholdBlue = static_cast<std::uint8_t>(UpDownPosition(s.thresholdBlue, 0, 255));
  job->thresholdGreen = static_cast<std::uint8_t>(UpDownPosition(s.thresholdGreen, 0, 255));
  job->thresholdRed = static_cast<std::uint8_t>(UpDownPosition(s.thresholdRed, 0, 255));
  job->mainLineColor = colors.mainLine;
  job->boundaryLineColor = colors.boundaryLine;
  job->backgroundColor = colors.background;
  job->rotate = s.rotate;
  job->noProcessing = s.noProcessing;
  job->thinBoundaryLine = s.thinBoundaryLine;
  job->thinMainLine = s.thinMainLine;
  job->makeMask = s.makeMask;
  job->maskOnBlack = s.maskOnBlack;
  job->outputType = s.outputType;
  job->registration = RegisterJobParams(s.registration);
  return job;
}

CompositeBase PrepareCompositeBase(UniqueDib sheet) {
  // The depth is checked before the view is taken, so the code below sees only sheets that
  // CheckSheetDepth lets through.
  if (Result depth = CheckSheetDepth(sheet.get()); !depth.ok()) {
    return {nullptr, Result::Failure(Status::kRefused, "composite", depth.reason)
                         .Tell(cue::kIya, SystemText(TextId::kCompositeBaseDepth))
                         .Tell("", SystemText(TextId::kCompositeCancelled))};
  }
  const ImageView v = ViewOfDib(sheet.get());
  if (v.bits == 24) return {ShareDib(std::move(sheet)), {}};
  UniqueDib wide(CreateDib(v.width, v.height, 24));
  if (!wide) {
    return {nullptr, Result::Failure(Status::kNoMemory, "composite", "out of memory")
                         .Tell(cue::kDame, SystemText(TextId::kCompositeNoMemory))
                         .Tell("", SystemText(TextId::kCompositeCancelled))};
  }
  // The source is still owned by sheet here and is released on return; only the widened copy is
  // shared.
  ExpandTo24Bit(sheet.get(), wide.get());
  return {ShareDib(std::move(wide)), {}};
}

}  // namespace fenrik
