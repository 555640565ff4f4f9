#include "batch/process_sheet.h"

#include <optional>
#include <string>
#include <vector>

#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "common/text.h"
#include "common/texts.h"
#include "imaging/image_view.h"
#include "imaging/output_type.h"
#include "output/save_image.h"

namespace fenrik {
namespace {

constexpr char kRecordStep[] = "record";
constexpr char kClassifyStep[] = "classify";

// The mask's file, or why there is none. `path` is its name, none when too long.
Result MaskFile(const ProcessJob& job, const std::optional<std::string>& path,
                const std::uint8_t* mask, ImageToSave* file) {
  if (!path) {
    const std::string stem = job.outputPath.substr(0, job.outputPath.size() - 4);
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kIya, SystemText(TextId::kNameTooLong, {stem + job.maskSuffix}));
  }
  if (!mask) {
    return Result::Failure(Status::kNoMemory, "mask", "out of memory")
        .Tell(cue::kDame, WithReason(SystemText(TextId::kWriteFailed, {*path}), "out of memory"));
  }
  *file = {mask, *path, cue::kDame};
  return {};
}

}  // namespace

Result ProcessSheet(std::unique_ptr<ProcessJob> job) {
  if (!job || !job->image) return Result::Failure(Status::kBadInput, kRecordStep, "no sheet");
  if (job->base && ViewOfDib(job->base.get()).bits != 24)
    return Result::Failure(Status::kBadInput, kRecordStep, "base not 24 bits");
  if (job->outputPath.size() > kMaxPathBytes) {
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kIya, SystemText(TextId::kNameTooLong, {job->outputPath}));
  }

  RenderedSheet sheet = RenderSheet(*job, std::move(job->image));
  if (job->registrationOut) *job->registrationOut = SummarizeRegistration(sheet.registration);
  Result r = std::move(sheet.result);
  if (!r.ok()) return r;
  // A sheet's files are written all or none: an image without its mask, or a mask without its
  // image, is a sheet half lost that looks whole.
  std::vector<ImageToSave> files;
  std::vector<std::string> names;  // the sheet's files, as far as they can be named
  if (sheet.outputWanted) {
    names.push_back(job->outputPath);
    if (!sheet.output) {
      r.Merge(Result::Failure(Status::kNoMemory, "convert", "out of memory")
                  .Tell(cue::kDame, SystemText(TextId::kOutOfMemory, {job->outputPath})));
    } else {
      // Without processing the sheet itself is written, and its failure is a refusal.
      files.push_back(
          {sheet.output.get(), job->outputPath, job->noProcessing ? cue::kIya : cue::kDame});
    }
  }
  // The mask is named after the output: a name too short for that is refused as the output's.
  if (sheet.maskWanted && job->outputPath.size() >= 4) {
    // Called only when the job writes a mask: a second file missing is a name that did not fit.
    const std::vector<std::string> outputs = OutputFiles(
        job->outputPath,
        OutputChoices{job->outputType, job->makeMask, job->noProcessing, job->maskSuffix});
    const std::optional<std::string> maskPath =
        outputs.size() > 1 ? std::optional(outputs[1]) : std::nullopt;
    if (maskPath) names.push_back(*maskPath);
    ImageToSave mask{};
    if (r.ok()) r.Merge(MaskFile(*job, maskPath, sheet.mask.get(), &mask));
    if (mask.image) files.push_back(mask);
  }
  if (r.ok()) r.Merge(SaveImages(files));
  if (!r.ok() && sheet.outputWanted && sheet.maskWanted) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : "\n") + n;
    r.Tell("", SystemText(TextId::kSheetNotWritten, {list}));
  }
  return r;
}

bool RecordRefused(const Result& r) {
  return r.status == Status::kBadInput && (r.step == kRecordStep || r.step == kClassifyStep);
}

Result RunProcessJob(std::unique_ptr<ProcessJob> job) {
  Result r = ProcessSheet(std::move(job));
  TellNotices(r, CurrentNotifier());
  return r;
}

}  // namespace fenrik
