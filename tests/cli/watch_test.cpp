// fenrik-batch --watch: sheets dropped into a folder are written once each, whole copies, slow
// copies and files renamed in alike, and a restarted watch redoes none of them, but takes up a
// stack of pages that a stop cut short.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fenrik {
namespace {

using testing::RunPython;
using testing::TempDir;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The tool in the background, its output in a file.
class Watcher {
 public:
  Watcher(std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), {"env", "LANGUAGE=", "LC_ALL=C", FENRIK_BATCH_EXE, "-q"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    EXPECT_EQ(posix_spawnp(&pid_, "env", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Watcher() {
    if (pid_ > 0) Stop(SIGKILL);
  }
  int Stop(int signo) {
    ::kill(pid_, signo);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "in");
    fs::create_directories(dir_.path() / "out");
    // Sheets told apart by their widths.
    RunPython(R"(
import sys
from PIL import Image, ImageDraw
for w in range(61, 67):
    im = Image.new('RGB', (w, 40), 'white')
    ImageDraw.Draw(im).line([(3, 3), (55, 36)], fill=(0, 0, 0), width=3)
    im.save(sys.argv[1] + '/w%d.bmp' % w)
)",
              {dir_.path().string()});
  }
  std::string Sheet(int width) const {
    return ReadAll(dir_ / ("w" + std::to_string(width) + ".bmp"));
  }
  void Drop(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / ("in/" + name), std::ios::binary) << bytes;
  }
  // The outputs, "name:width" in name order; waits until there are `count` of them.
  std::string Outputs(std::size_t count) const {
    std::vector<std::string> names;
    for (int tries = 0; tries < 150; ++tries) {
      names.clear();
      for (const auto& e : fs::directory_iterator(dir_.path() / "out"))
        if (e.path().extension() == ".bmp") names.push_back(e.path().string());
      if (names.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) return "";
    return RunPython(
        "import sys, os\nfrom PIL import Image\n"
        "print(' '.join('%s:%d' % (os.path.basename(f), Image.open(f).size[0]) "
        "for f in sys.argv[1:]))",
        names);
  }
  std::vector<std::string> Args() const {
    return {"--watch", dir_ / "in", "-o", dir_ / "out", "--report", dir_ / "report.jsonl"};
  }
  TempDir dir_;
};

TEST_F(WatchTest, EverySheetIsWrittenOnceWholeAndARestartRedoesNone) {
  Drop("early.bmp", Sheet(61));  // there before the watch starts
  {
    Watcher w(Args(), dir_ / "log1");
    EXPECT_EQ(Outputs(1), "a000.bmp:61\n");
    Drop("copied.bmp", Sheet(62));
    EXPECT_EQ(Outputs(2), "a000.bmp:61 a001.bmp:62\n");

    // A slow copy: half the file, a pause, the rest. Nothing is read before it is closed.
    const std::string slow = Sheet(63);
    {
      std::ofstream out(dir_ / "in/slow.bmp", std::ios::binary);
      out.write(slow.data(), 200);
      out.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      EXPECT_EQ(fs::exists(dir_ / "out/a002.bmp"), false);
      out.write(slow.data() + 200, static_cast<std::streamsize>(slow.size() - 200));
    }
    EXPECT_EQ(Outputs(3), "a000.bmp:61 a001.bmp:62 a002.bmp:63\n");

    // Written under a hidden name, then renamed in.
    Drop(".renamed.bmp.part", Sheet(64));
    fs::rename(dir_ / "in/.renamed.bmp.part", dir_ / "in/renamed.bmp");
    EXPECT_EQ(Outputs(4), "a000.bmp:61 a001.bmp:62 a002.bmp:63 a003.bmp:64\n");
    EXPECT_EQ(w.Stop(SIGTERM), 143) << ReadAll(dir_ / "log1");
  }
  const std::string first = ReadAll(dir_ / "out/a000.bmp");
  const auto stamp = fs::last_write_time(dir_ / "out/a000.bmp");

  // Restarted with one sheet more: only that one is done, numbered on.
  Drop("later.bmp", Sheet(65));
  {
    Watcher w(Args(), dir_ / "log2");
    EXPECT_EQ(Outputs(5), "a000.bmp:61 a001.bmp:62 a002.bmp:63 a003.bmp:64 a004.bmp:65\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(w.Stop(SIGINT), 130) << ReadAll(dir_ / "log2");
  }
  EXPECT_EQ(ReadAll(dir_ / "out/a000.bmp"), first);
  EXPECT_EQ(fs::last_write_time(dir_ / "out/a000.bmp"), stamp);
  // The report goes on after the first run's: each run's sheets, then its totals.
  const std::string report = ReadAll(dir_ / "report.jsonl");
  const std::size_t firstTotals = report.find("\"type\":\"totals\",\"sheets\":4,\"written\":4");
  ASSERT_NE(firstTotals, std::string::npos) << report;
  const std::string second = report.substr(firstTotals);
  EXPECT_NE(second.find("later.bmp"), std::string::npos) << report;
  EXPECT_EQ(second.find("early.bmp"), std::string::npos) << report;
  EXPECT_NE(second.find("\"type\":\"totals\",\"sheets\":1,\"written\":1"), std::string::npos)
      << report;
}

// Until there are `count` outputs, however slow the build (two minutes at most).
void WaitForOutputs(const fs::path& folder, std::size_t count) {
  for (int tries = 0; tries < 12000; ++tries) {
    std::size_t have = 0;
    for (const auto& e : fs::directory_iterator(folder)) have += e.path().extension() == ".bmp";
    if (have >= count) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The widths of the outputs written so far.
std::set<int> WidthsIn(const std::string& outputs) {
  std::set<int> widths;
  std::istringstream in(outputs);
  for (std::string word; in >> word;) widths.insert(std::stoi(word.substr(word.rfind(':') + 1)));
  return widths;
}

TEST_F(WatchTest, AStackStoppedPartWayIsTakenUpAgainByTheRestart) {
  // Pages told apart by their widths, enough of them that a stop lands inside the stack.
  constexpr int kPages = 40;
  constexpr int kFirstWidth = 1800;
  RunPython(R"(
import sys
from PIL import Image, ImageDraw
pages = []
for i in range(int(sys.argv[2])):
    im = Image.new('RGB', (int(sys.argv[3]) + i, 1400), 'white')
    ImageDraw.Draw(im).line([(10, 10), (1700, 1300)], fill=(0, 0, 0), width=5)
    pages.append(im)
pages[0].save(sys.argv[1] + '/in/stack.tif', save_all=True, append_images=pages[1:],
              compression='tiff_lzw')
)",
            {dir_.path().string(), std::to_string(kPages), std::to_string(kFirstWidth)});
  std::vector<std::string> args = Args();
  args.insert(args.end(), {"-j", "1"});
  {
    Watcher w(args, dir_ / "log1");
    // Stopped as soon as the first page is out, with no reader slowing the stop.
    WaitForOutputs(dir_ / "out", 1);
    EXPECT_EQ(w.Stop(SIGTERM), 143) << ReadAll(dir_ / "log1");
  }
  const std::set<int> before = WidthsIn(Outputs(0));
  ASSERT_FALSE(before.empty()) << ReadAll(dir_ / "log1");
  ASSERT_LT(before.size(), std::size_t{kPages}) << "the stop came after the whole stack";

  std::set<int> all;
  for (int i = 0; i < kPages; ++i) all.insert(kFirstWidth + i);
  {
    Watcher w(args, dir_ / "log2");
    // The pages done before the stop come again under new numbers: none is lost.
    WaitForOutputs(dir_ / "out", before.size() + kPages);
    const std::string outputs = Outputs(0);
    EXPECT_EQ(WidthsIn(outputs), all) << ReadAll(dir_ / "log2");
    // Numbered on after them, not over them.
    EXPECT_EQ(static_cast<std::size_t>(std::count(outputs.begin(), outputs.end(), ':')),
              before.size() + kPages)
        << outputs;
    EXPECT_EQ(w.Stop(SIGTERM), 143) << ReadAll(dir_ / "log2");
  }
  // Done now: a third watch takes nothing.
  const std::string written = Outputs(0);
  {
    Watcher w(args, dir_ / "log3");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(w.Stop(SIGTERM), 143) << ReadAll(dir_ / "log3");
  }
  EXPECT_EQ(Outputs(0), written);
}

// Sheets that are there together are taken in natural order, numbers by their value: s1, s2, s10,
// whatever order they were written in.
TEST_F(WatchTest, SheetsThatArriveTogetherAreTakenInNaturalOrder) {
  Drop("s10.bmp", Sheet(63));
  Drop("s2.bmp", Sheet(62));
  Drop("s1.bmp", Sheet(61));
  Watcher w(Args(), dir_ / "log");
  EXPECT_EQ(Outputs(3), "a000.bmp:61 a001.bmp:62 a002.bmp:63\n") << ReadAll(dir_ / "log");
  EXPECT_EQ(w.Stop(SIGTERM), 143) << ReadAll(dir_ / "log");
}

TEST_F(WatchTest, TheOutputFolderMayBeTheWatchedOne) {
  Drop("scan1.bmp", Sheet(61));
  const std::vector<std::string> args = {"--watch", dir_ / "in", "-o", dir_ / "in"};
  for (int run = 0; run < 2; ++run) {
    Watcher w(args, dir_ / "log");
    if (run == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Drop("scan2.bmp", Sheet(62));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(w.Stop(SIGTERM), 143) << ReadAll(dir_ / "log");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path() / "in"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& n : names) listing += n + " ";
    // Its own outputs are never taken for sheets, in this run or the next.
    EXPECT_EQ(listing, ".fenrik-watch-state a000.bmp a001.bmp scan1.bmp scan2.bmp ") << run;
  }
}

}  // namespace
}  // namespace fenrik
