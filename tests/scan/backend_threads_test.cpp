// Waiting for a backend's reader thread to settle before it may be cancelled.
#include "scan/detail/backend_threads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace fenrik {
namespace {

using namespace std::chrono_literals;

constexpr char kName[] = "fenrik-bt-test";

// A thread started by a thread of that name, as the backend's reader is started by ours: it
// carries the name from its first moment.
template <class F>
std::thread Named(F work) {
  std::atomic<bool> named{false};
  std::thread t([&named, work] {
    NameThisThread(kName);
    named = true;
    work();
  });
  while (!named) std::this_thread::yield();
  return t;
}

void Spin(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// A reader that works a while in user space, then blocks writing into a full pipe: only then
// may it be cancelled.
TEST(BackendThreads, IdleWaitsUntilTheReaderBlocksOnItsPipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::vector<char> fill(4096, 'x');
  while (::write(fds[1], fill.data(), fill.size()) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);
  std::atomic<bool> writing{false}, written{false};
  std::thread reader = Named([&] {
    Spin(150ms);
    writing = true;
    (void)!::write(fds[1], fill.data(), fill.size());
    written = true;
  });
  EXPECT_TRUE(WaitForNamedThreadsIdle(kName, 5000ms));
  EXPECT_TRUE(writing);
  EXPECT_FALSE(written);
  // Draining the pipe lets the write finish and the thread end.
  std::vector<char> sink(1 << 16);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (!written) (void)!::read(fds[0], sink.data(), sink.size());
  reader.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(BackendThreads, GoneWaitsUntilTheReaderHasEnded) {
  std::atomic<bool> ended{false};
  std::thread reader = Named([&] {
    Spin(150ms);
    ended = true;
  });
  EXPECT_TRUE(WaitForNamedThreadsGone(kName, 5000ms));
  EXPECT_TRUE(ended);
  reader.join();
}

TEST(BackendThreads, ABusyReaderRunsOutTheLimitAndNoReaderNeedsNoWait) {
  EXPECT_TRUE(WaitForNamedThreadsIdle(kName, 0ms));
  EXPECT_TRUE(WaitForNamedThreadsGone(kName, 0ms));
  std::atomic<bool> stop{false};
  std::thread reader = Named([&] {
    while (!stop) {
    }
  });
  EXPECT_FALSE(WaitForNamedThreadsIdle(kName, 50ms));
  EXPECT_FALSE(WaitForNamedThreadsGone(kName, 50ms));
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace fenrik
