// The live preview on an A4 sheet (--dpi 300, the default, or 600): the real main window and
// preview window, offscreen. Each iteration makes one change in the dialog (the red threshold in
// its spin box, the main line's colour, or the mask on black) and runs the event loop until the
// view of what the change touches (the result, or for the mask option the mask shown alone) has
// painted the new picture (the averaged picture below 1:1, not the quick one). update_ms is the
// median of that time, against goal_ms; stall_ms the longest the event loop was kept from running
// meanwhile (a zero-interval timer notes every turn of the loop), against goal 16 ms. The parts of
// update_ms: render_ms (the computing thread's work for the shown result), shown_ms (change to
// the result in the views), first_paint_ms (change to the first paint of it).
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
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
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
int g_dpi = 300;
int g_color = 0;  // the colour the picker answers next

DialogServices BenchServices() {
  DialogServices s;
  s.pickColor = [](QWidget*) { return std::optional<ColorRef>(g_color); };
  s.pickFolder = [](QWidget*) { return std::optional<std::string>(); };
  s.pickFiles = [](QWidget*, const std::string&) {
    return std::optional<std::vector<std::string>>();
  };
  s.scannerAvailable = [] { return true; };
  s.profilePath = (g_session->Config() / "fenrik.ini").string();
  s.openFile = [](const std::string&) { return true; };
  return s;
}

enum Change { kThreshold = 0, kColor = 1, kMaskGround = 2 };

// Args: zoom in per cent (0: fit), heavy (1: both lines thinned, the mask made, full colour), and
// the change (Change).
void BM_PreviewChange(benchmark::State& state) {
  const int zoomPercent = static_cast<int>(state.range(0));
  const bool heavy = state.range(1) == 1;
  const auto change = static_cast<Change>(state.range(2));
  MainDialog dialog(BenchServices());
  dialog.Button(id::kFileInput)->click();
  if (heavy) {
    dialog.OutputTypeList()->setCurrentIndex(kPngFull);
    emit dialog.OutputTypeList()->activated(kPngFull);
    dialog.CheckBox(id::kThinMain)->setChecked(true);
  }
  if (heavy || change == kMaskGround) dialog.CheckBox(id::kMakeMask)->setChecked(true);
  dialog.FileList()->addItem(QString::fromStdString(g_session->sheet));

  PreviewWindow preview(dialog);
  preview.resize(1280, 800);
  if (change == kMaskGround) {
    preview.SetLayout(PreviewLayout::kSingle);
    preview.SetSingleLayer(PreviewLayer::kMask);
  }
  preview.show();
  dialog.FileList()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  if (zoomPercent > 0) preview.SetZoom(zoomPercent / 100.0);
  PreviewView* view = change == kMaskGround ? preview.View(0) : preview.View(1);
  const auto watched = [&] {
    return change == kMaskGround ? preview.shown().mask.get() : preview.shown().result.get();
  };

  // Until the latest change is in the watched view and painted in full; false after 10 s.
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
    const auto painted = QObject::connect(view, &PreviewView::painted, [&](bool finished) {
      if (target < 0 || !watched() || view->picture().dib != watched()) return;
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

  QSpinBox* red = dialog.UpDown(id::kRedUpDown);
  std::vector<double> update, shownMs, firstPaint, renderMs;
  double worstStall = 0;
  int value = 150;
  for (auto _ : state) {
    value = value == 150 ? 151 : 150;
    const auto t0 = Clock::now();
    switch (change) {
      case kThreshold:
        red->setValue(value);  // what a drag on the histogram or typing does
        break;
      case kColor:
        g_color = value == 151 ? 0x203080 : 0x000000;
        dialog.Button(id::kPickMain)->click();
        break;
      case kMaskGround:
        dialog.CheckBox(id::kMaskOnBlack)->setChecked(value == 151);
        break;
    }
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
    renderMs.push_back(preview.shownRenderMs());
    state.SetIterationTime(update.back() / 1000);
  }
  const RenderParams* shownParams = preview.shownParams();
  if (change == kThreshold && shownParams->thresholdRed != value)
    state.SkipWithError("a stale result was shown");
  if (change == kMaskGround && shownParams->maskOnBlack != (value == 151))
    state.SkipWithError("a stale mask was shown");
  state.counters["update_ms"] = Median(update);
  state.counters["goal_ms"] = g_dpi >= 600 ? 120 : 50;
  state.counters["stall_ms"] = worstStall;
  state.counters["render_ms"] = Median(renderMs);
  state.counters["shown_ms"] = Median(shownMs);
  state.counters["first_paint_ms"] = Median(firstPaint);
  state.counters["view_px"] = view->width() * view->height();
  state.counters["zoom"] = preview.viewState().zoom();
  state.counters["dpi"] = g_dpi;
}

BENCHMARK(BM_PreviewChange)
    ->ArgNames({"zoom_pct", "heavy", "change"})
    ->Args({0, 0, kThreshold})
    ->Args({100, 0, kThreshold})
    ->Args({0, 1, kThreshold})
    ->Args({100, 1, kThreshold})
    ->Args({0, 1, kColor})
    ->Args({0, 1, kMaskGround})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

int main(int argc, char** argv) {
  // --dpi N (300 or 600) is ours; the rest goes to the benchmark library.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) {
      fenrik::g_dpi = std::atoi(argv[++i]);
      if (fenrik::g_dpi != 300 && fenrik::g_dpi != 600) {
        std::fprintf(stderr, "bench_preview: --dpi takes 300 or 600\n");
        return 1;
      }
      continue;
    }
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  fenrik::Session session;
  fenrik::g_session = &session;
  std::filesystem::create_directories(session.Config());
  ::setenv("XDG_CONFIG_HOME", session.Config().c_str(), 1);
  // The sheet the operator tunes on: A4, 24 bits.
  session.sheet = (session.dir.path() / "sheet.bmp").string();
  fenrik::UniqueDib sheet = fenrik::SynthesizeSheet(fenrik::A4Sheet(fenrik::g_dpi, 24, 7));
  if (!sheet || !fenrik::WriteBmpFile(sheet.get(), session.sheet).ok()) {
    std::fprintf(stderr, "bench_preview: the sheet could not be made\n");
    return 1;
  }
  sheet.reset();
  fenrik::ScopedNotifier scoped(session.notifier);

  return fenrik::RunWindowBenchmarks(argc, argv);
}
