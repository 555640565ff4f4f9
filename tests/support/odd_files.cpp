/*
 * Creates paths that are not regular files, and guards tests that might block on a FIFO. The
 * watchdog's thread sleeps on a condition variable until its owner's scope ends or the time runs
 * out, and in the latter case opens the FIFO itself.
 */
#include "tests/support/odd_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace fenrik::testing {

void MakeOdd(OddKind kind, const std::string& path) {
  switch (kind) {
    case OddKind::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path << ": " << std::strerror(errno);
      return;
    case OddKind::kFolder:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno);
      return;
    case OddKind::kDevice:
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path << ": " << std::strerror(errno);
      return;
    case OddKind::kSocket: {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof addr.sun_path) << path;
      // The extra byte is the terminating NUL; the strict size check above leaves room for it.
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
      // Saved at once, since close may overwrite errno before the message is built.
      const int e = errno;
      ::close(fd);
      ASSERT_EQ(bound, 0) << path << ": " << std::strerror(e);
      return;
    }
  }
}

const char* OddKindName(OddKind kind) {
  switch (kind) {
    case OddKind::kFifo:
      return "fifo";
    case OddKind::kFolder:
      return "folder";
    case OddKind::kSocket:
      return "socket";
    case OddKind::kDevice:
      return "device";
  }
  return "?";
}

FifoWatchdog::FifoWatchdog(std::string fifo, int seconds)
    : thread_([this, fifo = std::move(fifo), seconds] {
        std::unique_lock lock(mutex_);
        // The predicate covers a scope that ends before this thread starts waiting: the flag is
        // already set and no notification is needed.
        if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return ended_; })) return;
        released_ = true;
        // Without O_NONBLOCK this open would itself block when nobody is reading. Opening and
        // closing lets a waiting reader go on to end of file.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }) {}

FifoWatchdog::~FifoWatchdog() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  done_.notify_all();
  // The thread uses this object's members, so it must finish before they are destroyed.
  thread_.join();
}

}  // namespace fenrik::testing
