#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/latest_task.h"

namespace fenrik {
namespace {

using namespace std::chrono_literals;

// Four threads post 400 tasks while one is running slowly: tasks never overlap, the waiting ones
// are replaced (and what they held is let go), and the last task posted is the last one run.
TEST(LatestTaskThreads, OnlyTheNewestWaitingTaskRunsAndNoneOverlap) {
  std::atomic<int> running{0}, overlaps{0}, runs{0};
  std::mutex m;
  std::vector<int> order;
  auto held = std::make_shared<int>(0);
  {
    LatestTaskRunner runner;
    const auto task = [&](int n) {
      return [&, n, held] {
        if (running++ > 0) ++overlaps;
        std::this_thread::sleep_for(200us);
        {
          std::lock_guard lock(m);
          order.push_back(n);
        }
        ++runs;
        --running;
      };
    };
    std::vector<std::thread> posters;
    std::atomic<int> next{0};
    for (int t = 0; t < 4; ++t)
      posters.emplace_back([&] {
        for (int i = 0; i < 100; ++i) runner.Post(task(next++));
      });
    for (auto& p : posters) p.join();
    runner.Post(task(1000));  // posted after every other
    runner.WaitIdle();
    EXPECT_FALSE(runner.Busy());
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_LT(runs.load(), 401);
    std::lock_guard lock(m);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), 1000);
  }
  EXPECT_EQ(held.use_count(), 1);  // no task, run or dropped, still holds it
}

// A dropped task never runs; destroying the runner lets the running task finish and joins.
TEST(LatestTaskThreads, DroppedTasksNeverRunAndDestructionFinishesTheRunningOne) {
  std::atomic<bool> started{false}, release{false}, finished{false}, droppedRan{false};
  {
    LatestTaskRunner runner;
    runner.Post([&] {
      started = true;
      while (!release) std::this_thread::yield();
      std::this_thread::sleep_for(5ms);
      finished = true;
    });
    while (!started) std::this_thread::yield();
    runner.Post([&] { droppedRan = true; });
    runner.DropWaiting();
    EXPECT_TRUE(runner.Busy());
    release = true;
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(droppedRan);
}

}  // namespace
}  // namespace fenrik
