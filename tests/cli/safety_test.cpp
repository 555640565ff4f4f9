#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_run.h"
#include "cli/console.h"
#include "cli/options.h"
#include "common/folder_lock.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/param_name.h"
#include "tests/support/readers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_jobs.h"

extern char** environ;

// What a run must never do to the user's files: write over its own sheets, share a folder with
// another run, abort when threads are short, leave temporary files or half pairs when stopped.
namespace fenrik {
namespace {

using testing::ProgramRun;
using testing::TempDir;
namespace fs = std::filesystem;

class FenrikBatchSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(cfg_);
    testing::RunPython(
        "import sys\nfrom PIL import Image, ImageDraw\n"
        "im = Image.new('RGB', (60, 40), 'white')\n"
        "ImageDraw.Draw(im).line([(2, 2), (58, 38)], fill=(0, 0, 0), width=3)\n"
        "for n in sys.argv[1:]: im.save(n)\n",
        {dir_ / "sheet.bmp", dir_ / "a000.bmp", dir_ / "a001.bmp", dir_ / "b0_m.bmp",
         dir_ / "base.bmp", in_ / "s.bmp"});
  }
  std::vector<std::string> Tool() const {
    return {"env", "XDG_CONFIG_HOME=" + cfg_.string(), FENRIK_BATCH_EXE, "-q"};
  }
  ProgramRun Run(std::vector<std::string> args) const {
    std::vector<std::string> argv = Tool();
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProgram(argv);
  }
  TempDir dir_, in_, tmp_;
  const fs::path cfg_ = tmp_.path() / "cfg";
};

struct OverwriteCase {
  const char* name;
  std::vector<std::string> args;                             // D stands for the folder
  std::vector<std::pair<const char*, const char*>> refused;  // input (in D), output
};

class FenrikBatchOverwriteTest : public FenrikBatchSafetyTest,
                                 public ::testing::WithParamInterface<OverwriteCase> {};

// Refused before anything is written, each pair named; every scan stays as it was.
TEST_P(FenrikBatchOverwriteTest, NeverWritesOverItsOwnSheets) {
  const OverwriteCase& c = GetParam();
  const std::string d = dir_.path().string();
  fs::create_directory_symlink(d, tmp_.path() / "link");
  std::vector<std::string> args;
  for (std::string a : c.args) {
    if (a == "D") a = d;
    if (a == "LINK") a = (tmp_.path() / "link").string();
    if (a == "S") a = in_ / "s.bmp";
    if (a.rfind("D/", 0) == 0) a = d + a.substr(1);
    args.push_back(a);
  }
  const std::string listing = dir_.Listing();
  const auto before = testing::ReadFileBytes(dir_ / "a000.bmp");
  const ProgramRun r = Run(args);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  for (const auto& [input, output] : c.refused) {
    std::string shown = output;
    if (shown.rfind("D/", 0) == 0) shown = d + shown.substr(1);
    if (shown.rfind("LINK/", 0) == 0) shown = (tmp_.path() / "link").string() + shown.substr(4);
    EXPECT_NE(r.output.find("入力=" + dir_ / input + " 出力=" + shown), std::string::npos)
        << input << "\n"
        << r.output;
  }
  EXPECT_EQ(dir_.Listing(), listing);
  EXPECT_EQ(testing::ReadFileBytes(dir_ / "a000.bmp"), before);
}

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, FenrikBatchOverwriteTest,
    ::testing::Values(OverwriteCase{"same_name",
                                    {"-o", "D", "--same-name", "-t", "5", "D/sheet.bmp"},
                                    {{"sheet.bmp", "D/sheet.bmp"}}},
                      OverwriteCase{"numbered",
                                    {"-o", "D", "-n", "a???.bmp", "-t", "2", "-j", "1",
                                     "D/a001.bmp", "D/a000.bmp"},
                                    {{"a000.bmp", "D/a000.bmp"}, {"a001.bmp", "D/a001.bmp"}}},
                      OverwriteCase{"mask",
                                    {"-o", "D", "-n", "b?.bmp", "--mask", "D/b0_m.bmp"},
                                    {{"b0_m.bmp", "D/b0_m.bmp"}}},
                      OverwriteCase{"base",
                                    {"-o", "D", "-n", "a??0.bmp", "--base", "D/a000.bmp", "S"},
                                    {{"a000.bmp", "D/a000.bmp"}}},
                      OverwriteCase{"linked_folder",
                                    {"-o", "LINK", "--same-name", "D/a000.bmp"},
                                    {{"a000.bmp", "LINK/a000.bmp"}}}),
    testing::PrintedName());

