/*
 * Tests the two ways a sheet reaches the application: from a scanner that SANE lists, and from a
 * BMP file named by a picker callback. The picker cases form a table run against real files in a
 * temporary folder, and each one checks together how often the picker ran, which path came back
 * and how deep the loaded sheet is.
 */
#include "app/sheet_sources.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string>

#include "imaging/bmp_file.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/sane_config.h"

namespace fenrik {
namespace {

TEST(SheetSources, AScannerIsAvailableWhenSaneListsADevice) {
  support::UsePrivateSaneConfig();
  EXPECT_TRUE(ScannerAvailable());
}

// The picker is asked once; only its choice is loaded, and nothing when it was cancelled.
TEST(SheetSources, LoadSheetFromPickerLoadsWhatThePickerChose) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string good = dir.filePath(QStringLiteral("good.bmp")).toStdString();
  const std::string junk = dir.filePath(QStringLiteral("junk.bmp")).toStdString();
  const std::string absent = dir.filePath(QStringLiteral("absent.bmp")).toStdString();
  UniqueDib sheet(CreateDib(5, 3, 24));
  ASSERT_TRUE(WriteBmpFile(sheet.get(), good).ok());
  // Starts with the BMP signature but ends after five bytes, far short of the 14-byte file header.
  testing::WriteFileBytes(junk, {'B', 'M', 1, 2, 3});

  struct Case {
    const char* name;
    bool picker;                        // false: none at all
    std::optional<std::string> answer;  // what the picker gives
    int depth;                          // of the sheet loaded; 0: none
  };
  const Case cases[] = {
      {"no picker", false, std::nullopt, 0},      {"cancelled", true, std::nullopt, 0},
      {"an empty name", true, std::string(), 0},  {"a sheet file", true, good, 24},
      {"a file that is no sheet", true, junk, 0}, {"a file that is gone", true, absent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    SheetFilePicker pick;
    if (c.picker)
      pick = [&](QWidget*) {
        ++asked;
        return c.answer;
      };
    // A leftover value shows that the path is overwritten even with no picker or a cancelled one,
    // which must leave it empty; a file that fails to load still has its name reported.
    std::string path = "stale";
    UniqueDib loaded = LoadSheetFromPicker(pick, nullptr, &path);
    EXPECT_EQ(asked, c.picker ? 1 : 0);
    EXPECT_EQ(path, c.answer.value_or(""));
    EXPECT_EQ(loaded ? DibDepth(loaded.get()) : 0, c.depth);
  }
}

}  // namespace
}  // namespace fenrik
