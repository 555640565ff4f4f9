#include "cli/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/atomic_file.h"
#include "common/language.h"
#include "common/texts.h"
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

struct LineCase {
  const char* name;
  Language language;
  bool progressShown;  // a progress line stands on the terminal
};

class StopSignalLinesTest : public ::testing::TestWithParam<LineCase> {};

// Both lines are in the run's language, made before any signal came; an empty line goes before
// them only to end a progress line, not in a quiet run or one whose standard error is a file.
TEST_P(StopSignalLinesTest, AreInTheRunsLanguageOnLinesOfTheirOwn) {
  const LineCase c = GetParam();
  testing::TempDir dir;
  const std::string err = dir / "stderr";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(2);
    SetInterfaceLanguage(c.language);
    SetProgressLineShown(c.progressShown);
    InstallStopSignals();
    ::kill(::getpid(), SIGTERM);
    for (int i = 0; i < 5000 && StopSignal() == 0; ++i) ::usleep(1000);
    ::kill(::getpid(), SIGINT);
    ::sleep(10);
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 143);
  std::ifstream in(err);
  std::stringstream said;
  said << in.rdbuf();
  const std::string lead = c.progressShown ? "\n" : "";
  EXPECT_EQ(said.str(),
            lead + "fenrik-batch: " + std::string(SystemText(TextId::kStopping, c.language)) +
                "\n" + lead + "fenrik-batch: " +
                std::string(SystemText(TextId::kStoppedAtOnce, c.language)) + "\n");
  bool ascii = true;
  for (unsigned char ch : said.str()) ascii = ascii && ch < 0x80;
  EXPECT_EQ(ascii, c.language == Language::kEnglish) << said.str();
  if (c.language == Language::kEnglish) {
    EXPECT_EQ(said.str().find(lead + "fenrik-batch: stopping: the sheets being processed"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StopSignalLinesTest,
    ::testing::Values(LineCase{"EnglishQuiet", Language::kEnglish, false},
                      LineCase{"EnglishAfterProgress", Language::kEnglish, true},
                      LineCase{"JapaneseQuiet", Language::kJapanese, false},
                      LineCase{"JapaneseAfterProgress", Language::kJapanese, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fenrik::cli
