#include "batch/sheet_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/notifier.h"
#include "imaging/bmp_file.h"
#include "tests/support/dib_fixtures.h"

namespace fenrik {
namespace {

// A white 24-bit sheet, written as a BMP file.
void WriteWhiteSheet(const std::string& path, int w, int h) {
  UniqueDib dib(CreateDib(w, h, 24));
  std::memset(DibPixels(dib.get()), 255, DibStride(w, 24) * h);
  ASSERT_TRUE(WriteBmpFile(dib.get(), path).ok());
}

int WidthOf(const std::string& path) {
  BmpLoadResult r = LoadBmpFile(path);
  return r.dib ? DibHeader(r.dib.get()).biWidth : -1;
}

struct SharedFileCase {
  const char* name;
  const char* second;  // output name of the second entry; the first writes "a.bmp" and "a_m.bmp"
};

class SharedFileTest : public ::testing::TestWithParam<SharedFileCase> {};

// Two entries writing the same file on many workers: the later one in the list must win, as it
// does when the window runs them one after another. The first sheet is large so that, run side by
// side, it would finish last.
TEST_P(SharedFileTest, TheLaterEntryInTheListWins) {
  testing::TempDir dir;
  RecordingNotifier notifier;
  ScopedNotifier scope(notifier);
  WriteWhiteSheet(dir / "big.bmp", 2400, 2400);
  WriteWhiteSheet(dir / "small.bmp", 12, 10);
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);
  const std::string second = out + "/" + GetParam().second;
  const std::vector<SheetEntry> entries = {{dir / "big.bmp", out + "/a.bmp"},
                                           {dir / "small.bmp", second}};
  JobSource source;
  source.settings = DefaultSettings();
  source.settings.makeMask = 1;
  source.colors = {source.settings.mainLineColor, source.settings.boundaryLineColor,
                   source.settings.backgroundColor};

  const SheetRunResult r = RunSheets(entries, source, 2);
  EXPECT_EQ(r.written, 2) << (notifier.Boxes().empty() ? "" : notifier.Boxes()[0]);
  EXPECT_EQ(WidthOf(second), 12);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedFileTest,
                         ::testing::Values(SharedFileCase{"SameOutput", "a.bmp"},
                                           SharedFileCase{"OutputIsTheOthersMask", "a_m.bmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fenrik
