#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fenrik {

// One worker thread for a stream of tasks of which only the newest matters (a preview following
// its settings): a task handed in while an earlier one still waits replaces that one, so at most
// the running task and the newest waiting one exist. Tasks run one after another, never at once.
class LatestTaskRunner {
 public:
  LatestTaskRunner() = default;
  // Drops what waits and waits for the running task.
  ~LatestTaskRunner();
  LatestTaskRunner(const LatestTaskRunner&) = delete;
  LatestTaskRunner& operator=(const LatestTaskRunner&) = delete;

  // Hands in a task, replacing one still waiting. The thread starts with the first task; when no
  // thread can be had the task runs here instead, so it is never lost.
  void Post(std::function<void()> task);
  // Drops the task still waiting, if any; a running one goes on.
  void DropWaiting();
  // True while a task runs or waits.
  bool Busy() const;
  // Returns once no task runs or waits.
  void WaitIdle() const;

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable idle_;
  std::function<void()> waiting_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace fenrik
