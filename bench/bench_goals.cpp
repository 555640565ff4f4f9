// The speed goals of the sheet job, each beside its peer, measured here in one run on one A4
// sheet at 300 dpi (24 bits): ours_ms and peer_ms are medians of interleaved runs, ratio is
// ours / peer, goal the ratio (or the time) aimed at.
// The jobs run in this process with the allocator set as in fenrik-batch.
//   JobPng256       load and the whole job as PNG 256 colours / Pillow writing the same image
//   JobPng256Mask   the same with the mask / Pillow writing both images
//                   (both PNG rows: sync_ms, what syncing files of the outputs' sizes takes,
//                   and ratio_without_sync, the ratio with that taken off ours)
//   JobBmp256       the BMP 256-colour job / the physical limit: the sheet read and the output's
//                   bytes written, both through the page cache (sync_ms and ratio_without_sync
//                   as for PNG, sync_ms from the limit with its output synced, and ratio_synced,
//                   ours against that)
//   MaskBuild       the mask in memory / classifying the same pixels
//   Throughput/j    16 sheets through fenrik-batch on j workers, sheets per second, against the
//                   tool named by FENRIK_PEER_BATCH (a build of an earlier version) when set;
//                   peak_MiB is the tool's peak, budget_MiB its --max-memory
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/make_job.h"
#include "batch/process_sheet.h"
#include "batch/settings.h"
#include "common/atomic_file.h"
#include "imaging/bmp_file.h"
#include "imaging/image_view.h"
#include "lineart/classify.h"
#include "lineart/line_mask.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 11;
constexpr int kSheets = 16;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double TimeMs(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Bench {
  fs::path dir;
  std::string sheetPath;
  std::vector<std::string> sheets;
  Bench() {
    char name[48];
    std::snprintf(name, sizeof name, "fenrik-bench-goals-%d", static_cast<int>(::getpid()));
    dir = fs::temp_directory_path() / name;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "peer");
    sheetPath = (dir / "sheet.bmp").string();
    WriteBmpFile(SynthesizeSheet(A4Sheet(300, 24, 7)).get(), sheetPath);
    for (int i = 0; i < kSheets; ++i) {
      char n[16];
      std::snprintf(n, sizeof n, "s%02d.bmp", i);
      fs::create_hard_link(sheetPath, dir / n);
      sheets.push_back((dir / n).string());
    }
  }
  ~Bench() { fs::remove_all(dir); }
  std::string Out(const std::string& name) const { return (dir / name).string(); }
};

const Bench& TheBench() {
  static Bench b;
  return b;
}

