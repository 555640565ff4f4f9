// Peak memory of fenrik-batch (its ru_maxrss, as a counter): 32 A4 sheets at 300 dpi in full
// colour on every core, with the default budget (half the memory available at the start) and with
// --max-memory 1G; and one sheet on one worker, whose peak over the BMP's size is what a sheet
// costs.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
std::uint64_t PeakOfRun(int count, int jobs, const std::vector<std::string>& extra) {
  const Bench& b = TheBench();
  for (const auto& e : fs::directory_iterator(b.dir / "out")) fs::remove(e.path());
  std::vector<std::string> argv = {
      FENRIK_BATCH_EXE, "-q", "--mask", "-j", std::to_string(jobs), "-o", (b.dir / "out").string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), b.sheets.begin(), b.sheets.begin() + count);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (b.dir / "cfg").string(), "PATH=/usr/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return 0;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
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

void BM_PeakOneSheet(benchmark::State& state) {
  std::uint64_t peak = 0;
  for (auto _ : state) peak = PeakOfRun(1, 1, {});
  if (!peak) state.SkipWithError("the run failed");
  Report(state, peak, 1);
}

void BM_PeakDefaultBudget(benchmark::State& state) {
  std::uint64_t peak = 0;
  for (auto _ : state) peak = PeakOfRun(kSheets, Cores(), {});
  if (!peak) state.SkipWithError("the run failed");
  Report(state, peak, Cores());
  state.counters["budget_MiB"] = static_cast<double>(AvailableMemory() / 2) / (1024.0 * 1024.0);
}

void BM_PeakOneGigabyte(benchmark::State& state) {
  std::uint64_t peak = 0;
  for (auto _ : state) peak = PeakOfRun(kSheets, Cores(), {"--max-memory", "1G"});
  if (!peak) state.SkipWithError("the run failed");
  Report(state, peak, Cores());
  state.counters["budget_MiB"] = 1024;
}

BENCHMARK(BM_PeakOneSheet)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakDefaultBudget)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOneGigabyte)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

BENCHMARK_MAIN();
