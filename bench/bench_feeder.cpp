// A stack in the document feeder, as a studio scans it: ten sheets at 300 dpi colour from SANE's
// virtual test device, paced like a fast feeder (about half a second a sheet), made into PNG 256
// colours with the line mask by fenrik-batch, beside scanimage --batch reading the same stack with
// the same options and doing nothing more. Fenrik's whole run (scan, process, write) should take
// at most 1.1 times scanimage's bare scan: the scanner never waits for the processing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/readers.h"
#include "tests/support/sane_config.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

constexpr int kSheets = 10;  // the test device's feeder holds ten
constexpr char kResolution[] = "300";
constexpr char kDelayUs[] = "10000";
constexpr char kPicture[] = "Color pattern";

int FilesIn(const fs::path& dir, const std::string& suffix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      ++n;
  }
  return n;
}

double Seconds(const std::vector<std::string>& argv, testing::ProgramRun* run) {
  const auto start = std::chrono::steady_clock::now();
  *run = testing::RunProgram(argv);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FeederStackBesideScanimage(benchmark::State& state) {
  testing::TempDir dir;
  const fs::path config = dir.path() / "config", bare = dir.path() / "bare",
                 out = dir.path() / "out";
  fs::create_directories(config);
  double scanimageSum = 0, fenrikSum = 0;
  int runs = 0;
  for (auto _ : state) {
    for (const fs::path& d : {bare, out}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    testing::ProgramRun run;
    const double scanimage = Seconds(
        {"scanimage", "-d", "test:0", "--source", "Automatic Document Feeder", "--mode", "Color",
         "--depth", "8", "--resolution", kResolution, "--read-delay=yes", "--read-delay-duration",
         kDelayUs, "--test-picture", kPicture, "--batch=" + (bare / "p%d.pnm").string()},
        &run);
    if (FilesIn(bare, ".pnm") != kSheets) {
      state.SkipWithError(("scanimage did not read the stack: " + run.output).c_str());
      break;
    }
    const double fenrik = Seconds({"env",
                                   "XDG_CONFIG_HOME=" + config.string(),
                                   FENRIK_BATCH_EXE,
                                   "-q",
                                   "-o",
                                   out.string(),
                                   "-n",
                                   "a???.png",
                                   "-t",
                                   "5",
                                   "--mask",
                                   "--scan",
                                   "test:0",
                                   "--source",
                                   "adf",
                                   "--mode",
                                   "color",
                                   "--resolution",
                                   kResolution,
                                   "-O",
                                   "read-delay=yes",
                                   "-O",
                                   std::string("read-delay-duration=") + kDelayUs,
                                   "-O",
                                   std::string("test-picture=") + kPicture},
                                  &run);
    if (run.exitCode != 0 || FilesIn(out, "_m.png") != kSheets ||
        FilesIn(out, ".png") != 2 * kSheets) {
      state.SkipWithError(("fenrik-batch did not write the stack: " + run.output).c_str());
      break;
    }
    scanimageSum += scanimage;
    fenrikSum += fenrik;
    ++runs;
    state.SetIterationTime(fenrik);
  }
  if (runs == 0) return;
  const double ratio = fenrikSum / scanimageSum;
  state.counters["scanimage_s"] = scanimageSum / runs;
  state.counters["fenrik_s"] = fenrikSum / runs;
  state.counters["ratio"] = ratio;
  state.counters["within_1_1"] = ratio <= 1.1 ? 1 : 0;
}

BENCHMARK(BM_FeederStackBesideScanimage)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

int main(int argc, char** argv) {
  fenrik::support::UsePrivateSaneConfig();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
