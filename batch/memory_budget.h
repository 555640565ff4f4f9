#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fenrik {

// The process's own resource limits on memory (none: the largest value).
struct ProcessMemoryLimits {
  std::uint64_t addressSpace = UINT64_MAX;  // RLIMIT_AS
  std::uint64_t data = UINT64_MAX;          // RLIMIT_DATA
};
ProcessMemoryLimits CurrentMemoryLimits();

// What the process can be given now, in bytes: the tightest of the host's MemAvailable, the room
// left under each cgroup limit above the process (v2 memory.max, v1 memory.limit_in_bytes, less
// what the group holds but cannot give back), and the room left under RLIMIT_AS and RLIMIT_DATA.
// 0 when a limit leaves no room; none when nothing can be told (no /proc: the C library's count
// of free pages stands in).
std::optional<std::uint64_t> AvailableMemory();
// The same, reading /proc and /sys under `root` ("/" for the host's own), with nothing in place
// of what is not there.
std::optional<std::uint64_t> AvailableMemory(const std::string& root,
                                             const ProcessMemoryLimits& limits);

// The budget a run has when none is given: half of what the system can give now, and never
// less than one byte, since 0 is no limit: a group with no room refuses every sheet it could
// not hold rather than take the host's room. No limit when nothing can be told.
std::uint64_t DefaultMemoryLimit();
// The same for the room given.
std::uint64_t DefaultMemoryLimit(std::optional<std::uint64_t> room);

// A size as the user writes it: a whole number of bytes, or of K, M, G or T (powers of 1024,
// either case, an optional "B" or "iB" after). None for anything else, and for 0.
std::optional<std::uint64_t> ParseMemorySize(std::string_view text);

// Bytes that the sheets in flight may hold together. A sheet is admitted when its working set
// fits beside the ones in flight. A sheet that could never fit (Fits) is refused before it is
// read (CheckSheetMemory); one already in hand, a scanned sheet, is admitted once none is in
// flight, so it runs alone. Sheets are admitted in the order they ask, so a large one is not
// passed over for ever by small ones behind it.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit);  // 0: no limit

  // Waits for room; false (nothing held) when Cancel came first.
  bool Acquire(std::uint64_t bytes);
  void Release(std::uint64_t bytes);
  // Wakes every waiter with false, and every later Acquire returns false at once.
  void Cancel();

  std::uint64_t limit() const { return limit_; }
  // Whether `bytes` can ever be admitted beside nothing else.
  bool Fits(std::uint64_t bytes) const { return limit_ == 0 || bytes <= limit_; }
  std::uint64_t InFlight() const;
  // The most that was in flight at once.
  std::uint64_t Peak() const;

 private:
  const std::uint64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t inFlight_ = 0;
  std::uint64_t peak_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  bool cancelled_ = false;
};

// Room taken in a budget, given back when its last copy goes (a sheet's hold travels with it
// through queues and into its job's end).
using MemoryHold = std::shared_ptr<void>;
// Waits for room as Acquire does; the hold keeps the budget alive.
MemoryHold HoldMemory(const std::shared_ptr<MemoryBudget>& budget, std::uint64_t bytes);

}  // namespace fenrik
