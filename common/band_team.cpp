#include "common/band_team.h"

#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenrik {
namespace {

void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

}  // namespace

void BandTeam::Wait() {
  if (size_ == 1) return;
  const unsigned round = round_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) == size_ - 1) {
    arrived_.store(0, std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_acq_rel);
    round_.notify_all();
    return;
  }
  // The steps between meetings are short: spin a while (some hundred microseconds) before
  // sleeping, since waking a sleeper costs more than most steps take.
  for (int i = 0; i < 1 << 14; ++i) {
    if (round_.load(std::memory_order_acquire) != round) return;
    Pause();
  }
  while (round_.load(std::memory_order_acquire) == round) round_.wait(round);
}

void RunTeam(int threads, const std::function<void(int, BandTeam&)>& work) {
  BandTeam team;
  std::atomic<bool> start{false};
  std::vector<std::thread> others;
  try {
    others.reserve(threads > 1 ? static_cast<std::size_t>(threads - 1) : 0);
  } catch (const std::bad_alloc&) {
    threads = 1;
  }
  for (int k = 1; k < threads; ++k) {
    try {
      others.emplace_back([&, k] {
        start.wait(false);
        work(k, team);
      });
    } catch (const std::system_error&) {
      break;  // a smaller team does the same work
    }
  }
  team.size_ = static_cast<int>(others.size()) + 1;
  start.store(true, std::memory_order_release);
  start.notify_all();
  work(0, team);
  for (std::thread& t : others) t.join();
}

}  // namespace fenrik
