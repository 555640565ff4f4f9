// The capture loop's hand-over: the real main window scans sheets from SANE's virtual `test`
// device at 300 dpi colour through the real scan dialog, and the time from one acquisition's end
// to the next scan dialog standing ready is measured. The loop must not wait for the sheet's job;
// the variant with a held-back job shows it (the jobs still running when the dialog was ready).
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

// Scan steps are written with designated initializers, naming only what each step sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_app.h"
#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "batch/batch_engine.h"
#include "batch/process_sheet.h"
#include "bench/support/window_bench.h"
#include "common/notifier.h"
#include "imaging/dib.h"
#include "tests/app/scan_driver_helpers.h"
#include "tests/support/sane_config.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

constexpr char kEndRunText[] = "連続処理を終了しますか";
constexpr int kResolution = 300;

// Answers Yes to the loop's end question; any other box (a job that could not write, say) is
// kept, for it means the run did not do what is being measured.
class BenchNotifier : public Notifier {
 public:
  void PlayCue(std::string_view) override {}
  Answer ShowMessage(std::string_view text, Buttons buttons) override {
    if (text != kEndRunText) {
      std::lock_guard lock(mutex_);
      unexpected_.emplace_back(text);
    }
    return buttons == Buttons::kYesNo ? Answer::kYes : Answer::kOk;
  }
  std::vector<std::string> TakeUnexpected() {
    std::lock_guard lock(mutex_);
    return std::exchange(unexpected_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> unexpected_;
};

// Where the program's profile, working folder and output live while it runs.
struct Session {
  testing::TempDir dir;
  BenchNotifier notifier;
  fs::path Config() const { return dir.path() / "config"; }
  fs::path Out() const { return dir.path() / "out"; }
};

Session* g_session = nullptr;

// The size of the sheets the jobs received, so the figures say what was scanned.
struct SheetSize {
  std::atomic<int> width{0}, height{0};
};

DialogServices BenchServices(std::chrono::milliseconds jobDelay, SheetSize* sheet) {
  DialogServices s;
  s.pickColor = [](QWidget*) { return std::optional<ColorRef>(); };
  s.pickFolder = [](QWidget*) { return std::optional<std::string>(); };
  s.pickFiles = [](QWidget*, const std::string&) {
    return std::optional<std::vector<std::string>>();
  };
  s.scannerAvailable = [] { return true; };
  s.profilePath = (g_session->Config() / "fenrik.ini").string();
  s.openFile = [](const std::string&) { return true; };
  s.runJob = [jobDelay, sheet](std::unique_ptr<ProcessJob> job) {
    if (job->image) {
      const BitmapInfoHeader& h = DibHeader(job->image.get());
      sheet->width = h.biWidth;
      sheet->height = std::abs(h.biHeight);
    }
    if (jobDelay.count() > 0) std::this_thread::sleep_for(jobDelay);
    return ProcessSheet(std::move(job));
  };
  return s;
}

struct Stats {
  double sum = 0, min = std::numeric_limits<double>::infinity(), max = 0;
  int count = 0;
  void Add(double v) {
    sum += v;
    min = std::min(min, v);
    max = std::max(max, v);
    ++count;
  }
  double Mean() const { return count ? sum / count : 0; }
};

// One press of "連続処理開始" per iteration: range(0) sheets, then Cancel and Yes to the end
// question. range(1) holds each job back that many milliseconds before it runs.
void BM_CaptureReopen(benchmark::State& state) {
  const int sheets = static_cast<int>(state.range(0));
  const std::chrono::milliseconds jobDelay(state.range(1));
  Stats reopenMs, runningAtReady;
  SheetSize sheet;
  for (auto _ : state) {
    fs::remove_all(g_session->Out());
    fs::create_directories(g_session->Out());
    MainDialog d(BenchServices(jobDelay, &sheet));
    d.OnOutputTypeChosen(kBmp256);
    d.Edit(id::kOutputFolder)->setText(QString::fromStdString(g_session->Out().string()));
    d.Edit(id::kNameTemplate)->setText(QStringLiteral("a???.bmp"));
    d.UpDown(id::kStartNoUpDown)->setValue(0);
    d.CheckBox(id::kMakeMask)->setChecked(false);
    d.CheckBox(id::kThinMain)->setChecked(true);
    d.Button(id::kScannerInput)->click();

    std::deque<ScanStep> steps;
    steps.push_back(
        {.device = "test:0", .resolution = kResolution, .options = {{"test-picture", "Grid"}}});
    for (int i = 1; i < sheets; ++i) steps.push_back({.resolution = kResolution});
    steps.push_back({.kind = ScanStep::kCancel});
    ScanDriver driver(std::move(steps));
    std::vector<int> running;
    // Every dialog after the first stands ready right after a hand-over.
    driver.onReady = [&] {
      if (driver.Dialogs() >= 2) running.push_back(ScanEngine().Running());
    };
    d.Button(id::kOk)->click();
    ScanEngine().WaitAll();

    const auto unexpected = g_session->notifier.TakeUnexpected();
    if (!unexpected.empty()) {
      state.SkipWithError(("unexpected message: " + unexpected.front()).c_str());
      break;
    }
    if (::testing::UnitTest::GetInstance()->Failed() ||
        driver.ReopenTimes().size() != static_cast<std::size_t>(sheets)) {
      state.SkipWithError("the scan dialog could not be driven as scripted");
      break;
    }
    std::string missing;
    for (int i = 0; i < sheets; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "a%03d.bmp", i);
      if (!fs::exists(g_session->Out() / name)) missing = name;
    }
    if (!missing.empty()) {
      state.SkipWithError(("no output " + missing).c_str());
      break;
    }
    double iterationSum = 0;
    for (const auto t : driver.ReopenTimes()) {
      const double ms = std::chrono::duration<double, std::milli>(t).count();
      reopenMs.Add(ms);
      iterationSum += ms;
    }
    for (int r : running) runningAtReady.Add(r);
    state.SetIterationTime(iterationSum / 1000.0 / sheets);
  }
  state.counters["reopen_mean_ms"] = reopenMs.Mean();
  state.counters["reopen_min_ms"] = reopenMs.count ? reopenMs.min : 0;
  state.counters["reopen_max_ms"] = reopenMs.max;
  state.counters["jobs_running_at_ready"] = runningAtReady.Mean();
  state.counters["jobs_running_min"] = runningAtReady.count ? runningAtReady.min : 0;
  state.counters["sheet_w_px"] = sheet.width.load();
  state.counters["sheet_h_px"] = sheet.height.load();
}

// Args: sheets per run, job delay in ms. The held-back job outlasts the whole run, so every
// dialog after the first should find all earlier jobs still running.
BENCHMARK(BM_CaptureReopen)
    ->ArgNames({"sheets", "job_delay_ms"})
    ->Args({4, 0})
    ->Args({4, 3000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

int main(int argc, char** argv) {
  fenrik::support::UsePrivateSaneConfig();
  fenrik::Session session;
  fenrik::g_session = &session;
  std::filesystem::create_directories(session.Config());
  std::filesystem::create_directories(session.dir.path() / "work");
  ::setenv("XDG_CONFIG_HOME", session.Config().c_str(), 1);
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(session.dir.path() / "work");
  fenrik::ScopedNotifier scoped(session.notifier);

  const int status = fenrik::RunWindowBenchmarks(argc, argv);
  fenrik::ScanEngine().WaitAll();
  std::filesystem::current_path(oldCwd);
  return status;
}
