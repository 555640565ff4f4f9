#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace fenrik::testing {

// Things a path can name besides a regular file.
enum class OddKind { kFifo, kFolder, kSocket, kDevice };

// Makes `path` name one: a FIFO with no writer, an empty folder, a bound (and closed) Unix socket,
// or a link to /dev/zero. Fails the calling test when it cannot.
void MakeOdd(OddKind kind, const std::string& path);
const char* OddKindName(OddKind kind);
inline void PrintTo(OddKind kind, std::ostream* os) { *os << OddKindName(kind); }

// Opens the FIFO for writing if the scope has not ended within `seconds`, so that a reader stuck
// on it wakes and the test fails instead of hanging. released() says whether that was needed.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::string fifo, int seconds = 10);
  ~FifoWatchdog();
  bool released() const { return released_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

}  // namespace fenrik::testing
