#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>

#include <unistd.h>

#include "batch/job_tracker.h"
#include "batch/process_sheet.h"
#include "imaging/bmp_file.h"
#include "imaging/dib.h"

namespace fenrik {
namespace {

constexpr int kW = 64, kH = 48;

// A white 24-bit sheet with black bars: columns [x0, x0+2) when x0 >= 0, stored rows [y0, y0+2)
// when y0 >= 0.
UniqueDib Sheet(int x0, int y0) {
  UniqueDib d(CreateDib(kW, kH, 24));
  const std::size_t stride = DibStride(kW, 24);
  std::memset(DibPixels(d.get()), 255, stride * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((x0 >= 0 && x >= x0 && x < x0 + 2) || (y0 >= 0 && y >= y0 && y < y0 + 2))
        std::memset(DibPixels(d.get()) + std::size_t(y) * stride + 3 * std::size_t(x), 0, 3);
  return d;
}

// The scanner loop's picture: every worker holds the base it was handed, and the dialog leaves
// composite mode (drops its own reference) while all eight are still merging.
TEST(CompositeBase, LeavingTheModeUnderEightRunningWorkersFreesNothingUnderThem) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("fenrik-composite-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  SharedDib base = ShareDib(Sheet(10, -1));
  std::weak_ptr<const std::uint8_t> watch = base;
  std::latch go(1);
  JobTracker workers;
  for (int i = 0; i < 8; ++i) {
    auto job = std::make_unique<ProcessJob>();
    job->image = Sheet(-1, 4 + 5 * i);
    job->base = base;
    job->outputPath = (dir / ("s" + std::to_string(i) + ".bmp")).string();
    job->thresholdBlue = job->thresholdGreen = job->thresholdRed = 128;
    job->mainLineColor = MakeColorRef(0, 0, 0);
    job->boundaryLineColor = MakeColorRef(255, 0, 0);
    job->backgroundColor = MakeColorRef(255, 255, 255);
    job->outputType = kBmp256;
    auto holder = std::make_shared<std::unique_ptr<ProcessJob>>(std::move(job));
    workers.Start([holder, &go] {
      go.wait();
      RunProcessJob(std::move(*holder));
    });
  }
  EXPECT_EQ(workers.Running(), 8);
  base.reset();  // leaving composite mode, or reset
  EXPECT_FALSE(watch.expired());
  go.count_down();
  workers.WaitAll();
  EXPECT_EQ(workers.Running(), 0);
  EXPECT_TRUE(watch.expired());

  // Each output holds the base's bar and its own sheet's bar, both as main line.
  for (int i = 0; i < 8; ++i) {
    const std::string path = (dir / ("s" + std::to_string(i) + ".bmp")).string();
    UniqueDib out = LoadBmpFile(path).dib;
    ASSERT_TRUE(out) << path;
    ASSERT_EQ(DibDepth(out.get()), 8);
    const std::size_t stride = DibStride(kW, 8);
    auto at = [&](int x, int y) {
      return DibPixels(out.get())[std::size_t(y) * stride + std::size_t(x)];
    };
    const int row = 4 + 5 * i;
    EXPECT_EQ(at(10, 30), 12) << i;   // base
    EXPECT_EQ(at(40, row), 12) << i;  // sheet
    EXPECT_EQ(at(40, row + 3 < kH - 1 ? row + 3 : row - 2), 11) << i;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fenrik
