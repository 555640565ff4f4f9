/*
 * Tests how much memory a batch run may use and how its sheets share it. The first half covers
 * calculations: reading a size given as text, finding the room left by the host, cgroups and
 * rlimits, and halving that room into a default limit. The second half exercises MemoryBudget,
 * where Acquire blocks until the bytes may be taken and Release gives them back. Asker makes a
 * blocking Acquire on its own thread, so that a test can watch whether it waits and then free the
 * bytes it waits for.
 */
#include "batch/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

using namespace std::chrono_literals;

// Units count in powers of 1024 and may be lower case, so 2KiB is 2 * 1024 = 2048. Zero is
// refused, as are signs, fractions, spaces and surplus letters. The last two cases overflow:
// 99999999999T fits 64 bits only until it is multiplied by 2^40, and 18446744073709551616 is 2^64,
// one more than the type holds.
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

// Asks the real machine the tests run on; value_or(0) makes an unknown amount fail just as zero
// does.
TEST(AvailableMemory, IsKnownHere) { EXPECT_GT(AvailableMemory().value_or(0), 0u); }

// The tightest room of the host, every cgroup above the process and its rlimits, read from a
// fake /proc and /sys under a folder of its own.
TEST(AvailableMemory, IsTheTightestOfHostCgroupsAndRlimits) {
  constexpr std::uint64_t G = 1ull << 30, M = 1ull << 20;
  const std::string meminfo = "MemTotal: 33554432 kB\nMemAvailable: 16777216 kB\n";  // 16G
  // In a mountinfo line the fifth field is the mount point and the file system type follows the
  // lone dash; for v1 the controllers stand in the last field.
  const std::string v2Mount = "30 1 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
  const std::string v1Mount =
      "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
      "41 36 0:37 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
  // 100M of address space and 50M of data, the amounts taken off in the rlimit cases below.
  const std::string status = "Name: fenrik-batch\nVmSize: 102400 kB\nVmData: 51200 kB\n";
  // What v1 reports when no limit is set: 2^63 - 4096, the largest signed 64-bit value rounded
  // down to a page.
  const std::string noV1Limit = "9223372036854771712";
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    // The address space limit comes first, then the data limit; UINT64_MAX leaves that one
    // unlimited.
    ProcessMemoryLimits limits;
    std::optional<std::uint64_t> room;  // none: nothing told
  };
  // A group's room is its limit less its usage, with inactive file pages not counted as used: 4G -
  // (1.5G - 0.5G) = 3G in the first v2 case, and 2048M - (512M - 256M) = 1792M for v1. The
  // smallest room along the path wins, and a group past its limit gives 0 instead of wrapping
  // round. When the group's own folder is missing, the limit at the mount point still counts: 3G -
  // 1G = 2G.
  const std::vector<Case> cases = {
      {"the host alone", {{"proc/meminfo", meminfo}}, {}, 16 * G},
      {"nothing to read", {}, {}, std::nullopt},
      {"a v2 limit on the process's own group, less what it holds but its idle file pages",
       {{"proc/meminfo", meminfo},
        {"proc/self/mountinfo", v2Mount},
        {"proc/self/cgroup", "0::/jobs/run\n"},
        {"sys/fs/cgroup/jobs/run/memory.max", "4294967296\n"},
        {"sys/fs/cgroup/jobs/run/memory.current", "1610612736\n"},
        {"sys/fs/cgroup/jobs/run/memory.stat", "anon 1073741824\ninactive_file 536870912\n"},
        {"sys/fs/cgroup/jobs/memory.max", "max\n"},
        {"sys/fs/cgroup/jobs/memory.current", "1610612736\n"}},
       {},
       3 * G},
      {"a v2 limit on a parent group is tighter than the group's own",
       {{"proc/meminfo", meminfo},
        {"proc/self/mountinfo", v2Mount},
        {"proc/self/cgroup", "0::/jobs/run\n"},
        {"sys/fs/cgroup/jobs/run/memory.max", "max\n"},
        {"sys/fs/cgroup/jobs/run/memory.current", "536870912\n"},
        {"sys/fs/cgroup/jobs/memory.max", "2147483648\n"},
        {"sys/fs/cgroup/jobs/memory.current", "1073741824\n"}},
       {},
       1 * G},
      {"a group over its limit has no room",
       {{"proc/meminfo", meminfo},
        {"proc/self/mountinfo", v2Mount},
        {"proc/self/cgroup", "0::/a\n"},
        {"sys/fs/cgroup/a/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/a/memory.current", "2147483648\n"}},
       {},
       0},
      {"a v1 group at its limit has none, however much the host has",
       {{"proc/meminfo", meminfo},
        {"proc/self/mountinfo", v1Mount},
        {"proc/self/cgroup", "4:memory:/box\n"},
        {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "1073741824\n"},
        {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "1073741824\n"}},
       {},
       0},
      {"a v1 memory limit, the hierarchy shared with no other controller",
       {{"proc/meminfo", meminfo},
        {"proc/self/mountinfo", v1Mount},
        {"proc/self/cgroup", "4:memory:/box/7\n3:cpu:/box/7\n0::/\n"},
        {"sys/fs/cgroup/memory/box/7/memory.limit_in_bytes", "2147483648\n"},
        {"sys/fs/cgroup/memory/box/7/memory.usage_in_bytes", "536870912\n"},
        {"sys/fs/cgroup/memory/box/7/memory.stat", "cache 0\ntotal_inactive_file 268435456\n"},
        {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", noV1Limit},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", noV1Limit}},
       {},
       1792 * M},
      {"v1 without a limit anywhere",
       {{"proc/meminfo", meminfo},
        {"proc/self/mountinfo", v1Mount},
        {"proc/self/cgroup", "4:memory:/box\n"},
        {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", noV1Limit},
        {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "536870912\n"}},
       {},
       16 * G},
      {"v1 mounted beside other controllers, and a group's folder not to be found",
       {{"proc/meminfo", meminfo},
        {"proc/self/mountinfo",
         "40 36 0:36 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n"},
        {"proc/self/cgroup", "2:cpu,memory:/gone\n"},
        {"sys/fs/cgroup/cpu,memory/memory.limit_in_bytes", "3221225472\n"},
        {"sys/fs/cgroup/cpu,memory/memory.usage_in_bytes", "1073741824\n"}},
       {},
       2 * G},
      {"RLIMIT_AS, less the address space in use",
       {{"proc/meminfo", meminfo}, {"proc/self/status", status}},
       {2 * G, UINT64_MAX},
       2 * G - 100 * M},
      {"RLIMIT_DATA, less the data in use",
       {{"proc/meminfo", meminfo}, {"proc/self/status", status}},
       {UINT64_MAX, 1 * G},
       1 * G - 50 * M},
      {"RLIMIT_DATA already passed",
       {{"proc/meminfo", meminfo}, {"proc/self/status", status}},
       {UINT64_MAX, 10 * M},
       0},
      {"junk in every file counts as nothing told",
       {{"proc/meminfo", "MemAvailable: lots\n"},
        {"proc/self/mountinfo", "garbage\n"},
        {"proc/self/cgroup", "0::\n:::\nnonsense\n"},
        {"sys/fs/cgroup/memory.max", "-5\n"}},
       {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, so that limits written for one cannot tighten the next.
    testing::TempDir root;
    for (const auto& [path, text] : c.files) {
      // The paths in the table have no leading slash: with one, operator/ would drop the root and
      // name the real /proc or /sys.
      const std::filesystem::path file = root.path() / path;
      std::filesystem::create_directories(file.parent_path());
      // The temporary stream closes at the end of the statement, so the text is on file before
      // AvailableMemory reads it.
      std::ofstream(file) << text;
    }
    EXPECT_EQ(AvailableMemory(root.path().string(), c.limits), c.room);
  }
}

// Half the room; a room of nothing is the smallest budget, not none (0 would let every sheet
// in), and only a room that cannot be told at all leaves the run without a limit.
TEST(DefaultMemoryLimit, IsHalfTheRoomAndNeverNoLimitForNoRoom) {
  constexpr std::uint64_t G = 1ull << 30;
  // Halving rounds down, so 3 gives 1, but the result is held to at least 1: 1 / 2 would be 0.
  const std::pair<std::optional<std::uint64_t>, std::uint64_t> cases[] = {
      {16 * G, 8 * G}, {3, 1}, {1, 1}, {0, 1}, {std::nullopt, 0}};
  for (const auto& [room, budget] : cases)
    EXPECT_EQ(DefaultMemoryLimit(room), budget) << room.value_or(UINT64_MAX);
}

// Acquire on a thread of its own; done() says whether it has returned.
class Asker {
 public:
  Asker(MemoryBudget& budget, std::uint64_t bytes)
      : thread_([this, &budget, bytes] {
          // got_ is stored before done_, so a test that has seen done() return true reads the
          // final answer from got().
          got_ = budget.Acquire(bytes);
          done_ = true;
        }) {}
  // Joining waits for Acquire to return, so a test must release enough bytes or cancel before its
  // Asker goes out of scope. The budget is held by reference and has to be declared before the
  // Asker.
  ~Asker() { thread_.join(); }
  bool done() const { return done_; }
  bool got() const { return got_; }
  // Whether it returns within a generous time; a slow machine only makes this pass late.
  bool Returns() {
    // At most 500 sleeps of 10 ms, about five seconds.
    for (int i = 0; i < 500 && !done_; ++i) std::this_thread::sleep_for(10ms);
    return done_;
  }

 private:
  // The flags are declared before the thread so that they are initialised before it starts and
  // writes to them.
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
  // 60 + 50 = 110 is over 100, so the two were never held together: the peak stays 60 and only the
  // second's 50 are left.
  EXPECT_EQ(budget.InFlight(), 50u);
  EXPECT_EQ(budget.Peak(), 60u);
}

// A sheet in hand (a scanned one) is never refused: once nothing else is in flight it starts.
// One still on disk that could never fit is refused before it is read (see CheckSheetMemory).
TEST(MemoryBudget, ASheetLargerThanTheWholeBudgetRunsAlone) {
  MemoryBudget budget(100);
  EXPECT_TRUE(budget.Fits(100));
  EXPECT_FALSE(budget.Fits(101));
  EXPECT_TRUE(MemoryBudget(0).Fits(UINT64_MAX));
  ASSERT_TRUE(budget.Acquire(500));  // nothing in flight: it starts
  Asker small(budget, 1);
  EXPECT_TRUE(StillWaits(small));
  budget.Release(500);
  ASSERT_TRUE(small.Returns());
  Asker large(budget, 500);
  EXPECT_TRUE(StillWaits(large));  // not beside the small one
  // The budget counts bytes, not owners, so the test's thread can give back the byte that the
  // small Asker took.
  budget.Release(1);
  ASSERT_TRUE(large.Returns());
}

TEST(MemoryBudget, SheetsStartInTheOrderTheyAsk) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Acquire(90));
  Asker large(budget, 50);
  // The pause also gives the large request time to reach Acquire and queue up; without it the
  // small one might ask first.
  ASSERT_TRUE(StillWaits(large));
  Asker small(budget, 5);  // would fit now, but the large one asked first
  EXPECT_TRUE(StillWaits(small));
  budget.Release(90);
  ASSERT_TRUE(large.Returns());
  // Nothing is released in between, as 50 + 5 fit together.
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
  // Cancelling lasts: on this full budget the call would block for good if only the present
  // waiters had been woken. The 10 bytes taken earlier stay in flight.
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
        // From 1 to 400 bytes: each request fits the budget by itself, but eight at once can ask
        // for up to 3200.
        const std::uint64_t bytes = 1 + random() % 400;
        ASSERT_TRUE(budget.Acquire(bytes));
        // The test's own count is raised after Acquire and lowered before Release, so it cannot
        // exceed what the budget has granted at that moment. A value over 1000 therefore means
        // that too much was let in.
        const std::uint64_t now = held += bytes;
        // Raises most to now. A failed exchange loads the current value into m, and the loop ends
        // when that is already as large.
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
  // This second request is the telling one: the first could start under any limit, because nothing
  // was in flight.
  EXPECT_TRUE(budget.Acquire(1ull << 50));
}

}  // namespace
}  // namespace fenrik