// Load and the whole job, as one worker of fenrik-batch does it.
void RunJob(int type, bool mask, const std::string& out) {
  Settings s = DefaultSettings();
  WorkingColors w{s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
  ChooseOutputType(type, s, w);
  s.makeMask = mask;
  UniqueDib sheet(LoadBmpFile(TheBench().sheetPath).dib.release());
  RunProcessJob(MakeJob(std::move(sheet), out, s, w, nullptr));
}

// Pillow saving the given PNG files' images anew (loaded before the clock runs), all of them
// per run: the median in ms, or a negative value when Pillow could not be run.
double PillowWriteMs(const std::vector<std::string>& files) {
  std::string cmd =
      "/usr/bin/python3 -c '"
      "import sys, time\n"
      "from PIL import Image\n"
      "ims = [Image.open(p) for p in sys.argv[2:]]\n"
      "[im.load() for im in ims]\n"
      "t = []\n"
      "for i in range(int(sys.argv[1])):\n"
      "    t0 = time.perf_counter()\n"
      "    for k, im in enumerate(ims): im.save(sys.argv[2 + k] + \".pil.png\")\n"
      "    t.append(time.perf_counter() - t0)\n"
      "t.sort()\n"
      "print(t[len(t) // 2] * 1000)' " +
      std::to_string(kRuns);
  for (const std::string& f : files) cmd += " '" + f + "'";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  double ms = -1;
  if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
  return ::pclose(p) == 0 ? ms : -1;
}

void Report(benchmark::State& state, double ours, double peer, double goal) {
  state.counters["ours_ms"] = ours;
  state.counters["peer_ms"] = peer;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  state.counters["goal"] = goal;
}

// What the job's sync of its files costs: files of the same sizes written beside them as the job
// writes them, their sync alone timed; the median in ms, or a negative value when one could not
// be written.
double SyncMs(const std::vector<std::string>& files) {
  double ms = 0;
  for (const std::string& f : files) {
    const std::vector<char> bytes(fs::file_size(f), 1);
    AtomicFile o;
    if (!o.Open(f + ".sync")) return -1;
    if (std::fwrite(bytes.data(), 1, bytes.size(), o.file()) != bytes.size()) return -1;
    bool synced = false;
    ms += TimeMs([&] { synced = o.Finish(); });
    if (!synced) return -1;
  }  // each probe removed with `o`
  return ms;
}

void PngJobAgainstPillow(benchmark::State& state, bool mask) {
  const std::string out = TheBench().Out(mask ? "jobm.png" : "job.png");
  std::vector<std::string> written = {out};
  if (mask) written.push_back(TheBench().Out("jobm_m.png"));
  RunJob(5, mask, out);
  for (const std::string& f : written)
    if (!fs::exists(f)) state.SkipWithError(("not written: " + f).c_str());
  std::vector<double> ours, peer, sync;
  for (auto _ : state) {
    for (const std::string& f : written) fs::remove(f);  // new names, as in a batch
    ours.push_back(TimeMs([&] { RunJob(5, mask, out); }));
    sync.push_back(SyncMs(written));
    // Pillow runs interleaved with ours, a few at a time.
    if (ours.size() % 4 == 1) peer.push_back(PillowWriteMs(written));
  }
  if (std::any_of(peer.begin(), peer.end(), [](double v) { return v < 0; }))
    state.SkipWithError("Pillow could not be run");
  Report(state, Median(ours), Median(peer), 0.75);
  // The job syncs its files before they take their names; Pillow does not.
  state.counters["sync_ms"] = Median(sync);
  state.counters["ratio_without_sync"] =
      Median(peer) > 0 ? (Median(ours) - Median(sync)) / Median(peer) : 0;
}

void BM_JobPng256(benchmark::State& state) { PngJobAgainstPillow(state, false); }
void BM_JobPng256Mask(benchmark::State& state) { PngJobAgainstPillow(state, true); }

// The physical limit of a BMP job: the sheet read whole and the output's bytes written, from and
// to the page cache; beside it the same with the output synced as the job syncs its files
// (written, handed to writeback as it goes, synced and renamed into place), whose difference is
// sync_ms, and ratio_synced, ours against that.
void BM_JobBmp256(benchmark::State& state) {
  const std::string out = TheBench().Out("job.bmp");
  const std::string raw = TheBench().Out("raw.bin");
  const std::string rawSynced = TheBench().Out("raw_synced.bin");
  RunJob(2, false, out);
  const std::size_t outBytes = fs::file_size(out);
  const std::size_t inBytes = fs::file_size(TheBench().sheetPath);
  std::vector<std::uint8_t> buffer(inBytes);
  const auto read = [&] {
    std::FILE* in = std::fopen(TheBench().sheetPath.c_str(), "rb");
    const bool ok = in && std::fread(buffer.data(), 1, inBytes, in) == inBytes;
    if (in) std::fclose(in);
    return ok;
  };
  // A batch writes its sheets under new names: each run's files are removed before the clock
  // starts, so that freeing the last run's blocks (synchronous under a discard mount) is timed
  // for none of the three.
  const auto clear = [&] {
    for (const std::string& f : {out, raw, rawSynced}) fs::remove(f);
  };
  std::vector<double> ours, peer, peerSynced;
  for (auto _ : state) {
    clear();
    ours.push_back(TimeMs([&] { RunJob(2, false, out); }));
    peer.push_back(TimeMs([&] {
      std::FILE* o = std::fopen(raw.c_str(), "wb");
      if (!read() || !o || std::fwrite(buffer.data(), 1, outBytes, o) != outBytes)
        state.SkipWithError("the plain copy failed");
      if (o) std::fclose(o);
    }));
    peerSynced.push_back(TimeMs([&] {
      AtomicFile o;
      const std::span<const std::uint8_t> bytes[] = {{buffer.data(), outBytes}};
      if (!read() || !o.Open(rawSynced) || !o.Write(bytes) || !o.Commit())
        state.SkipWithError("the synced copy failed");
    }));
  }
  Report(state, Median(ours), Median(peer), 2.0);
  const double sync = Median(peerSynced) - Median(peer);
  state.counters["peer_synced_ms"] = Median(peerSynced);
  state.counters["sync_ms"] = sync;
  state.counters["ratio_without_sync"] =
      Median(peer) > 0 ? (Median(ours) - sync) / Median(peer) : 0;
  state.counters["ratio_synced"] = Median(peerSynced) > 0 ? Median(ours) / Median(peerSynced) : 0;
}

void BM_MaskBuild(benchmark::State& state) {
  UniqueDib sheet(LoadBmpFile(TheBench().sheetPath).dib.release());
  const Thresholds t{200, 200, 200};
  std::vector<double> ours, peer;
  for (auto _ : state) {
    ours.push_back(TimeMs(
        [&] { benchmark::DoNotOptimize(MakeLineMask(ViewOfDib(sheet.get()), false, t, false)); }));
    peer.push_back(TimeMs([&] {
      benchmark::DoNotOptimize(
          ClassifySheet(ViewOfDib(sheet.get()), t, {0x10000, 255, 0xFFFFFF}, 0));
    }));
  }
  Report(state, Median(ours), Median(peer), 0);
  state.counters["goal_ms"] = 10;
}

struct ToolRun {
  double ms = -1;
  double peakMiB = 0;
};

// The tool on every sheet, PNG 256 colours; ms < 0 when it failed.
ToolRun RunTool(const std::string& exe, int jobs, const std::string& outDir,
                const std::vector<std::string>& extra) {
  for (const auto& e : fs::directory_iterator(outDir)) fs::remove(e.path());
  std::vector<std::string> argv = {exe, "-q", "-t", "5", "-j", std::to_string(jobs), "-o", outDir};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), TheBench().sheets.begin(), TheBench().sheets.end());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (TheBench().dir / "cfg").string(),
                                  "PATH=/usr/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  ToolRun run;
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();  // fork: see bench_memory on what posix_spawn would charge
  if (pid < 0) return run;
  if (pid == 0) {
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return run;
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

void BM_Throughput(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  const char* peerExe = std::getenv("FENRIK_PEER_BATCH");
  const std::string out = (TheBench().dir / "out").string();
  const std::string peerOut = (TheBench().dir / "peer").string();
  const std::vector<std::string> budget = {"--max-memory", "256M"};
  std::vector<double> ours, peer;
  double peak = 0;
  for (auto _ : state) {
    const ToolRun a = RunTool(FENRIK_BATCH_EXE, jobs, out, budget);
    if (a.ms < 0) state.SkipWithError("fenrik-batch failed");
    ours.push_back(a.ms);
    peak = std::max(peak, a.peakMiB);
    if (peerExe && *peerExe) {
      const ToolRun b = RunTool(peerExe, jobs, peerOut, {});
      if (b.ms < 0) state.SkipWithError("the peer tool failed");
      peer.push_back(b.ms);
    }
  }
  const double sheetsPerSecond = kSheets * 1000.0 / Median(ours);
  state.counters["sheets_per_s"] = sheetsPerSecond;
  state.counters["peer_sheets_per_s"] = peer.empty() ? 0 : kSheets * 1000.0 / Median(peer);
  // Throughput ratio: ours over the peer's.
  state.counters["ratio"] = peer.empty() ? 0 : Median(peer) / Median(ours);
  state.counters["goal"] = 1.1;
  state.counters["peak_MiB"] = peak;
  state.counters["budget_MiB"] = 256;
}

BENCHMARK(BM_JobPng256)->Iterations(kRuns)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobPng256Mask)->Iterations(kRuns)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobBmp256)->Iterations(kRuns)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskBuild)->Iterations(kRuns)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throughput)
    ->ArgName("j")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

// The jobs run with the allocator set as fenrik-batch sets it.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
