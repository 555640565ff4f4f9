/*
 * Saves a tiny 8-bit image through SaveImage and checks the file, the status and the notices that
 * come back. Accepted names are read back with Pillow, so the coding is judged by the file's
 * content and not by its name. Refused names and failed writes must give their exact message and
 * leave no file behind.
 */
#include "output/save_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/dib_fixtures.h"
#include "tests/support/readers.h"

namespace fenrik {
namespace {

using testing::TempDir;

std::vector<Notice> Failure(const std::string& text) { return {{"dame.wav", text}}; }

// The fixture is built anew for each test, so a test may alter the image's header without touching
// the others.
class SaveImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(DibPixels(image_.get()), 12, DibHeader(image_.get()).biSizeImage);
  }
  // What Pillow takes each file for, and its size.
  std::vector<std::string> FormatsOf(const std::vector<std::string>& paths) {
    // The expected text for a PNG is "PNG P 3 2" and a line end: format, palette mode, width,
    // height.
    return testing::RunPythonOnEach(
        "from PIL import Image\n"
        "def check(path):\n"
        "    im = Image.open(path)\n"
        "    print(im.format, im.mode, *im.size)\n",
        paths);
  }
  TempDir dir_;
  UniqueDib image_{CreateDib(3, 2, 8)};
};

// Only the end of the name counts, in either letter case: "sheet.png.bmp" is a BMP, while .orp and
// .orl give PNG files. The name with percent signs must reach the disk as written.
TEST_F(SaveImageTest, TheLastFourBytesChooseTheCoding) {
  const struct {
    const char* name;
    const char* format;
  } cases[] = {
      {"a.bmp", "BMP"},         {"sheet.BMP", "BMP"},   {"sheet.png", "PNG"},
      {"sheet.PNG", "PNG"},     {"sheet.Png", "PNG"},   {"sheet.orp", "PNG"},
      {"sheet.orl", "PNG"},     {"sheet.ORL", "PNG"},   {"sheet.bmp.png", "PNG"},
      {"sheet.png.bmp", "BMP"}, {"線画 01.png", "PNG"}, {"100%s%d.bmp", "BMP"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    const std::string path = dir_ / c.name;
    const Result r = SaveImage(image_.get(), path);
    EXPECT_TRUE(r.ok()) << c.name << ": " << r.reason;
    EXPECT_EQ(r.written, std::vector<std::string>{path});
    EXPECT_TRUE(r.notices.empty()) << c.name;
    // Added even when a check above has failed, so that paths and cases keep the same index for
    // the comparison below.
    paths.push_back(path);
  }
  const std::vector<std::string> formats = FormatsOf(paths);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(formats[i], std::string(cases[i].format) + " P 3 2\n") << cases[i].name;
}

// Length is judged before the extension: names of up to four bytes, ".bmp" included, get the file
// name message, and "abcde" with five gets the extension message.
TEST_F(SaveImageTest, RefusedNamesShowTheWholePathAndTouchNothing) {
  const std::string jpg = dir_ / "100%s.jpg";
  const std::string wide = dir_ / "sheet.ｐｎｇ";  // only ASCII letters are folded
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"", "ファイル名が不正です.ファイル名＝"},
      {"abcd", "ファイル名が不正です.ファイル名＝abcd"},
      {".bmp", "ファイル名が不正です.ファイル名＝.bmp"},
      {"abcde", "拡張子が不正です.ファイル名＝abcde"},
      {jpg, "拡張子が不正です.ファイル名＝" + jpg},
      {wide, "拡張子が不正です.ファイル名＝" + wide},
      {dir_ / "sheet.pn", "拡張子が不正です.ファイル名＝" + (dir_ / "sheet.pn")},
  };
  // Relative names such as "abcde" would be written to the working directory, which dir_ does not
  // cover, so its entries are counted before and after.
  const auto cwdBefore = std::distance(std::filesystem::directory_iterator("."), {});
  for (const auto& c : cases) {
    const Result r = SaveImage(image_.get(), c.path);
    EXPECT_EQ(r.status, Status::kRefused) << c.path;
    EXPECT_EQ(r.notices, Failure(c.text)) << c.path;
  }
  EXPECT_EQ(dir_.Listing(), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), cwdBefore);
}

// A failed write is no refusal: its box carries the writer's reason on a line of its own.
TEST_F(SaveImageTest, AFailedWriteCarriesItsReason) {
  // The directory "missing" does not exist, so opening the file fails with ENOENT whichever coding
  // the name chooses.
  for (const char* name : {"missing/a.bmp", "missing/a.png", "missing/a.orl"}) {
    const std::string path = dir_ / name;
    const Result r = SaveImage(image_.get(), path);
    EXPECT_EQ(r.status, Status::kIoError) << name;
    EXPECT_EQ(r.notices, Failure(path + "の書き込みに失敗しました\n" + std::strerror(ENOENT)))
        << name;
  }
  // A header the PNG writer cannot take is a failed write too.
  DibHeader(image_.get()).biBitCount = 16;
  // The name is acceptable here, so the status is kBadInput and not kRefused.
  const Result r = SaveImage(image_.get(), dir_ / "odd.png");
  EXPECT_EQ(r.status, Status::kBadInput);
  EXPECT_EQ(r.notices, Failure((dir_ / "odd.png") +
                               "の書き込みに失敗しました\n16ﾋﾞｯﾄの画像はPNGに変換出来ません"));
  EXPECT_EQ(dir_.Listing(), "");
}

}  // namespace
}  // namespace fenrik
