// Peak memory of fenrik-batch (its ru_maxrss, as a counter): 32 A4 sheets at 300 dpi in full
// colour on every core, with the default budget (half the memory available at the start) and with
// --max-memory 1G; and one sheet on one worker, whose peak over the BMP's size is what a sheet
// costs. Then hostile files of a few hundred bytes (headers that ask for gigabytes) and stacks of
// thousands of tiny TIFF pages, each run alone on one worker: its time and its peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "batch/memory_budget.h"
#include "imaging/bmp_file.h"
#include "tools/sheet_synth.h"

extern char** environ;

namespace fenrik {
namespace {

namespace fs = std::filesystem;

constexpr int kSheets = 32;

// The sheets on disk once for the program (names linked to one file: the memory is the point),
// an empty profile folder, and a folder for the outputs.
struct Bench {
  fs::path dir;
  std::vector<std::string> sheets;
  std::string tiny;
  std::uint64_t bmpBytes = 0;
  Bench() {
    char name[48];
    std::snprintf(name, sizeof name, "fenrik-bench-memory-%d", static_cast<int>(::getpid()));
    dir = fs::temp_directory_path() / name;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "out");
    const std::string first = (dir / "s00.bmp").string();
    UniqueDib sheet = SynthesizeSheet(A4Sheet(300, 24, 11));
    WriteBmpFile(sheet.get(), first);
    bmpBytes = fs::file_size(first);
    tiny = (dir / "tiny.bmp").string();
    WriteBmpFile(CreateDib(1, 1, 24).get(), tiny);
    sheets.push_back(first);
    for (int i = 1; i < kSheets; ++i) {
      char n[16];
      std::snprintf(n, sizeof n, "s%02d.bmp", i);
      fs::create_hard_link(first, dir / n);
      sheets.push_back((dir / n).string());
    }
  }
  ~Bench() { fs::remove_all(dir); }
};

const Bench& TheBench() {
  static Bench b;
  return b;
}

int Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

// Runs the tool on `count` sheets with `extra` options; its peak resident size in bytes, or 0
// when it did not end well.
std::uint64_t PeakOfRun(int count, int jobs, const std::vector<std::string>& extra,
                        const std::string& only = {}, int status = 0) {
  const Bench& b = TheBench();
  for (const auto& e : fs::directory_iterator(b.dir / "out")) fs::remove(e.path());
  std::vector<std::string> argv = {
      FENRIK_BATCH_EXE, "-q", "--mask", "-j", std::to_string(jobs), "-o", (b.dir / "out").string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (only.empty())
    argv.insert(argv.end(), b.sheets.begin(), b.sheets.begin() + count);
  else
    argv.push_back(only);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (b.dir / "cfg").string(), "PATH=/usr/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // fork, not posix_spawn: a child that shares this process's memory until it execs is charged
  // this process's peak as its own.
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  rusage usage{};
  int ended = 0;
  if (wait4(pid, &ended, 0, &usage) != pid || !WIFEXITED(ended) || WEXITSTATUS(ended) != status)
    return 0;
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

void Report(benchmark::State& state, std::uint64_t peak, int jobs) {
  const double mib = 1024.0 * 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(peak) / mib;
  state.counters["peak_x_bmp"] =
      static_cast<double>(peak) / static_cast<double>(TheBench().bmpBytes);
  state.counters["jobs"] = jobs;
}

// One sheet alone; the process without a sheet's buffers (a 1 × 1 sheet) is taken off for what
// the sheet itself costs.
void BM_PeakOneSheet(benchmark::State& state) {
  std::uint64_t peak = 0, bare = 0;
  for (auto _ : state) {
    peak = PeakOfRun(1, 1, {});
    bare = PeakOfRun(1, 1, {}, TheBench().tiny);
  }
  if (!peak || !bare) state.SkipWithError("the run failed");
  Report(state, peak, 1);
  state.counters["sheet_x_bmp"] =
      static_cast<double>(peak - std::min(peak, bare)) / static_cast<double>(TheBench().bmpBytes);
}

void BM_PeakDefaultBudget(benchmark::State& state) {
  std::uint64_t peak = 0;
  for (auto _ : state) peak = PeakOfRun(kSheets, Cores(), {});
  if (!peak) state.SkipWithError("the run failed");
  Report(state, peak, Cores());
  state.counters["budget_MiB"] = static_cast<double>(DefaultMemoryLimit()) / (1024.0 * 1024.0);
}

void BM_PeakOneGigabyte(benchmark::State& state) {
  std::uint64_t peak = 0;
  for (auto _ : state) peak = PeakOfRun(kSheets, Cores(), {"--max-memory", "1G"});
  if (!peak) state.SkipWithError("the run failed");
  Report(state, peak, Cores());
  state.counters["budget_MiB"] = 1024;
}

// A budget that holds a few sheets only.
void BM_PeakQuarterGigabyte(benchmark::State& state) {
  std::uint64_t peak = 0;
  for (auto _ : state) peak = PeakOfRun(kSheets, Cores(), {"--max-memory", "256M"});
  if (!peak) state.SkipWithError("the run failed");
  Report(state, peak, Cores());
  state.counters["budget_MiB"] = 256;
}

// The hostile files, made once: tests/support/bombs.py's, stacks of 2000 and 8000 pages.
const fs::path& HostileFiles() {
  static const fs::path dir = [] {
    const fs::path d = TheBench().dir / "hostile";
    fs::create_directories(d);
    const std::string cmd = std::string("/usr/bin/python3 -c \"import sys; sys.path.insert(0, '") +
                            FENRIK_SOURCE_DIR "/tests/support'); import bombs; bombs.main('" +
                            d.string() + "'); [open('" + d.string() +
                            "/stack-%d.tif' % n, 'wb').write(bombs.page_stack(n)) for n in (2000, "
                            "8000)]\"";
    if (std::system(cmd.c_str()) != 0) return fs::path();
    return d;
  }();
  return dir;
}

struct Hostile {
  const char* file;
  const char* budget;  // empty: the default
  int status;          // the run's exit status
};
const Hostile kHostile[] = {
    {"tile-65536.tif", "", 1},     {"tile-65536.tif", "256M", 1}, {"tile-32768.tif", "", 1},
    {"tile-32768.tif", "256M", 1}, {"progressive.jpg", "", 1},    {"progressive.jpg", "256M", 1},
    {"baseline.jpg", "", 1},       {"baseline.jpg", "256M", 1},   {"stack-1000.tif", "", 0},
    {"stack-2000.tif", "", 0},     {"stack-8000.tif", "", 0},
};

void BM_HostileFile(benchmark::State& state) {
  const Hostile& h = kHostile[state.range(0)];
  state.SetLabel(std::string(h.file) + (*h.budget ? " --max-memory " : " default budget") +
                 h.budget);
  if (HostileFiles().empty()) {
    state.SkipWithError("the files could not be made");
    return;
  }
  std::vector<std::string> extra;
  if (*h.budget) extra = {"--max-memory", h.budget};
  std::uint64_t peak = 0;
  for (auto _ : state) peak = PeakOfRun(0, 1, extra, (HostileFiles() / h.file).string(), h.status);
  if (!peak) state.SkipWithError("the run ended otherwise than expected");
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

BENCHMARK(BM_PeakOneSheet)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakDefaultBudget)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOneGigabyte)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakQuarterGigabyte)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileFile)
    ->DenseRange(0, static_cast<int>(std::size(kHostile)) - 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

BENCHMARK_MAIN();
