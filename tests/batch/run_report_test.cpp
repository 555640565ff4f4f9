#include "batch/run_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/file_list.h"
#include "tests/support/temp_dir.h"

// g++ 12 at -O3 takes the string inside the registration table's records for uninitialised when
// they are destroyed.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace fenrik {
namespace {

// Names are the file system's bytes; a record must stay one valid JSON line whatever they hold.
TEST(RunReportTest, NamesOfAnyBytesStayOneValidJsonString) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"scans/a b.png", "\"scans/a b.png\""},
      {"q\"\\", "\"q\\\"\\\\\""},
      {"line\nend\ttab\x1b", "\"line\\u000aend\\u0009tab\\u001b\""},
      {"カット01.png", "\"カット01.png\""},
      {"bad\xff\xfe.png", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD.png\""},  // not UTF-8: U+FFFD each
      {"cut\xE3\x81", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},          // a character cut short
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                // an overlong '/'
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
}

TEST(RunReportTest, RecordsAndTotals) {
  RunTotals t;
  const SheetRecord written{"s.tif", 2, {"o/a001.png", "o/a001_m.png"}, "written", "", 41};
  const SheetRecord skipped{"x.bmp", 1, {}, "skipped", "a 1-bit sheet", 0};
  EXPECT_EQ(SheetRecordLine(written),
            "{\"type\":\"sheet\",\"input\":\"s.tif\",\"page\":2,\"outputs\":[\"o/a001.png\","
            "\"o/a001_m.png\"],\"status\":\"written\",\"reason\":\"\",\"milliseconds\":41}\n");
  t.Count(written);
  t.Count(skipped);
  t.Count({"y.bmp", 1, {}, "not started", "", 0});
  t.milliseconds = 99;
  // Registration's field only where the sheet was looked at, so reports without it stay as they
  // were.
  struct Case {
    RegistrationSummary registration;
    std::string field;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{true, true, -5.0800004, 3.048, 0.6, 0.0123, ""},
       ",\"registration\":{\"moved\":true,\"shift_mm\":[-5.080,3.048],\"angle_deg\":0.6000,"
       "\"fit_error_mm\":0.012}"},
      {{true, true, -0.0001, 0, -0.00001, 0, ""},  // no "-0"
       ",\"registration\":{\"moved\":true,\"shift_mm\":[0.000,0.000],\"angle_deg\":0.0000,"
       "\"fit_error_mm\":0.000}"},
      {{true, false, 0, 0, 0, 0, "no \"acme\" holes"},
       ",\"registration\":{\"moved\":false,\"reason\":\"no \\\"acme\\\" holes\"}"},
  };
  for (const Case& c : cases) {
    SheetRecord r = written;
    r.registration = c.registration;
    EXPECT_EQ(SheetRecordLine(r),
              "{\"type\":\"sheet\",\"input\":\"s.tif\",\"page\":2,\"outputs\":[\"o/a001.png\","
              "\"o/a001_m.png\"],\"status\":\"written\",\"reason\":\"\",\"milliseconds\":41" +
                  c.field + "}\n");
  }
  EXPECT_EQ(TotalsLine(t),
            "{\"type\":\"totals\",\"sheets\":3,\"written\":1,\"failed\":0,\"skipped\":1,"
            "\"refused\":0,\"not_started\":1,\"files\":2,\"milliseconds\":99}\n");
}

TEST(FileListTest, SplitsByLineOrByNul) {
  struct Case {
    std::string text;
    bool nul;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a.bmp\nb c.bmp\n", false, {"a.bmp", "b c.bmp"}},
      {"a.bmp\n\n\nb.bmp", false, {"a.bmp", "b.bmp"}},  // empty lines passed over, no last end
      {" lead.bmp \n", false, {" lead.bmp "}},          // bytes kept as they are
      {std::string("new\nline.bmp\0x.bmp\0", 19), true, {"new\nline.bmp", "x.bmp"}},
      {"", false, {}},
      {std::string("\0\0", 2), true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFileList(c.text, c.nul), c.names);
}

// A list read whole; one that cannot be read is an i/o error with the system's cause.
TEST(FileListTest, ReadsAListOrTellsWhyNot) {
  testing::TempDir dir;
  std::ofstream(dir / "list") << "a.bmp\nb.bmp\n";
  const Loaded<std::vector<std::string>> read = ReadFileList(dir / "list", false);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.value, (std::vector<std::string>{"a.bmp", "b.bmp"}));
  const std::pair<std::string, const char*> refused[] = {
      {dir / "none", "No such file or directory"}, {dir.path().string(), "Is a directory"}};
  for (const auto& [path, reason] : refused) {
    const Loaded<std::vector<std::string>> r = ReadFileList(path, false);
    EXPECT_EQ(r.result.status, Status::kIoError) << path;
    EXPECT_EQ(r.result.reason, reason);
    EXPECT_TRUE(r.value.empty());
  }
}

}  // namespace
}  // namespace fenrik
