/*
 * Checks that a multi-page TIFF is treated as separate sheets from listing to output. The fixture
 * builds a three-page stack and a PNG in a temporary folder. The tests then check how the paths
 * expand into path-and-page entries, how a page index changes an output name, and how a batch run
 * handles the pages when one fails to load.
 */
#include "batch/sheet_inputs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/naming.h"
#include "common/notifier.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

// Three pages (RGB, CMYK, grey) by ImageMagick, and a single-page PNG beside them.
class SheetInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parentheses confine each -colorspace to its own page; without them, the CMYK conversion
    // would also reach the white page before it. The assertions stop a test from running on
    // missing input files.
    const testing::ProgramRun made =
        testing::RunProgram({"convert", "-size", "20x10", "xc:white", "(", "-size", "22x10",
                             "xc:red", "-colorspace", "CMYK", ")", "(", "-size", "24x10",
                             "xc:gray50", "-colorspace", "Gray", ")", dir_ / "stack.tif"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const testing::ProgramRun png =
        testing::RunProgram({"convert", "-size", "8x8", "xc:white", dir_ / "one.png"});
    ASSERT_EQ(png.exitCode, 0) << png.output;
  }
  testing::TempDir dir_;
};

// A repeated path is listed again rather than merged, and a missing file still gets one entry,
// page 0 of 1, so its failure can surface later.
TEST_F(SheetInputsTest, AStackIsItsPagesInOrderAmongTheOtherFiles) {
  const std::vector<SheetInput> got = ListSheetInputs(
      {dir_ / "one.png", dir_ / "stack.tif", dir_ / "missing.tif", dir_ / "one.png"});
  const std::vector<std::pair<std::string, std::size_t>> want = {
      {dir_ / "one.png", 0},   {dir_ / "stack.tif", 0},   {dir_ / "stack.tif", 1},
      {dir_ / "stack.tif", 2}, {dir_ / "missing.tif", 0}, {dir_ / "one.png", 0}};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].path, want[i].first) << i;
    EXPECT_EQ(got[i].page, want[i].second) << i;
    EXPECT_EQ(got[i].pages, got[i].path == dir_ / "stack.tif" ? 3u : 1u) << i;
  }
}

// Page indexes count from zero, so index 11 gives "_12". A dot in a folder name or at the start of
// a file name does not begin an extension, so there the number goes at the end.
TEST(PageOutputName, LaterPagesGetTheirNumberBeforeTheExtension) {
  struct Case {
    std::string name;
    std::size_t page;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{{"out/scan.png", 0, "out/scan.png"},
                                         {"out/scan.png", 1, "out/scan_2.png"},
                                         {"out/scan.tif", 11, "out/scan_12.tif"},
                                         {"out.d/scan", 2, "out.d/scan_3"},
                                         {"out/.hidden", 1, "out/.hidden_2"}})
    EXPECT_EQ(PageOutputName(c.name, c.page), c.out) << c.name << " page " << c.page;
  // The 259-character name gives no result once a number must be added, but index 0 still gets
  // one.
  EXPECT_FALSE(PageOutputName(std::string(255, 'a') + ".bmp", 1));
  EXPECT_TRUE(PageOutputName(std::string(255, 'a') + ".bmp", 0));
}

// Each page is a sheet of the run: admitted with its page, loaded as that page; a page that
// cannot be had is asked about with its number, and the others are written.
TEST_F(SheetInputsTest, TheEngineRunsEachPageAsASheet) {
  RecordingNotifier notes;
  ScopedNotifier scope(notes);
  notes.ScriptAnswers({Answer::kYes});
  std::vector<SheetEntry> entries;
  int n = 0;
  for (const SheetInput& in : ListSheetInputs({dir_ / "stack.tif"}))
    entries.push_back(
        {in.path, dir_ / ("p" + std::to_string(n++) + ".bmp"), {}, in.page, in.pages});
  // Declared before the engine because its hook refers to both, so they must outlive it.
  std::mutex m;
  std::vector<std::size_t> admitted;
  EngineHooks hooks;
  hooks.admit = [&](const SheetTicket& t) {
    std::lock_guard lock(m);
    admitted.push_back(t.page);
    return Result{};
  };
  BatchEngine engine(std::move(hooks));
  JobSource source;
  source.settings = DefaultSettings();
  source.settings.noProcessing = true;
  const BatchReport r = engine.RunFiles(entries, source, 1);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.failed, 1);
  // The CMYK page is admitted too: its failure comes afterwards, at loading.
  EXPECT_EQ(admitted, (std::vector<std::size_t>{0, 1, 2}));
  const std::vector<std::string> boxes = notes.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("[" + (dir_ / "stack.tif") + "]"), std::string::npos) << boxes[0];
  // The page and the reader's reason in one language, then the question.
  EXPECT_NE(boxes[0].find("]\n2ﾍﾟｰｼﾞ目 (全3ﾍﾟｰｼﾞ): TIFF: 2ﾍﾟｰｼﾞ目: CMYKの色です\n続けますか"),
            std::string::npos)
      << boxes[0];
  // Outputs are numbered by page index, so the gap at p1.bmp shows that the failed page left no
  // file.
  EXPECT_EQ(dir_.Listing(), "one.png p0.bmp p2.bmp stack.tif");
}

}  // namespace
}  // namespace fenrik
