/*
 * Keeps one waiting slot between callers and a worker thread, with the slot and both flags guarded
 * by one mutex. If B and C are posted while A runs, C replaces B and runs next.
 */
#include "app/latest_task.h"

#include <system_error>
#include <utility>

namespace fenrik {

LatestTaskRunner::~LatestTaskRunner() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    stop_ = true;
    waiting_ = nullptr;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LatestTaskRunner::Post(std::function<void()> task) {
  if (!task) return;
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      // Released first, so the task can call back into the runner without deadlocking.
      lock.unlock();
      task();
      return;
    }
  }
  // The one replaced is destroyed outside the lock: it may hold a whole sheet.
  std::function<void()> replaced = std::exchange(waiting_, std::move(task));
  lock.unlock();
  wake_.notify_one();
}

void LatestTaskRunner::DropWaiting() {
  // Declared outside the locked block, so the task's captures are destroyed after the mutex is
  // released.
  std::function<void()> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped = std::exchange(waiting_, nullptr);
  }
  idle_.notify_all();
}

bool LatestTaskRunner::Busy() const {
  std::lock_guard lock(mutex_);
  return running_ || waiting_;
}

void LatestTaskRunner::WaitIdle() const {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !running_ && !waiting_; });
}

void LatestTaskRunner::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || waiting_; });
    if (stop_) break;
    std::function<void()> task = std::exchange(waiting_, nullptr);
    running_ = true;
    // Unlocked while the task runs, so callers can post a newer one meanwhile.
    lock.unlock();
    task();
    task = nullptr;  // what it held goes before the runner counts as idle
    lock.lock();
    running_ = false;
    if (!waiting_) idle_.notify_all();
  }
  running_ = false;
  idle_.notify_all();
}

}  // namespace fenrik
