#include "batch/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace fenrik {
namespace {

using namespace std::chrono_literals;

TEST(ParseMemorySize, TakesBytesAndBinaryUnits) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  };
  const Case cases[] = {
      {"512M", 512ull << 20},
      {"4G", 4ull << 30},
      {"1g", 1ull << 30},
      {"3MB", 3ull << 20},
      {"2KiB", 2048},
      {"1T", 1ull << 40},
      {"1048576", 1 << 20},
      {"7b", 7},
      {"0", std::nullopt},
      {"0G", std::nullopt},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"1.5G", std::nullopt},
      {"-1G", std::nullopt},
      {"1 G", std::nullopt},
      {"1X", std::nullopt},
      {"1GG", std::nullopt},
      {"99999999999T", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << c.text;
}

TEST(AvailableMemory, IsKnownHere) { EXPECT_GT(AvailableMemory(), 0u); }

// Acquire on a thread of its own; done() says whether it has returned.
class Asker {
 public:
  Asker(MemoryBudget& budget, std::uint64_t bytes)
      : thread_([this, &budget, bytes] {
          got_ = budget.Acquire(bytes);
          done_ = true;
        }) {}
  ~Asker() { thread_.join(); }
  bool done() const { return done_; }
  bool got() const { return got_; }
  // Whether it returns within a generous time; a slow machine only makes this pass late.
  bool Returns() {
    for (int i = 0; i < 500 && !done_; ++i) std::this_thread::sleep_for(10ms);
    return done_;
  }

 private:
  std::atomic<bool> done_{false}, got_{false};
  std::thread thread_;
};

// Stays waiting for a while: a wrong admission would have shown by then.
bool StillWaits(const Asker& a) {
  std::this_thread::sleep_for(50ms);
  return !a.done();
}

TEST(MemoryBudget, ASheetStartsOnlyWhenItFits) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Acquire(60));
  Asker second(budget, 50);
  EXPECT_TRUE(StillWaits(second));
  budget.Release(60);
  ASSERT_TRUE(second.Returns());
  EXPECT_TRUE(second.got());
  EXPECT_EQ(budget.InFlight(), 50u);
  EXPECT_EQ(budget.Peak(), 60u);
}

TEST(MemoryBudget, ASheetLargerThanTheWholeBudgetRunsAlone) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Acquire(500));  // nothing in flight: it starts
  Asker small(budget, 1);
  EXPECT_TRUE(StillWaits(small));
  budget.Release(500);
  ASSERT_TRUE(small.Returns());
  Asker large(budget, 500);
  EXPECT_TRUE(StillWaits(large));  // not beside the small one
  budget.Release(1);
  ASSERT_TRUE(large.Returns());
}

TEST(MemoryBudget, SheetsStartInTheOrderTheyAsk) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Acquire(90));
  Asker large(budget, 50);
  ASSERT_TRUE(StillWaits(large));
  Asker small(budget, 5);  // would fit now, but the large one asked first
  EXPECT_TRUE(StillWaits(small));
  budget.Release(90);
  ASSERT_TRUE(large.Returns());
  ASSERT_TRUE(small.Returns());
  EXPECT_EQ(budget.InFlight(), 55u);
}

TEST(MemoryBudget, CancelWakesTheWaitersEmptyHanded) {
  MemoryBudget budget(10);
  ASSERT_TRUE(budget.Acquire(10));
  Asker waiting(budget, 5);
  ASSERT_TRUE(StillWaits(waiting));
  budget.Cancel();
  ASSERT_TRUE(waiting.Returns());
  EXPECT_FALSE(waiting.got());
  EXPECT_FALSE(budget.Acquire(1));
  EXPECT_EQ(budget.InFlight(), 10u);
}

TEST(MemoryBudget, ManyWorkersStayWithinTheBudget) {
  MemoryBudget budget(1000);
  std::atomic<std::uint64_t> held{0}, most{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      std::mt19937 random(t);
      for (int i = 0; i < 200; ++i) {
        const std::uint64_t bytes = 1 + random() % 400;
        ASSERT_TRUE(budget.Acquire(bytes));
        const std::uint64_t now = held += bytes;
        for (std::uint64_t m = most; now > m && !most.compare_exchange_weak(m, now);) {
        }
        held -= bytes;
        budget.Release(bytes);
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_LE(most.load(), 1000u);
  EXPECT_LE(budget.Peak(), 1000u);
  EXPECT_EQ(budget.InFlight(), 0u);
}

TEST(MemoryBudget, NoLimitAdmitsEverything) {
  MemoryBudget budget(0);
  EXPECT_TRUE(budget.Acquire(1ull << 50));
  EXPECT_TRUE(budget.Acquire(1ull << 50));
}

}  // namespace
}  // namespace fenrik
