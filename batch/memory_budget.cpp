/*
 * Works out how many bytes the process can still be given, and rations bytes among sheets in
 * flight. The estimate starts at the largest value and is lowered by each source that can be read:
 * the host's available memory, the cgroup limits and the process's own resource limits.
 * MemoryBudget admits callers by ticket under one mutex and one condition variable: Acquire waits,
 * while Release and Cancel wake the waiters. The bytes released have to match the bytes acquired,
 * which HoldMemory ensures by tying both to one shared pointer.
 */
#include "batch/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace fenrik {
namespace {

// Equal to the defaults in ProcessMemoryLimits, so a limit that was not set compares equal to it,
// and it gives way to any smaller value in a min.
constexpr std::uint64_t kNone = UINT64_MAX;

// Reads the number at the front and ignores what follows, so "2048 kB" gives 2048. Text that
// starts with no digit, such as "max", and a value past 64 bits give none.
std::optional<std::uint64_t> Number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> FileNumber(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return Number(line);
}

// The value after `key` in a file of "key value [kB]" lines (meminfo, status, memory.stat).
std::optional<std::uint64_t> KeyedValue(const std::string& path, std::string_view key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0) continue;
    const char next = line[key.size()];
    // The character after the key has to end it, so a longer key that merely starts the same way
    // is passed over.
    if (next != ' ' && next != '\t' && next != ':') continue;
    const auto value = Number(std::string_view(line).substr(key.size() + (next == ':' ? 1 : 0)));
    if (!value) return std::nullopt;
    // "MemAvailable: 2048 kB" gives 2097152; a line without the unit is taken as it stands.
    return line.find("kB") != std::string::npos ? *value * 1024 : *value;
  }
  return std::nullopt;
}

// Stops at 0 when usage is at or above the limit, where the unsigned subtraction would otherwise
// wrap to a huge room.
std::uint64_t Room(std::uint64_t limit, std::uint64_t used) {
  return limit > used ? limit - used : 0;
}

struct Mount {
  std::string root, point, type, options;
};

// The cgroup file systems, from the process's mount table.
std::vector<Mount> CgroupMounts(const std::string& root) {
  std::vector<Mount> out;
  std::ifstream in(root + "/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream ss(line);
    std::string id, parent, dev, word, source;
    Mount m;
    ss >> id >> parent >> dev >> m.root >> m.point;
    // The optional fields of a mountinfo line vary in number and end at a lone "-"; type, source
    // and options follow it.
    while (ss >> word && word != "-") {
    }
    ss >> m.type >> source >> m.options;
    if (m.type == "cgroup2" || m.type == "cgroup") out.push_back(std::move(m));
  }
  return out;
}

// Compares whole comma-separated words, so "memory" is not found inside "memory2". Past the last
// word the missing comma counts as the list's end, which moves the position beyond the size and
// ends the loop.
bool HasWord(std::string_view list, std::string_view word) {
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    if (list.substr(at, comma - at) == word) return true;
    at = comma + 1;
  }
  return false;
}

