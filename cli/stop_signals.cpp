#include "cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "common/atomic_file.h"
#include "common/notifier.h"
#include "common/texts.h"

namespace fenrik::cli {
namespace {

std::atomic<int> g_first{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> g_progressShown{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The two lines, made in the run's language when the signals are installed: the thread (or
// handler) that writes them may neither allocate nor take a lock.
std::string* g_stopping = nullptr;
std::string* g_stoppedAtOnce = nullptr;

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

void Write(const char* text, std::size_t size) {
  // Best effort: nothing more can be done about a message that does not get out.
  const ssize_t ignored = ::write(STDERR_FILENO, text, size);
  (void)ignored;
}

void WriteLine(const std::string* line) {
  // A progress line on the terminal is ended first, so that the message starts a line.
  if (g_progressShown.load()) Write("\n", 1);
  if (line) Write(line->data(), line->size());
}

// Safe in a signal handler, for the fallback below.
void Take(int signo) {
  int none = 0;
  if (g_first.compare_exchange_strong(none, signo)) {
    WriteLine(g_stopping);
    return;
  }
  EndTemporaryFiles();
  WriteLine(g_stoppedAtOnce);
  ::_exit(SignalExitCode(g_first.load()));
}

extern "C" void* TakeStopSignals(void*) {
  ::pthread_setname_np(::pthread_self(), "fenrik-signals");
  const sigset_t set = StopSet();
  for (;;) {
    int signo = 0;
    if (::sigwait(&set, &signo) == 0) Take(signo);
  }
}

extern "C" void OnStopSignal(int signo) { Take(signo); }

}  // namespace

void InstallStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept for the life of the process: the signal thread reads them until it ends.
    g_stopping =
        new std::string("fenrik-batch: " + std::string(SystemText(TextId::kStopping)) + "\n");
    g_stoppedAtOnce =
        new std::string("fenrik-batch: " + std::string(SystemText(TextId::kStoppedAtOnce)) + "\n");
    // Blocked here, before any other thread exists, so that every thread inherits the block
    // (a library's own threads too) and the signals come only to the one that waits for them:
    // one at a time, in one order, whatever a library later does with their handlers.
    const sigset_t set = StopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (::pthread_attr_init(&attr) == 0) {
      ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
      ::pthread_attr_setstacksize(&attr, 64 * 1024);
      started = ::pthread_create(&thread, &attr, TakeStopSignals, nullptr) == 0;
      ::pthread_attr_destroy(&attr);
    }
    if (started) return;
    // No thread to be had: then the run has none either and works on this one, which takes
    // the signals in a handler.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_mask = set;
    // Reads and writes the signal interrupts go on: the run decides when to stop, not EINTR.
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  });
}

int StopSignal() { return g_first.load(); }

void SetProgressLineShown(bool shown) { g_progressShown.store(shown); }

void TellStopped(Notifier& notifier, int signo, const std::vector<std::string>& written) {
  const char* name = signo == SIGINT    ? "SIGINT"
                     : signo == SIGTERM ? "SIGTERM"
                     : signo == SIGHUP  ? "SIGHUP"
                                        : nullptr;
  const std::string shown = name ? std::string(name) : "signal " + std::to_string(signo);
  notifier.Tell("", SystemText(TextId::kStoppedBySignal, {shown, std::to_string(written.size())}));
  for (const std::string& file : written)
    notifier.Tell("", SystemText(TextId::kFileWritten, {file}));
}

}  // namespace fenrik::cli
