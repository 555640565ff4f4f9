#include "batch/overwrite_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

}  // namespace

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
  fs::current_path(before);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].input, "s.bmp");
}

}  // namespace
}  // namespace fenrik
