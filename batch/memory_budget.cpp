#include "batch/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <string>

namespace fenrik {
namespace {

// "MemAvailable:   17724104 kB" from /proc/meminfo.
std::uint64_t MemAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value * 1024;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

// memory.max - memory.current of the process's cgroup (v2), when it has a limit.
std::optional<std::uint64_t> CgroupRoom() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(cgroup, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return std::nullopt;
  const std::string dir = "/sys/fs/cgroup" + path;
  std::ifstream maxFile(dir + "/memory.max"), currentFile(dir + "/memory.current");
  std::string max;
  std::uint64_t current = 0;
  if (!(maxFile >> max) || max == "max" || !(currentFile >> current)) return std::nullopt;
  const std::uint64_t limit = std::stoull(max);
  return limit > current ? limit - current : 0;
}

}  // namespace

std::uint64_t AvailableMemory() {
  std::uint64_t available = MemAvailable();
  if (const auto room = CgroupRoom()) available = available ? std::min(available, *room) : *room;
  return available;
}

std::uint64_t DefaultMemoryLimit() { return AvailableMemory() / 2; }

std::optional<std::uint64_t> ParseMemorySize(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + std::uint64_t(text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  std::string unit;
  for (; i < text.size(); ++i)
    unit.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
  int shift = -1;
  if (unit.empty() || unit == "B") shift = 0;
  for (const auto& [letter, s] : {std::pair{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}})
    if (unit == std::string(1, letter) || unit == std::string(1, letter) + "B" ||
        unit == std::string(1, letter) + "IB")
      shift = s;
  if (shift < 0 || value == 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift))
    return std::nullopt;
  return value << shift;
}

MemoryBudget::MemoryBudget(std::uint64_t limit) : limit_(limit) {}

bool MemoryBudget::Acquire(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  changed_.wait(lock, [&] {
    return cancelled_ || (ticket == serving_ && (limit_ == 0 || inFlight_ == 0 ||
                                                 bytes <= limit_ - std::min(limit_, inFlight_)));
  });
  if (cancelled_) return false;
  ++serving_;
  inFlight_ += bytes;
  peak_ = std::max(peak_, inFlight_);
  changed_.notify_all();  // the next in line may fit too
  return true;
}

void MemoryBudget::Release(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    inFlight_ -= std::min(bytes, inFlight_);
  }
  changed_.notify_all();
}

void MemoryBudget::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

MemoryHold HoldMemory(const std::shared_ptr<MemoryBudget>& budget, std::uint64_t bytes) {
  if (!budget->Acquire(bytes)) return nullptr;
  return MemoryHold(budget.get(), [budget, bytes](void*) { budget->Release(bytes); });
}

std::uint64_t MemoryBudget::InFlight() const {
  std::lock_guard lock(mutex_);
  return inFlight_;
}

std::uint64_t MemoryBudget::Peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace fenrik