// The tightest room under the limits of the process's group and of every group above it, up to
// the hierarchy's mount. v1 writes "no limit" as a huge page-aligned value, v2 as "max".
std::optional<std::uint64_t> GroupRoom(const std::string& mount, const std::string& group,
                                       bool v2) {
  std::optional<std::uint64_t> tightest;
  std::string folder = mount + group;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // When the group's folder is not there under this mount, only the limits at the mount itself are
  // read.
  if (!std::filesystem::is_directory(folder)) folder = mount;
  for (;;) {
    const auto limit = FileNumber(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    // In v2 "max" is not a number, so limit is empty and this level sets no bound.
    if (limit && (v2 || *limit < (std::uint64_t{1} << 62))) {
      std::uint64_t used =
          FileNumber(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes")).value_or(0);
      // File pages nobody is using are given back on demand: they are room.
      const auto idle =
          KeyedValue(folder + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file");
      // With a limit of 1000, usage of 800 and 300 idle, 500 count as used and the room is 500.
      // The min keeps used from wrapping when the idle figure, read later from another file, is
      // the larger.
      used -= std::min(used, idle.value_or(0));
      const std::uint64_t room = Room(*limit, used);
      tightest = tightest ? std::min(*tightest, room) : room;
    }
    const std::size_t slash = folder.rfind('/');
    // For group "/a/b" the folders visited are a/b, then a, then the mount itself; the walk does
    // not rise above the mount.
    if (folder.size() <= mount.size() || slash == std::string::npos || slash < mount.size()) break;
    folder.resize(slash);
  }
  return tightest;
}

std::optional<std::uint64_t> CgroupsRoom(const std::string& root) {
  const std::vector<Mount> mounts = CgroupMounts(root);
  std::optional<std::uint64_t> tightest;
  std::ifstream in(root + "/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    // "hierarchy:controllers:path"; v2's is "0::path".
    const std::size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(a + 1, b - a - 1);
    const bool v2 = line.compare(0, a, "0") == 0 && controllers.empty();
    if (!v2 && !HasWord(controllers, "memory")) continue;
    // These places stand when the mount table lists no matching mount.
    std::string point = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory", mountRoot = "/";
    for (const Mount& m : mounts)
      if (v2 ? m.type == "cgroup2" : (m.type == "cgroup" && HasWord(m.options, "memory"))) {
        point = m.point;
        mountRoot = m.root;
        break;
      }
    // A mount of a group below the root shows that group at its mount point.
    std::string group = line.substr(b + 1);
    // With a mount root of "/box" and a group "/box/job", the folder to read is "/job" below the
    // mount point.
    if (mountRoot != "/" && group.compare(0, mountRoot.size(), mountRoot) == 0)
      group = group.substr(mountRoot.size());
    if (const auto room = GroupRoom(root + point, group, v2))
      tightest = tightest ? std::min(*tightest, *room) : *room;
  }
  return tightest;
}

}  // namespace

ProcessMemoryLimits CurrentMemoryLimits() {
  ProcessMemoryLimits out;
  rlimit r{};
  // The soft limit is the one the kernel enforces; an unlimited or unreadable one leaves the field
  // at its default.
  if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) out.addressSpace = r.rlim_cur;
  if (::getrlimit(RLIMIT_DATA, &r) == 0 && r.rlim_cur != RLIM_INFINITY) out.data = r.rlim_cur;
  return out;
}

std::optional<std::uint64_t> AvailableMemory(const std::string& root,
                                             const ProcessMemoryLimits& limits) {
  std::uint64_t tightest = kNone;
  if (const auto host = KeyedValue(root + "/proc/meminfo", "MemAvailable"))
    tightest = std::min(tightest, *host);
  if (const auto room = CgroupsRoom(root)) tightest = std::min(tightest, *room);
  const std::string status = root + "/proc/self/status";
  // If the status file cannot be read, usage counts as 0 and the whole limit is taken as room.
  if (limits.addressSpace != kNone)
    tightest =
        std::min(tightest, Room(limits.addressSpace, KeyedValue(status, "VmSize").value_or(0)));
  if (limits.data != kNone)
    tightest = std::min(tightest, Room(limits.data, KeyedValue(status, "VmData").value_or(0)));
  if (tightest == kNone) return std::nullopt;
  return tightest;
}

std::optional<std::uint64_t> AvailableMemory() {
  // This tests whether there is a figure, not its value: a room of 0 is returned as it is and does
  // not lead to the fallback.
  if (const auto room = AvailableMemory("", CurrentMemoryLimits())) return room;
  // No /proc to read: what the C library can tell.
  const long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return std::nullopt;
  return std::uint64_t(pages) * std::uint64_t(size);
}

std::uint64_t DefaultMemoryLimit(std::optional<std::uint64_t> room) {
  if (!room) return 0;
  return std::max<std::uint64_t>(*room / 2, 1);
}

std::uint64_t DefaultMemoryLimit() { return DefaultMemoryLimit(AvailableMemory()); }

std::optional<std::uint64_t> ParseMemorySize(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Checked before multiplying: up to this bound, value * 10 + 9 still fits in 64 bits.
    if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + std::uint64_t(text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  std::string unit;
  // All that follows the digits is the unit, blanks included, so "1 K" matches no unit and is
  // refused.
  for (; i < text.size(); ++i)
    unit.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
  int shift = -1;
  if (unit.empty() || unit == "B") shift = 0;
  for (const auto& [letter, s] : {std::pair{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}})
    if (unit == std::string(1, letter) || unit == std::string(1, letter) + "B" ||
        unit == std::string(1, letter) + "IB")
      shift = s;
  // The bound is shifted down instead of the value up, so the test itself cannot overflow. "2M"
  // gives 2097152; "16777216T" would be 2 to the 64th and is refused.
  if (shift < 0 || value == 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift))
    return std::nullopt;
  return value << shift;
}

MemoryBudget::MemoryBudget(std::uint64_t limit) : limit_(limit) {}

bool MemoryBudget::Acquire(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  // With a limit of 100 and 60 in flight, a request for 40 enters and one for 50 waits; a request
  // for 10 behind the 50 waits too, since serving_ has not reached its ticket. The inner min keeps
  // the subtraction from wrapping when a sheet admitted alone has taken inFlight_ past limit_.
  changed_.wait(lock, [&] {
    return cancelled_ || (ticket == serving_ && (limit_ == 0 || inFlight_ == 0 ||
                                                 bytes <= limit_ - std::min(limit_, inFlight_)));
  });
  // The turn is left unserved, which holds nobody up: cancelled_ is not reset, so later callers
  // return here as well.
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
  // Everyone is woken because only the holder of the ticket being served can go on, and waking a
  // single waiter might pick another.
  changed_.notify_all();
}

void MemoryBudget::Cancel() {
  {
    // Set under the mutex so that a waiter cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

MemoryHold HoldMemory(const std::shared_ptr<MemoryBudget>& budget, std::uint64_t bytes) {
  if (!budget->Acquire(bytes)) return nullptr;
  // The deleter frees no object: it gives the bytes back. Its own copy of budget keeps the mutex
  // and counters alive until the last hold is gone.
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
