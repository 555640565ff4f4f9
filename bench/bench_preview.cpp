// The live preview on an A4 sheet at 300 dpi: the real main window and preview window, offscreen.
// Each iteration changes the red threshold in the dialog's spin box and runs the event loop until
// the result view has painted the new result (the averaged picture below 1:1, not the quick one).
// update_ms is the median of that time; stall_ms the longest the event loop was kept from running
// meanwhile (a zero-interval timer notes every turn of the loop). The parts of update_ms:
// render_ms (the job's chain on its copy of the sheet, on the preview's thread; copy_ms of it is
// the copy), shown_ms (change to the result in the views), first_paint_ms (change to the first
// paint of it).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "app/preview_render.h"
#include "app/preview_window.h"
#include "bench/support/window_bench.h"
#include "common/notifier.h"
#include "imaging/bmp_file.h"
#include "tests/support/temp_dir.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Session {
  testing::TempDir dir;
  StderrNotifier notifier{"bench_preview: "};
  std::string sheet;
  fs::path Config() const { return dir.path() / "config"; }
};
Session* g_session = nullptr;

DialogServices BenchServices() {
  DialogServices s;
  s.pickColor = [](QWidget*) { return std::optional<ColorRef>(); };
  s.pickFolder = [](QWidget*) { return std::optional<std::string>(); };
  s.pickFiles = [](QWidget*, const std::string&) {
    return std::optional<std::vector<std::string>>();
  };
  s.scannerAvailable = [] { return true; };
  s.profilePath = (g_session->Config() / "fenrik.ini").string();
  s.openFile = [](const std::string&) { return true; };
  return s;
}

// Args: zoom in per cent (0: fit), and heavy (1: both lines thinned, the mask made, full colour).
void BM_PreviewThresholdChange(benchmark::State& state) {
  const int zoomPercent = static_cast<int>(state.range(0));
  const bool heavy = state.range(1) == 1;
  MainDialog dialog(BenchServices());
  dialog.Button(id::kFileInput)->click();
  if (heavy) {
    dialog.OutputTypeList()->setCurrentIndex(kPngFull);
    emit dialog.OutputTypeList()->activated(kPngFull);
    dialog.CheckBox(id::kThinMain)->setChecked(true);
    dialog.CheckBox(id::kMakeMask)->setChecked(true);
  }
  dialog.FileList()->addItem(QString::fromStdString(g_session->sheet));

  std::mutex renderMutex;
  std::vector<double> renderMs;
  PreviewRenderer timed = [&](const std::uint8_t* sheet, const RenderParams& p) {
    const auto t0 = Clock::now();
    PreviewImages images = RenderForPreview(sheet, p);
    std::lock_guard lock(renderMutex);
    renderMs.push_back(Ms(Clock::now() - t0));
    return images;
  };
  PreviewWindow preview(dialog, timed);
  preview.resize(1280, 800);
  preview.show();
  dialog.FileList()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  if (zoomPercent > 0) preview.SetZoom(zoomPercent / 100.0);
  PreviewView* resultView = preview.View(1);

  // Until the latest change is in the result view and painted in full; false after 10 s.
  Clock::time_point shownAt, firstPaintAt, paintedAt;
  const auto settle = [&](Clock::time_point since, double* stallMs) {
    QEventLoop loop;
    bool done = false;
    int target = -1;
    Clock::time_point lastTurn = since;
    double stall = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      stall = std::max(stall, Ms(now - lastTurn));
      lastTurn = now;
    });
    const auto shown = QObject::connect(&preview, &PreviewWindow::resultShown, [&](int g) {
      if (g == preview.requestedGeneration() && target < 0) {
        target = g;
        shownAt = Clock::now();
        firstPaintAt = {};
      }
    });
    const auto painted = QObject::connect(resultView, &PreviewView::painted, [&](bool finished) {
      if (target < 0 || resultView->picture().dib != preview.shown().result.get()) return;
      if (firstPaintAt == Clock::time_point{}) firstPaintAt = Clock::now();
      if (!finished) return;
      paintedAt = Clock::now();
      done = true;
      loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    turns.start();
    if (!done) loop.exec();
    QObject::disconnect(shown);
    QObject::disconnect(painted);
    stall = std::max(stall, Ms(Clock::now() - lastTurn));
    if (stallMs) *stallMs = stall;
    return done;
  };
  if (!settle(Clock::now(), nullptr)) {
    state.SkipWithError("the first result never reached the screen");
    return;
  }
  {
    std::lock_guard lock(renderMutex);
    renderMs.clear();
  }

  QSpinBox* red = dialog.UpDown(id::kRedUpDown);
  std::vector<double> update, shownMs, firstPaint;
  double worstStall = 0;
  int value = 150;
  for (auto _ : state) {
    value = value == 150 ? 151 : 150;
    const auto t0 = Clock::now();
    red->setValue(value);  // what a drag on the histogram or typing does
    const double setMs = Ms(Clock::now() - t0);
    double stall = 0;
    if (!settle(t0, &stall)) {
      state.SkipWithError("a result never reached the screen");
      return;
    }
    worstStall = std::max({worstStall, stall, setMs});
    update.push_back(Ms(paintedAt - t0));
    shownMs.push_back(Ms(shownAt - t0));
    firstPaint.push_back(Ms(firstPaintAt - t0));
    state.SetIterationTime(update.back() / 1000);
  }
  if (preview.shownParams()->thresholdRed != value) state.SkipWithError("a stale result was shown");
  state.counters["update_ms"] = Median(update);
  state.counters["stall_ms"] = worstStall;
  {
    std::lock_guard lock(renderMutex);
    state.counters["render_ms"] = Median(renderMs);
  }
  state.counters["shown_ms"] = Median(shownMs);
  {
    // The copy RenderSheet takes as its own, alone.
    std::vector<double> copies;
    const std::uint8_t* sheet = preview.sheet().get();
    for (int i = 0; sheet && i < 9; ++i) {
      const auto t0 = Clock::now();
      UniqueDib copy(AllocateDibBlock(DibBlockSize(sheet)));
      std::memcpy(copy.get(), sheet, DibBlockSize(sheet));
      benchmark::DoNotOptimize(copy.get());
      copies.push_back(Ms(Clock::now() - t0));
    }
    state.counters["copy_ms"] = Median(copies);
  }
  state.counters["first_paint_ms"] = Median(firstPaint);
  state.counters["view_px"] = resultView->width() * resultView->height();
  state.counters["zoom"] = preview.viewState().zoom();
}

BENCHMARK(BM_PreviewThresholdChange)
    ->ArgNames({"zoom_pct", "heavy"})
    ->Args({0, 0})
    ->Args({100, 0})
    ->Args({0, 1})
    ->Args({100, 1})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

int main(int argc, char** argv) {
  fenrik::Session session;
  fenrik::g_session = &session;
  std::filesystem::create_directories(session.Config());
  ::setenv("XDG_CONFIG_HOME", session.Config().c_str(), 1);
  // The sheet the operator tunes on: A4 at 300 dpi, 24 bits.
  session.sheet = (session.dir.path() / "sheet.bmp").string();
  fenrik::UniqueDib sheet = fenrik::SynthesizeSheet(fenrik::A4Sheet(300, 24, 7));
  if (!sheet || !fenrik::WriteBmpFile(sheet.get(), session.sheet).ok()) {
    std::fprintf(stderr, "bench_preview: the sheet could not be made\n");
    return 1;
  }
  sheet.reset();
  fenrik::ScopedNotifier scoped(session.notifier);

  return fenrik::RunWindowBenchmarks(argc, argv);
}
