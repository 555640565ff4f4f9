#include "lineart/process_job.h"

#include <string>
#include <vector>

#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "common/text.h"
#include "common/texts.h"
#include "output/output_type.h"
#include "output/save_image.h"

namespace fenrik {
namespace {

constexpr char kRecordStep[] = "record";
constexpr char kClassifyStep[] = "classify";

// SaveImage, and when it refused the name, the caller's own failure box after its refusal.
Result Save(const std::uint8_t* image, const std::string& path, const char* cue) {
  Result r = SaveImage(image, path);
  if (r.status == Status::kRefused) r.Tell(cue, SystemText(TextId::kWriteFailed, {path}));
  return r;
}

Result SaveMask(const ProcessJob& job, const std::uint8_t* mask) {
  if (job.outputPath.size() < 4) return {};  // the output's own name was refused already
  // Called only when the job writes a mask: a second file missing is a name that did not fit.
  const std::vector<std::string> files = OutputFiles(
      job.outputPath, OutputSpec{job.outputType, job.makeMask, job.noProcessing, job.maskSuffix});
  const std::string* maskPath = files.size() > 1 ? &files[1] : nullptr;
  if (!maskPath) {
    const std::string stem = job.outputPath.substr(0, job.outputPath.size() - 4);
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kIya, SystemText(TextId::kNameTooLong, {stem + job.maskSuffix}));
  }
  if (!mask) {
    return Result::Failure(Status::kNoMemory, "mask", "out of memory")
        .Tell(cue::kDame,
              WithReason(SystemText(TextId::kWriteFailed, {*maskPath}), "out of memory"));
  }
  return Save(mask, *maskPath, cue::kDame);
}

}  // namespace

Result ProcessSheet(std::unique_ptr<ProcessJob> job) {
  if (!job || !job->image) return Result::Failure(Status::kBadInput, kRecordStep, "no sheet");
  if (job->base && DibDepth(job->base.get()) != 24)
    return Result::Failure(Status::kBadInput, kRecordStep, "base not 24 bits");
  if (job->outputPath.size() > kMaxPathBytes) {
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kIya, SystemText(TextId::kNameTooLong, {job->outputPath}));
  }

  RenderedSheet sheet = RenderSheet(*job, std::move(job->image));
  Result r = std::move(sheet.result);
  if (!r.ok()) return r;
  if (sheet.outputWanted) {
    if (!sheet.output) {
      r.Merge(Result::Failure(Status::kNoMemory, "convert", "out of memory")
                  .Tell(cue::kDame, SystemText(TextId::kOutOfMemory, {job->outputPath})));
    } else {
      // Without processing the sheet itself is written, and its failure is a refusal.
      r.Merge(
          Save(sheet.output.get(), job->outputPath, job->noProcessing ? cue::kIya : cue::kDame));
      sheet.output.reset();
    }
  }
  if (sheet.maskWanted) r.Merge(SaveMask(*job, sheet.mask.get()));
  return r;
}

bool RecordRefused(const Result& r) {
  return r.status == Status::kBadInput && (r.step == kRecordStep || r.step == kClassifyStep);
}

unsigned RunProcessJob(std::unique_ptr<ProcessJob> job) {
  const Result r = ProcessSheet(std::move(job));
  TellNotices(r, CurrentNotifier());
  return RecordRefused(r) ? 1 : 0;
}

}  // namespace fenrik
