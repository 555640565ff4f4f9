/*
 * Runs the batch program as a child process on sheets that a Python script draws from fixed seeds,
 * and judges it by its exit code, its output files and its printed text. The fixture draws the
 * inputs before each test. Most checks then go through Batch, which gives a run its own output
 * directory, and compare the results byte for byte. No expected images are stored: a run on BMP
 * input is the reference for the other formats, so the BMP run has to come first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

// fenrik-batch on sheets of every format: the same sheet stored as BMP, PNG, TIFF and 16-bit TIFF
// gives the same files byte for byte, and a multi-page TIFF is its pages, numbered on as if they
// were files of the list. The files are written by Pillow, tiffcp and ImageMagick.
namespace fenrik {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::TempDir;
namespace fs = std::filesystem;

// A pencil sheet in colour, in grey and with a palette of 256 colours, each saved in every
// lossless form; and three different sheets for a stack of pages.
constexpr char kMakeSheets[] = R"(
import subprocess, sys
import numpy as np
from PIL import Image, ImageDraw
out = sys.argv[1]
rng = np.random.default_rng(5)
def sheet(w, h, seed):
    r = np.random.default_rng(seed)
    paper = r.integers(225, 256, size=(h, w, 3), dtype=np.int64).astype(np.uint8)
    im = Image.fromarray(paper, 'RGB'); d = ImageDraw.Draw(im)
    for _ in range(12):
        x0, y0, x1, y1 = (int(v) for v in r.integers(0, min(w, h), size=4))
        grey = int(r.integers(20, 140))
        d.line([(x0, y0), (x1 + w // 3, y1)], fill=(grey, grey, grey + 10), width=int(r.integers(1, 6)))
    for _ in range(4):
        x0, y0, x1, y1 = (int(v) for v in r.integers(0, min(w, h), size=4))
        d.line([(x0, y1), (x1, y0)], fill=(210, 40, 50), width=3)
    return im
def save_all(im, stem):
    im.save(f'{out}/{stem}.bmp'); im.save(f'{out}/{stem}.png'); im.save(f'{out}/{stem}.tif')
    subprocess.run(['tiffcp', '-c', 'lzw:2', f'{out}/{stem}.tif', f'{out}/{stem}-lzw.tif'], check=True)
    subprocess.run(['convert', f'{out}/{stem}.png', '-depth', '16', f'{out}/{stem}-16.tif'], check=True)
colour = sheet(161, 117, 1)
save_all(colour, 'colour')
save_all(colour.convert('L'), 'grey')
palette = colour.quantize(256, method=Image.Quantize.MEDIANCUT)
palette.save(f'{out}/palette.bmp'); palette.save(f'{out}/palette.png'); palette.save(f'{out}/palette.tif')
for i in range(3): sheet(140 + 7 * i, 90, 10 + i).save(f'{out}/page{i}.bmp')
sheet(150, 100, 20).save(f'{out}/before.bmp'); sheet(150, 100, 21).save(f'{out}/after.bmp')
subprocess.run(['convert'] + [f'{out}/page{i}.bmp' for i in range(3)] + ['-compress', 'LZW', f'{out}/pages.tif'], check=True)
)";

// Reads the whole file unchanged. A file that cannot be opened gives an empty string rather than
// an error, so a missing file has to be caught separately.
std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SheetFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty configuration directory keeps the settings of whoever runs the tests out of the
    // results.
    fs::create_directories(in_.path() / "cfg");
    const ProgramRun made = RunProgram({FENRIK_PYTHON, "-c", kMakeSheets, in_.path().string()});
    // A fatal failure here makes gtest skip the test body, so a missing tiffcp or convert shows up
    // with the script's own output.
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  // Runs the tool with the options shared by the tests, then those in args. Going through env sets
  // the variable for the child alone and leaves the test process as it was.
  ProgramRun Batch(const fs::path& out, std::vector<std::string> args) const {
    fs::create_directories(out);
    std::vector<std::string> argv = {
        "env", "XDG_CONFIG_HOME=" + (in_ / "cfg"), FENRIK_BATCH_EXE, "-q", "-o", out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  }
  std::string In(const std::string& name) const { return in_ / name; }
  TempDir in_, out_;
};

TEST_F(SheetFormatsTest, TheSameSheetInEveryFormatGivesTheSameFiles) {
  struct Form {
    std::string stem;
    std::vector<std::string> files;  // the first is the BMP the others are held against
  };
  // The names must match what the script saves. The palette sheet has three forms because it does
  // not go through save_all.
  const std::vector<Form> forms = {
      {"colour", {"colour.bmp", "colour.png", "colour.tif", "colour-lzw.tif", "colour-16.tif"}},
      {"grey", {"grey.bmp", "grey.png", "grey.tif", "grey-lzw.tif", "grey-16.tif"}},
      {"palette", {"palette.bmp", "palette.png", "palette.tif"}}};
  for (const char* type : {"3", "5"}) {
    for (const Form& form : forms) {
      // Declared inside the loop over forms, so each pair of type and sheet starts with no
      // reference and takes its first run, the BMP, as one.
      fs::path reference;
      for (const std::string& file : form.files) {
        SCOPED_TRACE(file + " as type " + type);
        // A directory named after type and input, such as 3-colour-lzw.tif, so that no run
        // overwrites another.
        const fs::path out = out_.path() / (std::string(type) + "-" + file);
        const ProgramRun r = Batch(out, {"-t", type, "--mask", In(file)});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        if (reference.empty()) {
          reference = out;
          continue;
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(reference))
          names.push_back(e.path().filename());
        ASSERT_EQ(names.size(), 2u);  // the image and its mask
        for (const auto& e : fs::directory_iterator(out)) {
          const fs::path other = reference / e.path().filename();
          ASSERT_TRUE(fs::exists(other)) << e.path();
          // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a
          // mismatch.
          EXPECT_TRUE(Bytes(other) == Bytes(e.path())) << e.path().filename() << " differs";
        }
      }
    }
  }
}

// With -s 7 the first sheet is a007, the three pages are a008 to a010 and the last sheet is a011.
// The sheet after the stack shows that the count moves on by pages, not by files.
TEST_F(SheetFormatsTest, AStackOfPagesIsNumberedOnAsIfItsPagesWereFiles) {
  const fs::path asPages = out_.path() / "pages", asFiles = out_.path() / "files";
  const ProgramRun a =
      Batch(asPages, {"-s", "7", "--mask", In("before.bmp"), In("pages.tif"), In("after.bmp")});
  ASSERT_EQ(a.exitCode, 0) << a.output;
  const ProgramRun b = Batch(asFiles, {"-s", "7", "--mask", In("before.bmp"), In("page0.bmp"),
                                       In("page1.bmp"), In("page2.bmp"), In("after.bmp")});
  ASSERT_EQ(b.exitCode, 0) << b.output;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(asFiles)) names.push_back(e.path().filename());
  // directory_iterator promises no order, and the expected list is sorted.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a007.bmp", "a007_m.bmp", "a008.bmp", "a008_m.bmp",
                                             "a009.bmp", "a009_m.bmp", "a010.bmp", "a010_m.bmp",
                                             "a011.bmp", "a011_m.bmp"}));
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(Bytes(asPages / n) == Bytes(asFiles / n));
  }
  // The loop looks up only names from the other run, so this count catches extra files: five
  // sheets with an image and a mask each make 10.
  EXPECT_EQ(std::distance(fs::directory_iterator(asPages), fs::directory_iterator()), 10);
}

TEST_F(SheetFormatsTest, ProgressCountsPages) {
  // The bar is drawn on a terminal only: script(1) gives the tool one.
  const std::string command = std::string("XDG_CONFIG_HOME=") + (in_ / "cfg") + " " +
                              FENRIK_BATCH_EXE + " -o " + (out_ / "") + " " + In("before.bmp") +
                              " " + In("pages.tif");
  // With -e script returns the command's own exit status, which the next check needs. The command
  // is built here because Batch always adds -q.
  const ProgramRun r = RunProgram({"script", "-qec", command, "/dev/null"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // One single sheet and three pages make four; counting input files would end at 2/2.
  EXPECT_NE(r.output.find("4/4"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("2/2"), std::string::npos) << r.output;
}

TEST_F(SheetFormatsTest, ABaseOfAnyFormatGivesTheSameComposite) {
  for (const std::vector<std::string>& bases :
       {std::vector<std::string>{"colour.bmp", "colour.png", "colour-lzw.tif", "colour-16.tif"},
        std::vector<std::string>{"grey.bmp", "grey.png", "grey-16.tif"}}) {
    // On the first pass this is the same directory as out, so that run produces the reference and
    // the later bases are held against it.
    const fs::path reference = out_.path() / ("base-" + bases[0]);
    for (const std::string& base : bases) {
      SCOPED_TRACE(base);
      const fs::path out = out_.path() / ("base-" + base);
      const ProgramRun r = Batch(out, {"--base", In(base), In("colour.bmp")});
      ASSERT_EQ(r.exitCode, 0) << r.output;
      EXPECT_TRUE(Bytes(out / "a000.bmp") == Bytes(reference / "a000.bmp"));
    }
  }
}

}  // namespace
}  // namespace fenrik
