/*
 * Wraps ProcessSheet in a runner that counts itself in before the hold-back and out after the
 * work.
 */
#include "tests/support/watched_jobs.h"

#include <algorithm>
#include <thread>

#include "batch/process_sheet.h"

namespace fenrik::testing {

JobRunner WatchedJobs::Runner() {
  return [this](std::unique_ptr<ProcessJob> job) {
    {
      std::lock_guard lock(mutex_);
      most_ = std::max(most_, ++running_);
    }
    // The mutex is free here; sleeping under it would keep jobs from overlapping.
    std::this_thread::sleep_for(holdBack_);
    Result r = ProcessSheet(std::move(job));
    std::lock_guard lock(mutex_);
    --running_;
    return r;
  };
}

int WatchedJobs::Most() const {
  std::lock_guard lock(mutex_);
  return most_;
}

}  // namespace fenrik::testing
