#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "batch/batch_engine.h"
#include "batch/memory_budget.h"
#include "batch/naming.h"
#include "batch/sheet_cost.h"
#include "common/result.h"
#include "imaging/dib.h"

namespace fenrik {

// How a scanned sheet was taken in.
struct Intake {
  enum class End { kTaken, kDepthRefused, kNameTooLong };
  End end = End::kTaken;
  std::string name;  // the name given, or the one that would have been (too long)
};

// The scanner's sheets from their arrival to their jobs, the same for the window's capture loop
// and the tool's scan: each sheet is checked for its depth, named on from the first number, held
// to the memory budget and pushed into the engine; written and failed sheets are counted. A
// refused sheet uses no number. Sheets may arrive on any one thread at a time.
class ScanIntake {
 public:
  ScanIntake(BatchEngine& engine, NamePattern pattern, int firstNumber, std::uint64_t memoryLimit);

  // What the jobs make of each sheet from now on, for the memory a sheet holds.
  void SetWork(const SheetWork& work);
  // Waits until the budget has room for the sheet (and its job's images); the room is given back
  // when the last copy of the hold goes.
  MemoryHold MakeRoom(const std::uint8_t* sheet);

  using Ended = std::function<void(const Result&)>;
  // Checks, names and pushes the sheet, its job filled from `source`; `run` (may be empty) runs
  // the job in place of the engine's runner. `hold`: room taken for it by MakeRoom, or a null hold
  // for a sheet kept out of the budget; none: room is made here, after the checks. `ended` (may
  // be empty) is called on the worker once the job has ended and been counted.
  Intake Take(UniqueDib sheet, const JobSource& source, JobRunner run, Ended ended = {},
              std::optional<MemoryHold> hold = std::nullopt);

  // A sheet that failed before it reached the intake (the scanner's own failure).
  void CountFailed() { counts_->failed.fetch_add(1); }
  int Taken() const { return taken_.load(); }
  int Written() const { return counts_->written.load(); }
  int Failed() const { return counts_->failed.load(); }

 private:
  // Shared with the jobs, which may end after the intake has gone (the window's loop).
  struct Counts {
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
  };
  BatchEngine& engine_;
  const NamePattern pattern_;
  std::shared_ptr<MemoryBudget> budget_;
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
  std::mutex mutex_;  // the counter and the work
  int counter_;
  SheetWork work_;
  std::atomic<int> taken_{0};
};

}  // namespace fenrik
