// The processing job on an A4 sheet at 300 dpi (24 bits) as fenrik-batch runs it, its parts one
// by one, and the throughput of the sheet run on 1, 2, 4 and all cores.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/make_job.h"
#include "batch/process_sheet.h"
#include "batch/settings.h"
#include "common/notifier.h"
#include "imaging/bmp_file.h"
#include "imaging/image_view.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/thin.h"
#include "output/save_image.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

// One synthetic sheet on disk for the whole program, and a folder for what is written.
struct Bench {
  fs::path dir;
  std::string sheetPath;
  Bench() {
    char name[48];
    std::snprintf(name, sizeof name, "fenrik-bench-job-%d", static_cast<int>(::getpid()));
    dir = fs::temp_directory_path() / name;
    fs::create_directories(dir);
    sheetPath = (dir / "sheet.bmp").string();
    UniqueDib sheet = SynthesizeSheet(A4Sheet(300, 24, 7));
    WriteBmpFile(sheet.get(), sheetPath);
  }
  ~Bench() { fs::remove_all(dir); }
  std::string Out(const std::string& name) const { return (dir / name).string(); }
};

const Bench& TheBench() {
  static Bench b;
  return b;
}

Settings JobSettings(int type) {
  Settings s = DefaultSettings();  // thresholds 200, boundary thinning on, mask off
  WorkingColors w{s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
  ChooseOutputType(type, s, w);
  return s;
}

UniqueDib Copy(const std::uint8_t* dib) {
  const std::size_t n = DibBlockSize(dib);
  UniqueDib c(AllocateDibBlock(n));
  std::memcpy(c.get(), dib, n);
  return c;
}

void BM_Load(benchmark::State& state) {
  const std::string path = TheBench().sheetPath;  // made before the clock runs
  for (auto _ : state) benchmark::DoNotOptimize(LoadBmpFile(path).dib);
}

void BM_Classify(benchmark::State& state) {
  UniqueDib sheet = LoadBmpFile(TheBench().sheetPath).dib;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ClassifySheet(ViewOfDib(sheet.get()), {200, 200, 200}, {0x10000, 255, 0xFFFFFF}, 0));
}

// The boundary line alone (both 0, the default settings) or then the main line as well (both 1),
// on a fresh copy each time (the copy is not timed), on the given threads (as the preview, the
// test run and the scanner loop may use).
void BM_Thin(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(1));
  UniqueDib sheet = LoadBmpFile(TheBench().sheetPath).dib;
  UniqueDib classified =
      ClassifySheet(ViewOfDib(sheet.get()), {200, 200, 200}, {0x10000, 255, 0xFFFFFF}, 0);
  for (auto _ : state) {
    state.PauseTiming();
    UniqueDib work = Copy(classified.get());
    state.ResumeTiming();
    ThinLine(work.get(), kBoundaryLineIndex, kBackgroundIndex, threads);
    if (state.range(0) == 1) ThinLine(work.get(), kMainLineIndex, kBackgroundIndex, threads);
  }
}

// Both lines of an A4 sheet at 600 dpi, as the preview's 600 dpi case thins them, on the given
// threads.
void BM_Thin600(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  static const UniqueDib classified = [] {
    UniqueDib sheet = SynthesizeSheet(A4Sheet(600, 24, 7));
    return ClassifySheet(ViewOfDib(sheet.get()), {200, 200, 200}, {0x10000, 255, 0xFFFFFF}, 0);
  }();
  for (auto _ : state) {
    state.PauseTiming();
    UniqueDib work = Copy(classified.get());
    state.ResumeTiming();
    ThinLine(work.get(), kBoundaryLineIndex, kBackgroundIndex, threads);
    ThinLine(work.get(), kMainLineIndex, kBackgroundIndex, threads);
  }
}

void BM_Clean(benchmark::State& state) {
  UniqueDib sheet = LoadBmpFile(TheBench().sheetPath).dib;
  UniqueDib classified =
      ClassifySheet(ViewOfDib(sheet.get()), {200, 200, 200}, {0x10000, 255, 0xFFFFFF}, 0);
  ThinLine(classified.get(), kBoundaryLineIndex, kBackgroundIndex);
  for (auto _ : state) {
    state.PauseTiming();
    UniqueDib work = Copy(classified.get());
    state.ResumeTiming();
    CleanStrayPixels(work.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex);
  }
}

// Saving the 256-colour classified image: type 2 as BMP, type 5 as PNG.
void BM_Save(benchmark::State& state) {
  UniqueDib sheet = LoadBmpFile(TheBench().sheetPath).dib;
  UniqueDib classified =
      ClassifySheet(ViewOfDib(sheet.get()), {200, 200, 200}, {0x10000, 255, 0xFFFFFF}, 0);
  const std::string out = TheBench().Out(state.range(0) == 2 ? "save.bmp" : "save.png");
  for (auto _ : state) benchmark::DoNotOptimize(SaveImage(classified.get(), out));
}

// Load and the whole job, as one worker of fenrik-batch does it.
void BM_WholeJob(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  JobSource source{JobSettings(type), {}, nullptr};
  source.colors = {source.settings.mainLineColor, source.settings.boundaryLineColor,
                   source.settings.backgroundColor};
  const std::string out = TheBench().Out(type == 2 ? "job.bmp" : "job.png");
  for (auto _ : state) {
    UniqueDib sheet(LoadBmpFile(TheBench().sheetPath).dib.release());
    RunProcessJob(MakeJob(std::move(sheet), out, source.settings, source.colors, source.base));
  }
}

// 32 sheets through the sheet run on N workers: sheets per second.
void BM_BatchThroughput(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  JobSource source{JobSettings(5), {}, nullptr};
  source.colors = {source.settings.mainLineColor, source.settings.boundaryLineColor,
                   source.settings.backgroundColor};
  std::vector<SheetEntry> entries;
  for (int i = 0; i < 32; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%02d.png", i);
    entries.push_back({TheBench().sheetPath, TheBench().Out(name), {}});
  }
  for (auto _ : state) {
    BatchEngine engine;
    const BatchReport r = engine.RunFiles(entries, source, threads);
    if (r.written != 32) state.SkipWithError("not every sheet was written");
  }
  state.SetItemsProcessed(state.iterations() * 32);
}

int Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thin)
    ->ArgNames({"both", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thin600)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeJob)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchThroughput)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(Cores())
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

BENCHMARK_MAIN();
