// The line-art core on synthesised A4 sheets: classification (on one thread and on four) against a
// plain pass over the same bytes, thinning with and without a large solid disc, the cleanup (on
// one thread and on four), the whole chain at three resolutions, and OpenCV's Zhang-Suen thinning
// of the main-line mask beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/thin.h"
#include "tools/sheet_synth.h"

#ifdef FENRIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/ximgproc.hpp>
#endif

namespace {

using namespace fenrik;

constexpr Thresholds kThresholds{200, 200, 200};
constexpr LineColors kColors{MakeColorRef(0, 0, 1), MakeColorRef(255, 0, 0),
                             MakeColorRef(255, 255, 255)};

struct Sheets {
  UniqueDib sheet, disc;           // A4 300 dpi, 24-bit; the same with a disc of radius 150
  UniqueDib classes, discClasses;  // their classified images
  Sheets() {
    sheet = SynthesizeSheet(A4Sheet(300));
    disc = SynthesizeSheet(A4Sheet(300));
    const BitmapInfoHeader& h = DibHeader(disc.get());
    PaintSolidDisc(disc.get(), h.biWidth / 2, h.biHeight / 2, 150);
    classes = ClassifySheet(ViewOfDib(sheet.get()), kThresholds, kColors, 0);
    discClasses = ClassifySheet(ViewOfDib(disc.get()), kThresholds, kColors, 0);
  }
};

const Sheets& A4() {
  static const Sheets s;
  return s;
}

UniqueDib Copy(const std::uint8_t* dib) {
  UniqueDib out(AllocateDibBlock(DibBlockSize(dib)));
  std::memcpy(out.get(), dib, DibBlockSize(dib));
  return out;
}

// Reads the three bytes of every pixel and writes one byte into a new 8-bit image: the floor
// that a classification cannot go below.
void BM_PlainPass(benchmark::State& state) {
  const std::uint8_t* sheet = A4().sheet.get();
  const BitmapInfoHeader& h = DibHeader(sheet);
  const std::size_t in = DibStride(h.biWidth, 24), outStride = DibStride(h.biWidth, 8);
  for (auto _ : state) {
    UniqueDib out(CreateDib(h.biWidth, h.biHeight, 8));
    const std::uint8_t* src = DibPixels(sheet);
    std::uint8_t* dst = DibPixels(out.get());
    for (int y = 0; y < h.biHeight; ++y) {
      const std::uint8_t* s = src + y * in;
      std::uint8_t* d = dst + y * outStride;
      for (int x = 0; x < h.biWidth; ++x)
        d[x] = static_cast<std::uint8_t>(s[3 * x] + s[3 * x + 1] + s[3 * x + 2]);
    }
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

void BM_Classify(benchmark::State& state) {
  const int rotate = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    UniqueDib out =
        ClassifySheet(ViewOfDib(A4().sheet.get()), kThresholds, kColors, rotate, {}, threads);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Classify)
    ->ArgNames({"turned", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void ThinBoth(std::uint8_t* image) {
  ThinLine(image, kBoundaryLineIndex, kBackgroundIndex);
  ThinLine(image, kMainLineIndex, kBackgroundIndex);
}

// Each iteration works on a fresh copy of the classified sheet, made outside the timing.
template <typename Work>
void OnFreshCopy(benchmark::State& state, const std::uint8_t* image, Work work) {
  UniqueDib work_copy = Copy(image);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work_copy.get(), image, DibBlockSize(image));
    state.ResumeTiming();
    work(work_copy.get());
    benchmark::ClobberMemory();
  }
}

void BM_ThinMainLine(benchmark::State& state) {
  const std::uint8_t* image = state.range(0) ? A4().discClasses.get() : A4().classes.get();
  OnFreshCopy(state, image,
              [](std::uint8_t* im) { ThinLine(im, kMainLineIndex, kBackgroundIndex); });
}
BENCHMARK(BM_ThinMainLine)->ArgName("disc150")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CleanStrayPixels(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  OnFreshCopy(state, A4().classes.get(), [threads](std::uint8_t* im) {
    CleanStrayPixels(im, kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex, threads);
  });
}
BENCHMARK(BM_CleanStrayPixels)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The job's line-art work for one sheet: classify, thin both lines, clean.
void BM_Chain(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  UniqueDib sheet = dpi == 300 ? Copy(A4().sheet.get()) : SynthesizeSheet(A4Sheet(dpi));
  for (auto _ : state) {
    UniqueDib image = ClassifySheet(ViewOfDib(sheet.get()), kThresholds, kColors, 0);
    ThinBoth(image.get());
    CleanStrayPixels(image.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex);
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_Chain)->ArgName("dpi")->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

#ifdef FENRIK_HAVE_OPENCV
// The peer: Zhang-Suen thinning of the same sheet's main-line class alone.
void BM_OpenCvZhangSuen(benchmark::State& state) {
  const std::uint8_t* classes = A4().classes.get();
  const BitmapInfoHeader& h = DibHeader(classes);
  cv::Mat mask(h.biHeight, h.biWidth, CV_8UC1);
  const std::size_t stride = DibStride(h.biWidth, 8);
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x)
      mask.at<std::uint8_t>(y, x) = DibPixels(classes)[y * stride + x] == kMainLineIndex ? 255 : 0;
  cv::Mat out;
  for (auto _ : state) {
    cv::ximgproc::thinning(mask, out, cv::ximgproc::THINNING_ZHANGSUEN);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvZhangSuen)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

// Prints the ratios the targets are stated in, after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) ms_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nratios (real time):\n");
    Ratio("classify / plain pass            (target <= 2)", "BM_Classify/turned:0", "BM_PlainPass");
    Ratio("classify turned / plain pass     (target <= 3)", "BM_Classify/turned:1", "BM_PlainPass");
    Ratio("thin with disc / without         (target <= 3)", "BM_ThinMainLine/disc150:1",
          "BM_ThinMainLine/disc150:0");
    Ratio("clean / plain pass               (target <= 2)", "BM_CleanStrayPixels", "BM_PlainPass");
    Ratio("chain 300 dpi / 150 dpi", "BM_Chain/dpi:300", "BM_Chain/dpi:150");
    Ratio("chain 600 dpi / 300 dpi", "BM_Chain/dpi:600", "BM_Chain/dpi:300");
    Ratio("OpenCV main line / whole chain   (target >= 50)", "BM_OpenCvZhangSuen/iterations:2",
          "BM_Chain/dpi:300");
  }

 private:
  void Ratio(const char* what, const std::string& a, const std::string& b) const {
    const auto x = ms_.find(a), y = ms_.find(b);
    if (x == ms_.end() || y == ms_.end() || y->second <= 0) return;
    std::printf("  %s: %.2f\n", what, x->second / y->second);
  }
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  A4();  // synthesise the sheets before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
