#include "scan/detail/backend_threads.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace fenrik {
namespace {

std::string ReadSmallFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return {};
  char buf[256];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  return std::string(buf, n);
}

// The other threads named `name`, each with the system call it is in (-1 when it runs in user
// space or cannot be read). False when the thread list cannot be read.
bool NamedThreads(const char* name, std::map<long, long>* out) {
  out->clear();
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return false;
  const long self = static_cast<long>(::syscall(SYS_gettid));
  const std::string wanted = std::string(name) + "\n";
  while (const dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long tid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || tid == self) continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    if (ReadSmallFile(base + "/comm") != wanted) continue;
    // "<number> <args>..." inside a system call, "running" or "-1 ..." otherwise.
    const std::string call = ReadSmallFile(base + "/syscall");
    const long number = call.empty() || call[0] < '0' || call[0] > '9'
                            ? -1
                            : std::strtol(call.c_str(), nullptr, 10);
    (*out)[tid] = number;
  }
  ::closedir(dir);
  return true;
}

bool Waiting(long call) {
  switch (call) {
    case SYS_read:
    case SYS_write:
    case SYS_readv:
    case SYS_writev:
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
    case SYS_ppoll:
    case SYS_pselect6:
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
    case SYS_epoll_pwait:
    case SYS_futex:  // a condition variable or a lock it does not hold yet
    case SYS_nanosleep:
    case SYS_clock_nanosleep:
      return true;
    default:
      return false;
  }
}

// Looks at the threads every 5 ms until done(previous look, this look) holds.
template <class Done>
bool WaitUntil(const char* name, std::chrono::milliseconds limit, Done done) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::map<long, long> before, now;
  for (;;) {
    if (!NamedThreads(name, &now)) return false;
    if (done(before, now)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    before.swap(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

void NameThisThread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

bool WaitForNamedThreadsGone(const char* name, std::chrono::milliseconds limit) {
  return WaitUntil(name, limit, [](const std::map<long, long>&, const std::map<long, long>& now) {
    return now.empty();
  });
}

bool WaitForNamedThreadsIdle(const char* name, std::chrono::milliseconds limit) {
  return WaitUntil(name, limit,
                   [](const std::map<long, long>& before, const std::map<long, long>& now) {
                     // Settled: in the same waiting call at this look and the one before.
                     for (const auto& [tid, call] : now) {
                       const auto it = before.find(tid);
                       if (!Waiting(call) || it == before.end() || it->second != call) return false;
                     }
                     return true;
                   });
}

}  // namespace fenrik
