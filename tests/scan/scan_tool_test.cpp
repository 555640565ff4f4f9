// fenrik-batch --scan: the program on SANE's virtual test device (a feeder of ten sheets), with its
// exit status, and the same run in process where a sheet must fail half way through a stack.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/process_sheet.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/scan_run.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "scan/sane_options.h"
#include "scan/sane_session.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/readers.h"
#include "tests/support/sane_config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_jobs.h"

extern char** environ;

namespace fenrik {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::RunProgram;

std::vector<std::string> Names(int from, int to, const char* ext = ".bmp") {
  std::vector<std::string> v;
  char name[32];
  for (int i = from; i <= to; ++i) {
    std::snprintf(name, sizeof name, "a%03d%s", i, ext);
    v.push_back(name);
  }
  return v;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ScanTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { support::UsePrivateSaneConfig(); }

  // The tool on the test device at 25 dpi into out_, the profile's defaults for the rest.
  std::vector<std::string> Command(std::vector<std::string> args) const {
    std::vector<std::string> argv = {"env",
                                     "XDG_CONFIG_HOME=" + (dir_ / "cfg"),
                                     FENRIK_BATCH_EXE,
                                     "-q",
                                     "-o",
                                     out_.string(),
                                     "-n",
                                     "a???.bmp",
                                     "--scan",
                                     "test:0",
                                     "--resolution",
                                     "25"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  void SetUp() override {
    fs::create_directories(dir_ / "cfg");
    fs::create_directories(out_);
  }

  testing::TempDir dir_;
  fs::path out_ = dir_.path() / "out";
};

TEST_F(ScanTool, FromTheFeederAndTheFlatbedWithTheExitStatus) {
  const std::string ioError = SaneStatusText(9), jammed = SaneStatusText(6);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // standard input
    int exit;
    std::vector<std::string> written;
    std::vector<std::string> said;  // parts of what it printed, in order
  };
  const Case cases[] = {
      {"a full stack", {"--source", "adf"}, "", 0, Names(0, 9), {"10枚を書き出しました"}},
      {"an empty feeder on the first sheet",
       {"--source", "adf", "-O", "read-return-value=SANE_STATUS_NO_DOCS"},
       "",
       0,
       {},
       {"0枚を書き出しました"}},
      {"a count", {"--source", "adf", "--count", "3"}, "", 0, Names(0, 2), {"3枚を書き出しました"}},
      {"an i/o error, ended",
       {"--source", "adf", "-O", "read-return-value=SANE_STATUS_IO_ERROR"},
       "q\n",
       1,
       {},
       {"1枚目を読み込めませんでした: " + ioError, "Enterで続けて読み込み、qで終了します: \n",
        "0枚を書き出しました"}},
      // The option stays: every sheet jams, so going on meets the next jam, and the input's end
      // ends the run.
      {"a jam gone on from",
       {"--source", "adf", "-O", "read-return-value=SANE_STATUS_JAMMED"},
       "\n",
       1,
       {},
       {"1枚目を読み込めませんでした: " + jammed, "Enterで続けて", "1枚目を読み込めませんでした",
        "0枚を書き出しました"}},
      {"the flatbed, answered from a pipe",
       {"--source", "flatbed", "--mode", "gray"},
       "\n\nq\n",
       0,
       Names(0, 1),
       {"Enterで次の1枚を読み込み、qで終了します: \n",
        "Enterで次の1枚を読み込み、qで終了します: \n",
        "Enterで次の1枚を読み込み、qで終了します: \n", "2枚を書き出しました"}},
      {"the flatbed to the input's end",
       {"--source", "flatbed"},
       "\n",
       0,
       Names(0, 0),
       {"1枚を書き出しました"}},
      {"the flatbed with a count",
       {"--source", "flatbed", "--count", "1"},
       "\n\n\n",
       0,
       Names(0, 0),
       {"1枚を書き出しました"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    const ProgramRun r = RunProgram(Command(c.args), c.input);
    EXPECT_EQ(r.exitCode, c.exit) << r.output;
    EXPECT_EQ(Written(), c.written) << r.output;
    std::size_t at = 0;
    for (const std::string& part : c.said) {
      const std::size_t found = r.output.find(part, at);
      EXPECT_NE(found, std::string::npos) << "'" << part << "' in\n" << r.output;
      if (found != std::string::npos) at = found + part.size();
    }
  }
}

TEST_F(ScanTool, TheDeviceIsSetUpFromTheCommandLineOrRefused) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* said;
    bool japanese = false;
  };
  const Case cases[] = {
      {{"--source", "sideways"}, 2, "want flatbed or adf"},
      {{"--mode", "lineart"}, 2, "want color or gray"},
      {{"-O", "no-such-option=1"}, 2, "no option no-such-option"},
      {{"-O", "resolution"}, 2, "want NAME=VALUE"},
      {{"-O", "resolution=many"}, 2, "not a number"},
      // Values the device would lower or refuse unasked are refused with its bounds, and a
      // mistyped option name is answered with the nearest ones.
      {{"--resolution", "5000"}, 2, "resolution: 5000 is outside the device's range 1..1200"},
      {{"-O", "br-x=1e9"}, 2, "br-x: 1e+09 is outside the device's range 0..200"},
      {{"-O", "x=3"}, 2, "the device has no option x (did you mean br-x or tl-x?)"},
      {{"-O", "mode=Lineart"}, 2, "mode: Lineart is not one of Gray, Color"},
      // The device's refusals in Japanese too, with its own names and values as it gives them.
      {{"--resolution", "5000"}, 2, "resolution: 5000は機器の範囲1..1200の外です", true},
      {{"-O", "x=3"}, 2, "機器にｵﾌﾟｼｮﾝxがありません (br-xかtl-xのことですか)", true},
      {{"-O", "mode=Lineart"}, 2, "mode: LineartはGray, Colorのどれでもありません", true},
      {{"-O", "resolution=many"}, 2, "resolutionの値が数値ではありません: many", true},
      {{"extra.bmp"}, 2, "a scan takes no files"},
      {{"--same-name"}, 2, "--same-name needs input files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // The tool's usage lines in English, as the C locale asks, or in Japanese.
    std::vector<std::string> argv = {"env",
                                     "LANGUAGE=", c.japanese ? "LC_ALL=ja_JP.UTF-8" : "LC_ALL=C"};
    for (std::string& a : Command(c.args)) argv.push_back(std::move(a));
    const ProgramRun r = RunProgram(argv, "");
    EXPECT_EQ(r.exitCode, c.exit) << r.output;
    EXPECT_TRUE(Contains(r.output, c.said)) << r.output;
    EXPECT_TRUE(Written().empty());
  }
  // Scanner options without a scan, and a device that is not there.
  ProgramRun r =
      RunProgram({"env", "LANGUAGE=", "LC_ALL=C", FENRIK_BATCH_EXE, "--count", "3", "x.bmp"});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_TRUE(Contains(r.output, "scanner options need --scan")) << r.output;
  r = RunProgram({"env", "XDG_CONFIG_HOME=" + (dir_ / "cfg"), FENRIK_BATCH_EXE, "-o", out_.string(),
                  "--scan", "test:7"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "test:7: " + SaneStatusText(4))) << r.output;  // invalid
  r = RunProgram({FENRIK_BATCH_EXE, "--list-devices"});
  EXPECT_EQ(r.exitCode, 0);
  // Fields a script can split: a tab between them, a model's spaces kept inside its field.
  EXPECT_TRUE(Contains(r.output, "test:0\tNoname\tfrontend-tester\tvirtual device\n")) << r.output;
  r = RunProgram({FENRIK_BATCH_EXE, "--list-devices", "--format", "%i:%d:%t%n"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.output, ":test:0:virtual device\n")) << r.output;
}

// As with files, a run that would write over its own composite base does not start; one whose
// names stop short of it runs.
TEST_F(ScanTool, ARunThatWouldWriteOverItsBaseIsRefusedBeforeAnySheet) {
  ProgramRun r = RunProgram(Command({"--source", "adf", "--count", "1", "-s", "3"}), "");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string base = (out_ / "a003.bmp").string();
  const std::vector<std::uint8_t> before = testing::ReadFileBytes(base);
  r = RunProgram(Command({"--source", "adf", "--base", base}), "");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(Contains(r.output,
                       "出力ﾌｧｲﾙが入力ﾌｧｲﾙと同じため処理出来ません 入力=" + base + " 出力=" + base))
      << r.output;
  EXPECT_EQ(Written(), Names(3, 3));
  EXPECT_EQ(testing::ReadFileBytes(base), before);
  r = RunProgram(Command({"--source", "adf", "--base", base, "--count", "3"}), "");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Written(), Names(0, 3));
}

// The tool's Cancel: any stop signal while a stack is read ends it once the sheet being read is
// in; every sheet read is written and listed, no temporary file is left, and the status tells the
// signal.
TEST_F(ScanTool, AStopSignalEndsTheStackAfterTheSheetBeingRead) {
  const struct {
    int signo;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    const fs::path log = dir_.path() / (std::string("log-") + c.name);
    const std::vector<std::string> argv =
        Command({"--source", "adf", "--resolution", "100", "-O", "read-delay=yes", "-O",
                 "read-delay-duration=40000"});
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once the second sheet is written the third is being read. (The first name alone does not
    // tell: the opening checks probe the folder with it.)
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(out_ / "a001.bmp") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Every thread, the scanner library's among them, keeps the stop signals blocked: only the
    // tool's own waiting thread takes them, whatever the library does with their handlers.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
      std::ifstream in(task.path() / "status");
      std::string line, name, blocked;
      while (std::getline(in, line)) {
        if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
        if (line.rfind("SigBlk:", 0) == 0) blocked = line.substr(7);
      }
      if (name == "fenrik-signals") continue;  // waiting, its own block is lifted
      const unsigned long long mask = std::stoull(blocked, nullptr, 16);
      for (const int s : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_TRUE(mask >> (s - 1) & 1) << task.path() << " takes signal " << s;
    }
    ::kill(pid, c.signo);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string said;
    if (std::FILE* f = std::fopen(log.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) said.append(buf, n);
      std::fclose(f);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signo) << said;
    const std::vector<std::string> written = Written();
    ASSERT_GE(written.size(), 3u) << said;
    EXPECT_LT(written.size(), 10u) << said;
    EXPECT_EQ(written, Names(0, int(written.size()) - 1));  // nothing hidden, no gap
    EXPECT_TRUE(Contains(said, std::to_string(written.size()) + "枚を書き出しました")) << said;
    for (const std::string& name : written)
      EXPECT_TRUE(Contains(said, SystemText(TextId::kFileWritten, {(out_ / name).string()})))
          << name << "\n"
          << said;
  }
}

// In process, so that a sheet in the middle of a stack can fail and the next ones read again.
class ScanRunInProcess : public ScanTool {
 protected:
  void SetUp() override {
    ScanTool::SetUp();
    setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
    // A fresh device, with the options that outlive closing put back.
    CloseScanner();
    const Loaded<void*> opened = OpenScanner("test:0");
    void* h = opened.value;
    ASSERT_TRUE(h) << opened.result.reason;
    SetScanOption(h, "read-return-value", "Default");
    SetScanOption(h, "source", "Flatbed");
    CloseScanner();
    ASSERT_EQ(pipe(answers_), 0);
  }
  void TearDown() override {
    for (int fd : answers_)
      if (fd >= 0) close(fd);
  }

  // The run, with the operator's answers (all there from the start) and the hook between sheets.
  int Run(const std::string& answers, std::function<void(void*, int)> beforeSheet,
          const std::vector<std::string>& options = {}, JobRunner runJob = {}) {
    EXPECT_EQ(write(answers_[1], answers.data(), answers.size()), ssize_t(answers.size()));
    close(answers_[1]);
    answers_[1] = -1;
    std::vector<std::string> args = {"-o",     out_.string(), "-n",  "a???.bmp",     "--scan",
                                     "test:0", "--source",    "adf", "--resolution", "25"};
    args.insert(args.end(), options.begin(), options.end());
    const cli::ParseResult parsed = cli::ParseOptions(args);
    EXPECT_EQ(parsed.error, "");
    cli::Console console(false, 0);
    ScopedNotifier scope(notifier_);
    cli::ScanRunHooks hooks;
    hooks.beforeSheet = std::move(beforeSheet);
    hooks.answersFd = answers_[0];
    hooks.runJob = std::move(runJob);
    return cli::RunScan(parsed.options, console, hooks);
  }

  RecordingNotifier notifier_;
  int answers_[2] = {-1, -1};
};

TEST_F(ScanRunInProcess, AFailedSheetMidStackIsToldAndTheStackGoesOnOrEnds) {
  const std::string jammed = SaneStatusText(6), ioError = SaneStatusText(9);
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> failures;  // sheet of the run, status to give
    std::string answers;
    std::vector<std::string> written;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      // Jammed at 4 and gone on from: the device's six remaining sheets become 4 to 9; jammed
      // again at 7 and ended there.
      {"jam gone on from, then ended",
       {{4, "SANE_STATUS_JAMMED"}, {7, "SANE_STATUS_JAMMED"}},
       "\nq\n",
       Names(0, 5),
       {"4枚目を読み込めませんでした\n" + jammed, "7枚目を読み込めませんでした\n" + jammed,
        "6枚を書き出しました"}},
      {"i/o error ended",
       {{2, "SANE_STATUS_IO_ERROR"}},
       "q\n",
       Names(0, 0),
       {"2枚目を読み込めませんでした\n" + ioError, "1枚を書き出しました"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    fs::remove_all(out_);
    SetUp();
    std::vector<std::pair<int, const char*>> pending = c.failures;
    const int status = Run(c.answers, [&pending](void* device, int sheet) {
      const bool fail = !pending.empty() && pending.front().first == sheet;
      SetScanOption(device, "read-return-value", fail ? pending.front().second : "Default");
      if (fail) pending.erase(pending.begin());
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(notifier_.Boxes(), c.boxes);
    notifier_.Clear();
  }
}

// The whole stack with its masks, as ten sheets from the feeder write it.
std::vector<std::string> StackWithMasks() {
  std::vector<std::string> names;
  for (const std::string& sheet : Names(0, 9)) {
    names.push_back(sheet);
    names.push_back(sheet.substr(0, 4) + "_m.bmp");
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The scanner never waits for a job: while the first sheet's job is held, the rest of the stack
// is read.
TEST_F(ScanRunInProcess, TheFeederIsReadWhileJobsRun) {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool readWhileFirstRan = false;
  const int status = Run(
      "",
      [&](void*, int sheet) {
        std::lock_guard lock(mutex);
        started = sheet;
        changed.notify_all();
      },
      {"-j", "4", "--mask"},
      [&](std::unique_ptr<ProcessJob> job) {
        if (job->outputPath.find("a000") != std::string::npos) {
          std::unique_lock lock(mutex);
          // The eleventh start finds the feeder empty: every sheet has been read by then.
          readWhileFirstRan =
              changed.wait_for(lock, std::chrono::seconds(20), [&] { return started >= 11; });
        }
        return ProcessSheet(std::move(job));
      });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(readWhileFirstRan);
  EXPECT_EQ(Written(), StackWithMasks());
}

// A feeder outruns slow jobs: the sheets in hand are held to the memory budget, the reader
// waiting for room, and none is lost to it.
TEST_F(ScanRunInProcess, TheSheetsInHandAreHeldToTheMemoryBudget) {
  // Jobs slower than the device reads, so that sheets would pile up if nothing held them.
  testing::WatchedJobs jobs(std::chrono::milliseconds(50));
  const int status = Run("", {}, {"--max-memory", "1", "-j", "4", "--mask"}, jobs.Runner());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Written(), StackWithMasks());
  // A budget smaller than any sheet lets one sheet be in hand at a time.
  EXPECT_EQ(jobs.Most(), 1);
}

}  // namespace
}  // namespace fenrik
