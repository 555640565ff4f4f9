#include "batch/scan_intake.h"

#include <utility>

#include "batch/make_job.h"
#include "batch/sheet_threads.h"
#include "common/limits.h"
#include "imaging/checks.h"

namespace fenrik {

ScanIntake::ScanIntake(BatchEngine& engine, NamePattern pattern, int firstNumber,
                       std::uint64_t memoryLimit)
    : engine_(engine),
      pattern_(std::move(pattern)),
      budget_(std::make_shared<MemoryBudget>(memoryLimit)),
      counter_(firstNumber) {}

void ScanIntake::SetWork(const SheetWork& work) {
  std::lock_guard lock(mutex_);
  work_ = work;
}

MemoryHold ScanIntake::MakeRoom(const std::uint8_t* sheet) {
  SheetWork work;
  {
    std::lock_guard lock(mutex_);
    work = work_;
  }
  return HoldMemory(budget_, SheetWorkingSet(ShapeOfImage(ViewOfDib(sheet)), work));
}

Intake ScanIntake::Take(UniqueDib sheet, const JobSource& source, JobRunner run, Ended ended,
                        std::optional<MemoryHold> hold) {
  Intake in;
  if (!CheckSheetDepth(sheet.get()).ok()) {
    counts_->failed.fetch_add(1);
    in.end = Intake::End::kDepthRefused;
    return in;
  }
  {
    std::lock_guard lock(mutex_);
    in.name = NumberedName(pattern_, counter_);
    // The counter has outgrown the name's 259 bytes: no later sheet can be named either.
    if (in.name.size() > kMaxPathBytes) {
      counts_->failed.fetch_add(1);
      in.end = Intake::End::kNameTooLong;
      return in;
    }
    ++counter_;
  }
  taken_.fetch_add(1);
  // A sheet read is never dropped: when the sheets in hand fill the budget, this one waits here
  // until it fits.
  if (!hold) hold = MakeRoom(sheet.get());
  std::unique_ptr<ProcessJob> job =
      MakeJob(std::move(sheet), in.name, source.settings, source.colors, source.base);
  job->thinThreads = LoneSheetThreads();  // sheets come one at a time: each may use more cores
  engine_.Push(std::move(job), std::move(run),
               [counts = counts_, hold = std::move(*hold),
                ended = std::move(ended)](const Result& r) mutable {
                 hold.reset();  // the sheet and what its job made are gone
                 (r.ok() ? counts->written : counts->failed).fetch_add(1);
                 if (ended) ended(r);
               });
  return in;
}

}  // namespace fenrik
