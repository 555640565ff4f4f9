// Peg-hole registration on a landscape A4 sheet at 300 dpi (the acme holes need more than A4's
// short side), beside the whole job on the same sheet: found and shifted by whole pixels, found
// and turned, and the job without registration and with each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "batch/make_job.h"
#include "batch/process_sheet.h"
#include "batch/settings.h"
#include "registration/move_sheet.h"
#include "registration/register_sheet.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

constexpr double kPpm = 300 / 25.4;

UniqueDib Copy(const std::uint8_t* dib) {
  UniqueDib c(AllocateDibBlock(DibBlockSize(dib)));
  std::memcpy(c.get(), dib, DibBlockSize(dib));
  return c;
}

// The punched drawing on the glass: [0] shifted by whole pixels, [1] shifted and turned 0.9°.
struct Sheets {
  std::array<UniqueDib, 2> placed;
  std::filesystem::path dir;
  Sheets() {
    SheetOptions o{3508, 2480, 24, 7};
    o.bareBorder = static_cast<int>(25 * kPpm);
    const UniqueDib paper = SynthesizeSheet(o);
    GlassOptions g;
    g.pixelsPerMm = kPpm;
    const HoleLayout acme = *ParseHoleLayout("acme");
    placed[0] = PlaceOnGlass(paper.get(), acme, g, {17, -23, 0});
    placed[1] = PlaceOnGlass(paper.get(), acme, g, {17.4, -23.6, 0.9});
    char name[48];
    std::snprintf(name, sizeof name, "fenrik-bench-register-%d", static_cast<int>(::getpid()));
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
  }
  ~Sheets() { std::filesystem::remove_all(dir); }
};

const Sheets& The() {
  static Sheets s;
  return s;
}

RegisterParams Acme() {
  RegisterParams p;
  p.enabled = true;
  p.layout = *ParseHoleLayout("acme");
  return p;
}

// Finding the holes alone.
void BM_FindHoles(benchmark::State& state) {
  const std::uint8_t* sheet = The().placed[state.range(0)].get();
  const HoleLayout acme = *ParseHoleLayout("acme");
  for (auto _ : state) benchmark::DoNotOptimize(FindHoles(sheet, acme, SheetEdge::kTop, kPpm));
}

// The resampling alone: a turn of 0.9° of the whole sheet, bilinear.
void BM_TurnSheet(benchmark::State& state) {
  const std::uint8_t* sheet = The().placed[1].get();
  for (auto _ : state)
    benchmark::DoNotOptimize(TurnSheet(sheet, {1754, 150}, {1760, 152}, 0.9 * 3.14159265 / 180));
}

// Finding the holes and moving the sheet (on a fresh copy each time; the copy is not timed), as
// a job that writes the sheet itself or merges a base does; other jobs leave a whole-pixel move
// to classification and the mask, which read the sheet where it goes (BM_JobWithRegistration).
// Arg 2: sheet [0] on one thread, as a batch's worker moves it.
void BM_Register(benchmark::State& state) {
  const std::uint8_t* sheet = The().placed[state.range(0) % 2].get();
  RegisterParams p = Acme();
  if (state.range(0) == 2) p.threads = 1;
  for (auto _ : state) {
    state.PauseTiming();
    UniqueDib work = Copy(sheet);
    state.ResumeTiming();
    const Registration r = RegisterSheet(p, work);
    if (!r.moved || r.resampled != (state.range(0) == 1)) state.SkipWithError("not registered");
  }
}

// The whole-pixel shift alone, on this many threads (1 as in a batch), on a fresh copy each time.
void BM_ShiftSheet(benchmark::State& state) {
  const std::uint8_t* sheet = The().placed[0].get();
  for (auto _ : state) {
    state.PauseTiming();
    UniqueDib work = Copy(sheet);
    state.ResumeTiming();
    ShiftSheet(work.get(), 21, -17, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(work.get());
  }
}

// The whole job (to a 256-colour PNG, as a worker runs it) without registration (-1) and with it
// on each sheet.
void BM_JobWithRegistration(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Settings s = DefaultSettings();
  WorkingColors w{s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
  ChooseOutputType(5, s, w);
  if (which >= 0) s.registration.layout = "acme";
  const std::uint8_t* sheet = The().placed[which < 0 ? 0 : which].get();
  const std::string out = (The().dir / "job.png").string();
  for (auto _ : state) {
    state.PauseTiming();
    UniqueDib work = Copy(sheet);
    state.ResumeTiming();
    const Result r = ProcessSheet(MakeJob(std::move(work), out, s, w, nullptr));
    if (!r.ok() || !r.notices.empty()) state.SkipWithError("the job failed or told something");
  }
}

BENCHMARK(BM_FindHoles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftSheet)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Register)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobWithRegistration)->Arg(-1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

BENCHMARK_MAIN();
