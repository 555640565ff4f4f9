/*
 * Checks which of a run's outputs would land on one of its own input files, using real files in a
 * temporary folder. FindOverwrittenInputs compares two finished lists of names, while
 * FindPatternOverwrite takes one base file and a numbered pattern. The tables give the exact
 * overwrite expected, because one file may answer to several names. Paths are reported in the
 * spelling the caller gave, so results are compared as text.
 */
#include "batch/overwrite_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "imaging/output_type.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

}  // namespace

// gtest finds PrintTo by argument-dependent lookup, which does not look inside unnamed namespaces,
// so this function has to stand directly in fenrik, between the two unnamed blocks.
void PrintTo(const Overwrite& o, std::ostream* os) { *os << o.input << " -> " << o.output; }

namespace {

TEST(FindOverwrittenInputs, FindsAnInputUnderAnyOfItsNames) {
  testing::TempDir tmp;
  const fs::path d = tmp.path();
  for (const char* name : {"sheet.bmp", "a000.bmp", "a001.bmp", "base.bmp", "other.bmp"})
    std::ofstream(d / name) << "scan";
  fs::create_directory_symlink(d, d / "link");
  fs::create_hard_link(d / "sheet.bmp", d / "hard.bmp");
  fs::create_symlink(d / "sheet.bmp", d / "soft.bmp");
  const std::string sheet = d / "sheet.bmp";

  struct Case {
    const char* name;
    std::vector<std::string> inputs, outputs;
    std::vector<Overwrite> found;
  };
  // Pairs are expected in output order, not input order: inputs a001, a000 with outputs a000, a001
  // give a000 first. No folder named sub exists here, so sub/../sheet.bmp must match although the
  // system could not open it, and gone.bmp, which is not on disk, must match by its path alone.
  const Case cases[] = {
      {"same name in the same folder", {sheet}, {sheet}, {{sheet, sheet}}},
      {"numbered over the list",
       {d / "a001.bmp", d / "a000.bmp"},
       {d / "a000.bmp", d / "a001.bmp"},
       {{d / "a000.bmp", d / "a000.bmp"}, {d / "a001.bmp", d / "a001.bmp"}}},
      {"the path written another way",
       {d / "./sheet.bmp"},
       {d / "sub/../sheet.bmp"},
       {{d / "./sheet.bmp", d / "sub/../sheet.bmp"}}},
      {"through a linked folder", {sheet}, {d / "link/sheet.bmp"}, {{sheet, d / "link/sheet.bmp"}}},
      {"a hard link", {sheet}, {d / "hard.bmp"}, {{sheet, d / "hard.bmp"}}},
      {"a symbolic link", {sheet}, {d / "soft.bmp"}, {{sheet, d / "soft.bmp"}}},
      {"the mask's name", {sheet}, {d / "x.bmp", sheet}, {{sheet, sheet}}},
      {"the composite base",
       {d / "other.bmp", d / "base.bmp"},
       {d / "base.bmp"},
       {{d / "base.bmp", d / "base.bmp"}}},
      {"a missing input by its name",
       {d / "gone.bmp"},
       {d / "gone.bmp"},
       {{d / "gone.bmp", d / "gone.bmp"}}},
      {"other names", {sheet, d / "a000.bmp"}, {d / "a002.bmp", d / "out/sheet.bmp"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindOverwrittenInputs(c.inputs, c.outputs), c.found) << c.name;
}

TEST(FindOverwrittenInputs, ARelativeNameMeetsItsAbsoluteOne) {
  testing::TempDir tmp;
  std::ofstream(tmp / "s.bmp") << "scan";
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  const auto found = FindOverwrittenInputs({"s.bmp"}, {tmp / "s.bmp"});
  // The working folder belongs to the whole process, so it is put back before the ASSERT, which on
  // failure would leave the test with later ones running in the wrong folder.
  fs::current_path(before);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].input, "s.bmp");
}

// A scanner run's names are not known before it: the base is refused when the pattern would
// come to one of the names it has in the output folder.
TEST(FindPatternOverwrite, FindsTheBaseUnderANameTheRunWouldWrite) {
  testing::TempDir tmp;
  const fs::path d = tmp.path();
  fs::create_directories(d / "sub");
  for (const char* name : {"a003.bmp", "a1000.bmp", "b.bmp", "a002_m.bmp", "sub/c01x.bmp"})
    std::ofstream(d / name) << "base";
  fs::create_hard_link(d / "b.bmp", d / "a007.bmp");
  const std::string folder = (d / "").string();
  Settings bmp;
  bmp.outputType = kBmp256;
  Settings masked = bmp;
  masked.makeMask = true;
  masked.maskSuffix = "_m";

  struct Case {
    const char* name;
    const char* base;
    const char* nameTemplate;
    // A count of 0 sets no end to the run. From 0, a count of 3 gives 000 to 002 and misses
    // a003.bmp; a count of 4 reaches it.
    int first, count;
    const Settings& settings;
    const char* found;  // the name written over it; null: none
  };
  // A base that is not on disk gives no overwrite even where the pattern reaches its name, unlike
  // a missing input in the list check.
  const Case cases[] = {
      {"numbered onto it", "a003.bmp", "a???.bmp", 0, 0, bmp, "a003.bmp"},
      {"its number already passed", "a003.bmp", "a???.bmp", 4, 0, bmp, nullptr},
      {"the count ends before it", "a003.bmp", "a???.bmp", 0, 3, bmp, nullptr},
      {"the count reaches it", "a003.bmp", "a???.bmp", 0, 4, bmp, "a003.bmp"},
      {"the counter grown past the places", "a1000.bmp", "a???.bmp", 998, 0, bmp, "a1000.bmp"},
      {"the mask's name", "a002_m.bmp", "a???.bmp", 0, 0, masked, "a002_m.bmp"},
      {"the mask's name with no mask written", "a002_m.bmp", "a???.bmp", 0, 0, bmp, nullptr},
      {"a hard link under a run's name", "b.bmp", "a???.bmp", 0, 0, bmp, "a007.bmp"},
      {"a folder in the template", "sub/c01x.bmp", "sub/c??x.bmp", 0, 0, bmp, "sub/c01x.bmp"},
      {"another pattern", "a003.bmp", "x???.bmp", 0, 0, bmp, nullptr},
      {"a missing base", "a009.bmp", "a???.bmp", 0, 0, bmp, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded<NamePattern> parsed = ParseNameTemplate(folder, c.nameTemplate);
    ASSERT_TRUE(parsed.ok());
    const std::optional<NamePattern> pattern = parsed.value;
    const std::string base = (d / c.base).string();
    const auto found = FindPatternOverwrite(base, *pattern, c.first, c.count, c.settings);
    if (!c.found) {
      // The streamed text is built only when the expectation fails, that is when found holds a
      // value, so an empty result is not dereferenced.
      EXPECT_FALSE(found) << found->output;
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->input, base);
    EXPECT_EQ(found->output, folder + c.found);
  }
}

}  // namespace
}  // namespace fenrik
