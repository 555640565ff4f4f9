#include "batch/job_tracker.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

namespace fenrik {

JobTracker::~JobTracker() { WaitAll(); }

bool JobTracker::Start(std::function<void()> work) {
  auto shared = std::make_shared<std::function<void()>>(std::move(work));
  {
    std::lock_guard lock(mutex_);
    ReapLocked();
    try {
      threads_.emplace_back([this, shared] {
        // A thread is named after the one that starts it; a worker started by the scanner's
        // reader would pass for the backend's thread that the reader waits to see gone.
        ::pthread_setname_np(::pthread_self(), kWorkerThreadName);
        (*shared)();
        *shared = nullptr;  // what the work holds goes before the worker counts as done
        std::lock_guard done(mutex_);
        --running_;
        finished_.push_back(std::this_thread::get_id());
        idle_.notify_all();
      });
      ++running_;
      return true;
    } catch (...) {
      // No thread to be had: fall through and do the work here.
    }
  }
  (*shared)();
  return false;
}

int JobTracker::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void JobTracker::ReapLocked() {
  // These threads have left their last locked section: joining them here cannot wait on us.
  for (const auto id : finished_) {
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [id](const std::thread& t) { return t.get_id() == id; });
    if (it == threads_.end()) continue;
    it->join();
    threads_.erase(it);
  }
  finished_.clear();
}

void JobTracker::WaitAll() {
  std::vector<std::thread> all;
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    all.swap(threads_);
    finished_.clear();
  }
  for (auto& t : all) t.join();
}

}  // namespace fenrik
