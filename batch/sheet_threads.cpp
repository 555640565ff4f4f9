#include "batch/sheet_threads.h"

#include <algorithm>
#include <thread>

namespace fenrik {

int LoneSheetThreads() {
  // Past four the bands' meetings and the memory's speed eat what more threads would give.
  constexpr unsigned kMost = 4;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMost));
}

}  // namespace fenrik
