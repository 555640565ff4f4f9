#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "batch/batch_engine.h"

namespace fenrik::testing {

// A job runner that counts the jobs running at once. Each job is held back first, so that jobs
// overlap unless something keeps them apart (a reader faster than its jobs, say).
class WatchedJobs {
 public:
  explicit WatchedJobs(std::chrono::milliseconds holdBack) : holdBack_(holdBack) {}

  // ProcessSheet after the hold-back; the runner refers to this object.
  JobRunner Runner();
  // The most jobs that ran at once.
  int Most() const;

 private:
  const std::chrono::milliseconds holdBack_;
  mutable std::mutex mutex_;
  int running_ = 0;
  int most_ = 0;
};

}  // namespace fenrik::testing
