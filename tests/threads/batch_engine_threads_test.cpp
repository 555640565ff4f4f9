#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/make_job.h"
#include "batch/settings.h"
#include "common/notifier.h"
#include "imaging/bmp_file.h"
#include "tests/support/dib_fixtures.h"

namespace fenrik {
namespace {

// A 24-bit sheet: a dark band and a red band crossing at a place that moves with `i`.
UniqueDib Sheet(int i, int w, int h) {
  UniqueDib dib(CreateDib(w, h, 24));
  const std::size_t stride = DibStride(w, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = DibPixels(dib.get()) + y * stride + x * 3;
      const bool dark = (y + i) % 40 < 5, red = (x + 2 * i) % 50 < 4;
      p[0] = dark || red ? 0 : 255;
      p[1] = dark || red ? 0 : 255;
      p[2] = dark ? 0 : 255;
    }
  return dib;
}

// 32 sheets on 8 workers sharing one composite base: every sheet written, nothing told, and
// under ThreadSanitizer no race.
TEST(BatchEngineThreads, ThirtyTwoSheetsOnEightWorkers) {
  testing::TempDir dir;
  RecordingNotifier notifier;
  ScopedNotifier scope(notifier);
  constexpr int kSheets = 32, kW = 160, kH = 120;
  std::vector<SheetEntry> entries;
  for (int i = 0; i < kSheets; ++i) {
    const std::string in = dir / ("in" + std::to_string(i) + ".bmp");
    ASSERT_TRUE(WriteBmpFile(Sheet(i, kW, kH).get(), in).ok());
    entries.push_back({in, dir / ("out" + std::to_string(i) + (i % 2 ? ".png" : ".orp")), {}});
  }
  JobSource source;
  source.settings = DefaultSettings();
  source.settings.thinMainLine = true;
  source.settings.makeMask = true;
  ChooseOutputType(0, source.settings, source.colors);
  source.base = ShareDib(Sheet(99, kW, kH));

  // Odd sheets are named .png: written as PNG 16 colours by the path, their masks .orl.
  BatchEngine engine;
  const BatchReport r = engine.RunFiles(entries, source, 8);
  EXPECT_EQ(r.written, kSheets);
  EXPECT_EQ(r.failed, 0);
  EXPECT_TRUE(notifier.Events().empty());
  EXPECT_EQ(source.base.use_count(), 1);
  for (const SheetEntry& e : entries) {
    EXPECT_TRUE(std::filesystem::exists(e.output)) << e.output;
    EXPECT_TRUE(std::filesystem::exists(e.output.substr(0, e.output.size() - 4) + ".orl"));
  }
}

// Sheets pushed from one thread while others are still running, as the scanner loop pushes them.
TEST(BatchEngineThreads, PushedSheetsRunSideBySide) {
  testing::TempDir dir;
  RecordingNotifier notifier;
  ScopedNotifier scope(notifier);
  Settings s = DefaultSettings();
  s.makeMask = true;
  const WorkingColors colors{s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
  {
    BatchEngine engine;
    for (int i = 0; i < 12; ++i)
      engine.Push(
          MakeJob(Sheet(i, 90, 70), dir / ("p" + std::to_string(i) + ".bmp"), s, colors, nullptr));
  }  // the engine's end waits for its sheets
  EXPECT_TRUE(notifier.Events().empty());
  for (int i = 0; i < 12; ++i)
    EXPECT_TRUE(std::filesystem::exists(dir / ("p" + std::to_string(i) + "_m.bmp"))) << i;
}

}  // namespace
}  // namespace fenrik
