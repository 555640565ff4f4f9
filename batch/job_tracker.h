#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fenrik {

// What every worker is called (in /proc, ps and debuggers).
inline constexpr char kWorkerThreadName[] = "fenrik-job";

// Worker threads started at once and never waited for by whoever started them, but registered
// here so that the program's end can wait for jobs still writing.
class JobTracker {
 public:
  JobTracker() = default;
  ~JobTracker();  // waits for every worker
  JobTracker(const JobTracker&) = delete;
  JobTracker& operator=(const JobTracker&) = delete;

  // Runs `work` on a new thread. When no thread can be had, it runs here instead, so the sheet is
  // still processed; false then.
  bool Start(std::function<void()> work);
  // Workers whose work has not returned yet.
  int Running() const;
  // Waits for every worker and joins its thread.
  void WaitAll();

 private:
  void ReapLocked();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;
};

}  // namespace fenrik