// With no thread to be had past its own, the run still does every sheet. Root passes process
// limits by, so the tool runs as a user of its own there.
TEST_F(FenrikBatchSafetyTest, NoThreadToSpareMeansOneWorker) {
  TempDir out;
  fs::permissions(out.path(), fs::perms::all);
  fs::permissions(cfg_, fs::perms::all);
  std::vector<std::string> argv = {"prlimit", "--nproc=1:1", "--"};
  if (::geteuid() == 0) {
    const std::string id = std::to_string(61000 + ::getpid() % 4000);
    argv.insert(argv.end(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  }
  std::vector<std::string> tool = Tool();
  // The leak check runs on a thread of its own, which cannot be had here either.
  tool.insert(tool.begin() + 1, "ASAN_OPTIONS=detect_leaks=0");
  for (const std::string& w : tool) argv.push_back(w);
  argv.insert(argv.end(), {"-j", "8", "-o", out.path().string(), dir_ / "sheet.bmp",
                           dir_ / "a000.bmp", dir_ / "a001.bmp"});
  const ProgramRun r = testing::RunProgram(argv);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out.Listing(), "a000.bmp a001.bmp a002.bmp");
}

// A folder another run writes into is left alone; what a killed run left there goes with the
// next run, what a live process writes stays.
TEST_F(FenrikBatchSafetyTest, OneRunAtATimeIntoAFolderAndStaleTemporaryFilesGo) {
  TempDir out;
  {
    const FolderLock other(out.path().string());
    ASSERT_TRUE(other.held());
    const ProgramRun r = Run({"-o", out.path().string(), in_ / "s.bmp"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰは他の処理が使用中です ﾌｫﾙﾀﾞｰ=" + out.path().string()),
              std::string::npos)
        << r.output;
    EXPECT_EQ(out.Listing(), "");
  }
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string stale = ".a000.bmp.fenrik-" + std::to_string(gone) + "-abcdef";
  const std::string live = ".a001.bmp.fenrik-" + std::to_string(::getpid()) + "-abcdef";
  std::ofstream(out / stale) << "half";
  std::ofstream(out / live) << "half";
  const ProgramRun r = Run({"-o", out.path().string(), in_ / "s.bmp"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(fs::exists(out / stale));
  EXPECT_TRUE(fs::exists(out / live));
  EXPECT_TRUE(fs::exists(out / "a000.bmp"));
}

// A template that leads out of the -o folder writes into another: that is the folder locked and
// cleaned, so a run busy there is not written over.
TEST_F(FenrikBatchSafetyTest, TheLockAndTheCleanUpAreOnTheFolderTheFilesGoTo) {
  const fs::path a = tmp_.path() / "cc" / "A", b = tmp_.path() / "cc" / "B";
  fs::create_directories(a);
  fs::create_directories(b);
  const std::vector<std::string> args = {"-o", a.string(), "-n", "../B/a???.bmp", in_ / "s.bmp"};
  {
    const FolderLock other(b.string());
    ASSERT_TRUE(other.held());
    const ProgramRun r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰは他の処理が使用中です"), std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::is_empty(a));
    EXPECT_TRUE(fs::is_empty(b));
  }
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string stale = ".a009.bmp.fenrik-" + std::to_string(gone) + "-abcdef";
  std::ofstream(b / stale) << "half";
  const ProgramRun r = Run(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(fs::exists(b / stale));
  EXPECT_TRUE(fs::exists(b / "a000.bmp"));
}

// A template that numbers its folders would write into folders of which only the first is locked
// and cleaned: refused, by its template, before anything is written, however many folders are
// there to take the files.
TEST_F(FenrikBatchSafetyTest, ATemplateThatNumbersItsFoldersIsRefused) {
  TempDir out;
  fs::create_directories(out / "x0");
  fs::create_directories(out / "x1");
  fs::copy_file(in_ / "s.bmp", in_ / "s01.bmp");
  fs::copy_file(in_ / "s.bmp", in_ / "s02.bmp");
  const ProgramRun r =
      Run({"-o", out.path().string(), "-n", "x?/a.bmp", in_ / "s01.bmp", in_ / "s02.bmp"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::string told = SystemText(TextId::kDigitPlaceInFolder, {"x?/a.bmp"});
  for (char& c : told)
    if (c == '\n') c = ' ';
  EXPECT_NE(r.output.find(told), std::string::npos) << r.output;
  EXPECT_TRUE(fs::is_empty(out / "x0"));
  EXPECT_TRUE(fs::is_empty(out / "x1"));
}

// Two inputs of one name from two folders would leave one result: refused before any is written,
// both named. One file listed twice is no such pair.
TEST_F(FenrikBatchSafetyTest, TwoInputsOfOneNameAreRefusedUnderTheSameName) {
  TempDir out;
  const fs::path d1 = tmp_.path() / "d1", d2 = tmp_.path() / "d2";
  fs::create_directories(d1);
  fs::create_directories(d2);
  fs::copy_file(in_ / "s.bmp", d1 / "x.bmp");
  fs::copy_file(in_ / "s.bmp", d2 / "x.bmp");
  ProgramRun r = Run({"--same-name", "-o", out.path().string(), d1 / "x.bmp", d2 / "x.bmp"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // The box's lines come out as one, joined by spaces.
  std::string told = SystemText(TextId::kSameOutputTwice,
                                {(d1 / "x.bmp").string(), (d2 / "x.bmp").string(), out / "x.bmp"});
  for (char& c : told)
    if (c == '\n') c = ' ';
  EXPECT_NE(r.output.find(told), std::string::npos) << r.output;
  EXPECT_EQ(out.Listing(), "");

  r = Run({"--same-name", "-o", out.path().string(), d1 / "x.bmp", d1 / "x.bmp"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out.Listing(), "x.bmp");
}

TEST_F(FenrikBatchSafetyTest, MaxMemoryTakesASizeAndASmallBudgetRunsSheetsOneByOne) {
  ProgramRun r = Run({"--max-memory", "lots", in_ / "s.bmp"});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("--max-memory"), std::string::npos) << r.output;
  TempDir out;
  // Room for one of these sheets (about 14 KB each with their mask) but not for two.
  r = Run({"--max-memory", "20K", "-j", "4", "--mask", "-o", out.path().string(),
           dir_ / "sheet.bmp", dir_ / "a000.bmp", dir_ / "a001.bmp", dir_ / "base.bmp"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out.Listing(),
            "a000.bmp a000_m.bmp a001.bmp a001_m.bmp a002.bmp a002_m.bmp a003.bmp a003_m.bmp");

  // The same run in process, its jobs watched: each is held back, so that they would overlap on
  // the four workers unless the budget kept them apart.
  TempDir watchedOut;
  const testing::ScopedEnv config("XDG_CONFIG_HOME", cfg_.string());
  const cli::ParseResult parsed = cli::ParseOptions(
      {"-q", "--max-memory", "20K", "-j", "4", "--mask", "-o", watchedOut.path().string(),
       dir_ / "sheet.bmp", dir_ / "a000.bmp", dir_ / "a001.bmp", dir_ / "base.bmp"});
  ASSERT_EQ(parsed.error, "");
  cli::Console console(false, 0);
  RecordingNotifier notifier;
  const ScopedNotifier scope(notifier);
  testing::WatchedJobs jobs(std::chrono::milliseconds(50));
  EXPECT_EQ(cli::RunBatch(parsed.options, console, jobs.Runner()), 0) << notifier.Boxes().size();
  EXPECT_EQ(jobs.Most(), 1);
  EXPECT_EQ(watchedOut.Listing(), out.Listing());
}

// The tool on many sheets, stopped by signals once its first files are there.
struct Stopped {
  int status = -1;
  std::string output;
};

Stopped StopRun(const std::vector<std::string>& argv, const fs::path& out,
                const std::vector<int>& signals) {
  Stopped s;
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  if (rc != 0) return s;
  // Waits for files, not for a time: the run is stopped in its course however fast it goes.
  for (int i = 0; i < 6000 && std::distance(fs::directory_iterator(out), {}) < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (const int signo : signals) ::kill(pid, signo);
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) != 0;)
    if (n > 0) s.output.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  ::waitpid(pid, &s.status, 0);
  return s;
}

struct SignalCase {
  std::vector<int> signals;
  int exitCode;
  bool listed;  // a second signal ends at once, with no list of the files
};

class FenrikBatchSignalTest : public FenrikBatchSafetyTest,
                              public ::testing::WithParamInterface<SignalCase> {};

TEST_P(FenrikBatchSignalTest, StopsBetweenSheetsAndLeavesNoTemporaryFile) {
  const SignalCase& c = GetParam();
  testing::RunPython(
      "import sys\nfrom PIL import Image, ImageDraw\n"
      "im = Image.new('RGB', (900, 1200), 'white')\n"
      "ImageDraw.Draw(im).line([(5, 5), (890, 1190)], fill=(0, 0, 0), width=9)\n"
      "im.save(sys.argv[1])\n",
      {in_ / "big.bmp"});
  std::vector<std::string> argv = Tool();
  TempDir out;
  argv.insert(argv.end(), {"-j", "2", "--mask", "-o", out.path().string()});
  for (int i = 0; i < 300; ++i) {
    const std::string link = in_ / ("l" + std::to_string(i) + ".bmp");
    fs::create_hard_link(in_ / "big.bmp", link);
    argv.push_back(link);
  }
  const Stopped s = StopRun(argv, out.path(), c.signals);
  ASSERT_TRUE(WIFEXITED(s.status)) << s.output;
  EXPECT_EQ(WEXITSTATUS(s.status), c.exitCode) << s.output;
  std::set<std::string> images, masks;
  for (const auto& e : fs::directory_iterator(out.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
    (name.find("_m.") != std::string::npos ? masks : images).insert(name.substr(0, 4));
  }
  EXPECT_LT(images.size(), 300u) << "not stopped";
  // Even an end at once finds a sheet's files all in place or none.
  EXPECT_EQ(images, masks);
  if (c.listed) {
    for (const std::string& i : images)
      EXPECT_NE(s.output.find(SystemText(TextId::kFileWritten, {out / (i + ".bmp")})),
                std::string::npos)
          << s.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, FenrikBatchSignalTest,
                         ::testing::Values(SignalCase{{SIGINT}, 130, true},
                                           SignalCase{{SIGTERM}, 143, true},
                                           SignalCase{{SIGHUP}, 129, true},
                                           SignalCase{{SIGINT, SIGTERM}, 130, false}),
                         [](const auto& info) {
                           std::string name;
                           for (int s : info.param.signals) name += "_" + std::to_string(s);
                           return "signal" + name;
                         });

// A full disk: a sheet's image and mask are there together or not at all, and a sheet not
// written is named. The tool writes into a small file system of its own (a tmpfs in a private
// mount namespace, so nothing outlives the run), which is listed once the tool has ended.
struct DiskFullCase {
  const char* name;
  std::vector<const char*> sheets;  // "noise": a mask larger than its image, "red": smaller
  const char* size;                 // of the file system
  bool someWritten;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.name; }

class FenrikBatchDiskFullTest : public FenrikBatchSafetyTest,
                                public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(FenrikBatchDiskFullTest, KeepsNoHalfOfASheet) {
  const DiskFullCase& c = GetParam();
  // Grey noise classifies to few colours but keeps every grey in the mask; red specks are
  // boundary line, busy in the image and absent from the mask.
  testing::RunPython(
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "rng = np.random.default_rng(7)\n"
      "Image.fromarray(rng.integers(0, 256, (300, 400, 3), dtype=np.uint8)).save(sys.argv[1])\n"
      "a = np.full((600, 800, 3), 255, np.uint8)\n"
      "a[rng.integers(0, 2, (600, 800)).astype(bool)] = (255, 0, 0)\n"
      "Image.fromarray(a).save(sys.argv[2])\n",
      {in_ / "noise.bmp", in_ / "red.bmp"});
  TempDir out;
  const std::string d = out.path().string();
  std::vector<std::string> argv = {"unshare", "--mount"};
  if (::geteuid() != 0) argv.insert(argv.end(), {"--user", "--map-root-user"});
  argv.insert(argv.end(), {"--", "sh", "-c",
                           "size=$1; dir=$2; shift 2\n"
                           "mount -t tmpfs -o size=$size tmpfs \"$dir\" || exit 99\n"
                           "\"$@\"\necho \"exit=$?\"\necho left: $(ls -A \"$dir\")\n",
                           "sh", c.size, d});
  for (const std::string& w : Tool()) argv.push_back(w);
  argv.insert(argv.end(), {"-j", "2", "-t", "5", "--mask", "-o", d, "-n", "a???.png"});
  for (const char* sheet : c.sheets) argv.push_back(in_ / (std::string(sheet) + ".bmp"));
  const ProgramRun r = testing::RunProgram(argv);
  ASSERT_EQ(r.exitCode, 0) << "no file system of its own: " << r.output;
  EXPECT_NE(r.output.find("exit=1\n"), std::string::npos) << r.output;
  const std::size_t at = r.output.rfind("left:");
  ASSERT_NE(at, std::string::npos) << r.output;
  std::set<std::string> left;
  std::istringstream names(r.output.substr(at + 5));
  for (std::string n; names >> n;) left.insert(n);
  int written = 0;
  for (std::size_t i = 0; i < c.sheets.size(); ++i) {
    char image[32], mask[32];
    std::snprintf(image, sizeof image, "a%03zu.png", i);
    std::snprintf(mask, sizeof mask, "a%03zu_m.png", i);
    EXPECT_EQ(left.count(image), left.count(mask))
        << image << " and " << mask << " not together: " << r.output;
    if (left.count(image) && left.count(mask)) {
      left.erase(image), left.erase(mask), ++written;
      continue;
    }
    EXPECT_NE(r.output.find("この画像のファイルはどれも書き出していません " + (out / image) + " " +
                            (out / mask)),
              std::string::npos)
        << image << " not named: " << r.output;
  }
  EXPECT_TRUE(left.empty()) << "left besides whole pairs: " << r.output;
  EXPECT_LT(written, static_cast<int>(c.sheets.size())) << "the disk never filled";
  EXPECT_EQ(written > 0, c.someWritten) << r.output;
  EXPECT_NE(r.output.find(std::strerror(ENOSPC)), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FenrikBatchDiskFullTest,
    ::testing::Values(DiskFullCase{"the_mask_does_not_fit", {"noise"}, "64k", false},
                      DiskFullCase{"the_image_does_not_fit", {"red"}, "48k", false},
                      DiskFullCase{"the_disk_fills_during_a_run",
                                   {"red", "noise", "red", "noise", "red", "noise", "red", "red"},
                                   "320k",
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });
// Files of a few hundred bytes whose headers ask for gigabytes: tiles far past their 1 × 1 image
// are a damaged file, and so is a JPEG frame of 16384 × 16384 in a few hundred bytes, whatever
// the budget. A real sheet whose working set passes --max-memory is refused before it is read,
// naming the size it needs; a progressive JPEG's coefficients count (its image and its processing,
// 16M, would fit in 20M). Nothing is written.
TEST_F(FenrikBatchSafetyTest, BombsOfAFewHundredBytesAreRefusedBeforeTheyAllocate) {
  const fs::path bombs = dir_ / "bombs";
  fs::create_directories(bombs);
  const ProgramRun made = testing::RunProgram(
      {FENRIK_PYTHON, FENRIK_SOURCE_DIR "/tests/support/bombs.py", bombs.string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "Image.new('RGB', (2000, 2000), 'white').save(sys.argv[1], progressive=True)\n",
      {(bombs / "real-progressive.jpg").string()});
  fs::copy_file(dir_ / "sheet.bmp", bombs / "sheet.bmp");
  struct Case {
    const char* file;
    const char* budget;  // empty: the default
    const char* reason;  // in the output
  };
  const Case cases[] = {
      {"tile-65536.tif", "", "65536×65536ﾋﾟｸｾﾙのﾀｲﾙが1×1の画像にあります: 壊れたﾌｧｲﾙです"},
      {"tile-65536.tif", "256M", "65536×65536ﾋﾟｸｾﾙのﾀｲﾙが1×1の画像にあります: 壊れたﾌｧｲﾙです"},
      {"tile-32768.tif", "256M", "32768×32768ﾋﾟｸｾﾙのﾀｲﾙが1×1の画像にあります: 壊れたﾌｧｲﾙです"},
      {"progressive.jpg", "", "16384×16384ﾋﾟｸｾﾙの画像に足りません"},
      {"progressive.jpg", "256M", "16384×16384ﾋﾟｸｾﾙの画像に足りません"},
      {"baseline.jpg", "256M", "16384×16384ﾋﾟｸｾﾙの画像に足りません"},
      {"real-progressive.jpg", "20M", "上限=20M (--max-memory)"},
      {"sheet.bmp", "10K", "上限=10K (--max-memory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.budget);
    TempDir out;
    std::vector<std::string> args = {"-j", "1", "-o", out.path().string()};
    if (*c.budget) args.insert(args.end(), {"--max-memory", c.budget});
    args.push_back((bombs / c.file).string());
    const ProgramRun r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.file), std::string::npos) << r.output;
    EXPECT_EQ(out.Listing(), "");
  }
}

// A page chain that loops back is read up to the loop, and the user is told so.
TEST_F(FenrikBatchSafetyTest, APageChainThatLoopsIsToldAndItsPagesAreWritten) {
  const fs::path loop = dir_ / "loop.tif";
  testing::RunPython(
      "import sys, struct\nfrom PIL import Image\n"
      "pages = [Image.new('RGB', (8, 8), (i * 50, 0, 0)) for i in range(3)]\n"
      "pages[0].save(sys.argv[1], save_all=True, append_images=pages[1:])\n"
      "b = bytearray(open(sys.argv[1], 'rb').read())\n"
      "at, first = struct.unpack_from('<I', b, 4)[0], struct.unpack_from('<I', b, 4)[0]\n"
      "while at:\n"
      "  nxt = at + 2 + 12 * struct.unpack_from('<H', b, at)[0]\n"
      "  at = struct.unpack_from('<I', b, nxt)[0]\n"
      "struct.pack_into('<I', b, nxt, first)\n"
      "open(sys.argv[1], 'wb').write(b)\n",
      {loop.string()});
  TempDir out;
  const ProgramRun r = Run({"-j", "1", "-o", out.path().string(), loop.string()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("ファイル読み込みで問題がありました"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("3ﾍﾟｰｼﾞ目でﾍﾟｰｼﾞが終わっています"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("loop"), std::string::npos) << r.output;
  EXPECT_EQ(out.Listing(), "a000.bmp a001.bmp a002.bmp");
}

// Under an address-space limit of 2 GB, four 16384 × 16384 sheets on four workers: the default
// budget follows the limit, so each sheet is written or refused by the budget before it is read;
// none fails to get its memory half-way, and the tool is never killed.
TEST_F(FenrikBatchSafetyTest, TheDefaultBudgetFollowsTheProcesssOwnMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized tool cannot start under an address-space limit";
#endif
  const fs::path big = dir_ / "big0.png";
  testing::RunPython(
      "import sys\nfrom PIL import Image, ImageDraw\n"
      "im = Image.new('RGB', (16384, 16384), 'white')\n"
      "ImageDraw.Draw(im).line([(0, 0), (16383, 16383)], fill=(0, 0, 0), width=9)\n"
      "im.save(sys.argv[1], compress_level=1)\n",
      {big.string()});
  std::vector<std::string> sheets = {big.string()};
  for (int i = 1; i < 4; ++i) {
    const fs::path link = dir_ / ("big" + std::to_string(i) + ".png");
    fs::create_hard_link(big, link);
    sheets.push_back(link.string());
  }
  TempDir out;
  std::vector<std::string> argv = {"prlimit", "--as=2147483648"};
  const std::vector<std::string> tool = Tool();
  argv.insert(argv.end(), tool.begin(), tool.end());
  argv.insert(argv.end(), {"-j", "4", "-o", out.path().string()});
  argv.insert(argv.end(), sheets.begin(), sheets.end());
  const ProgramRun r = testing::RunProgram(argv);
  ASSERT_NE(r.exitCode, -1) << "killed: " << r.output;
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.output;
  std::size_t refused = 0;
  for (std::size_t at = 0; (at = r.output.find("(--max-memory)", at)) != std::string::npos; ++at)
    ++refused;
  std::size_t written = 0;
  for (const auto& e : fs::directory_iterator(out.path()))
    written += e.path().extension() == ".bmp";
  EXPECT_EQ(refused + written, 4u) << r.output;
  EXPECT_EQ(r.output.find("not enough memory"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("メモリが不足している"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace fenrik
