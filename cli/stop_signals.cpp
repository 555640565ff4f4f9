#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "common/atomic_file.h"

namespace fenrik::cli {
namespace {

std::atomic<int> g_first{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Write(const char* text) {
  // Best effort: nothing more can be done about a message that does not get out.
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void OnStopSignal(int signo) {
  int none = 0;
  if (g_first.compare_exchange_strong(none, signo)) {
    Write(
        "\nfenrik-batch: stopping: the sheets being processed are finished first; "
        "a second signal ends at once\n");
    return;
  }
  RemoveLiveTemporaryFiles();
  Write("\nfenrik-batch: stopped at once; the sheets being processed were not written\n");
  ::_exit(SignalExitCode(g_first.load()));
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Blocked during the handler, so that two signals at once are one first and one second.
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  // Reads and writes the signal interrupts go on: the run decides when to stop, not EINTR.
  action.sa_flags = SA_RESTART;
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
}

int StopSignal() { return g_first.load(); }

}  // namespace fenrik::cli
