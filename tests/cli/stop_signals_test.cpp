#include "cli/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/atomic_file.h"
#include "tests/support/temp_dir.h"

namespace fenrik::cli {
namespace {

struct SignalCase {
  int signo;
  int exitCode;
};

class StopSignalsTest : public ::testing::TestWithParam<SignalCase> {};

// The first signal only asks; the second ends the process with the first one's status and takes
// the temporary files being written with it.
TEST_P(StopSignalsTest, FirstAsksSecondEndsAndLeavesNoTemporaryFile) {
  const SignalCase c = GetParam();
  testing::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallStopSignals();
    AtomicFile a, b;
    if (!a.Open(dir / "a000.bmp") || !b.Open(dir / "a000_m.bmp")) ::_exit(2);
    if (StopSignal() != 0) ::_exit(3);
    // To the process, as kill(1) sends them: the thread that takes them is not this one.
    ::kill(::getpid(), c.signo);
    for (int i = 0; i < 5000 && StopSignal() == 0; ++i) ::usleep(1000);
    if (StopSignal() != c.signo) ::_exit(4);
    ::kill(::getpid(), c.signo == SIGINT ? SIGTERM : SIGINT);  // another kind counts the same
    ::sleep(10);
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
  EXPECT_EQ(dir.Listing(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsTest,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143},
                                           SignalCase{SIGHUP, 129}),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(info.param.signo));
                         });

}  // namespace
}  // namespace fenrik::cli
