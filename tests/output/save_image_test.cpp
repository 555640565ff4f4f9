#include "output/save_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/notifier.h"
#include "tests/support/dib_fixtures.h"
#include "tests/support/readers.h"

namespace fenrik {
namespace {

using Event = RecordingNotifier::Event;
using testing::RunPython;
using testing::TempDir;

std::vector<Event> Failure(const std::string& text) {
  return {{Event::kCue, "dame.wav", Buttons::kOk}, {Event::kBox, text, Buttons::kOk}};
}

class SaveImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(DibPixels(image_.get()), 12, DibHeader(image_.get()).biSizeImage);
  }
  // What Pillow takes the file for, and its size.
  std::string FormatOf(const std::string& path) {
    return RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.format, im.mode, *im.size)",
        {path});
  }
  RecordingNotifier notes_;
  ScopedNotifier scoped_{notes_};
  TempDir dir_;
  UniqueDib image_{CreateDib(3, 2, 8)};
};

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
  for (const auto& c : cases) {
    const std::string path = dir_ / c.name;
    EXPECT_EQ(SaveImage(image_.get(), path), 0) << c.name;
    EXPECT_EQ(FormatOf(path), std::string(c.format) + " P 3 2\n") << c.name;
  }
  EXPECT_TRUE(notes_.Events().empty());
}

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
  const auto cwdBefore = std::distance(std::filesystem::directory_iterator("."), {});
  for (const auto& c : cases) {
    notes_.Clear();
    EXPECT_EQ(SaveImage(image_.get(), c.path), -1) << c.path;
    EXPECT_EQ(notes_.Events(), Failure(c.text)) << c.path;
  }
  EXPECT_EQ(dir_.Listing(), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), cwdBefore);
}

TEST_F(SaveImageTest, AFailedWriteIsToldAndStillGivesZero) {
  for (const char* name : {"missing/a.bmp", "missing/a.png", "missing/a.orl"}) {
    notes_.Clear();
    const std::string path = dir_ / name;
    EXPECT_EQ(SaveImage(image_.get(), path), 0) << name;
    EXPECT_EQ(notes_.Events(), Failure(path + "の書き込みに失敗しました")) << name;
  }
  // A header the PNG writer cannot take is a failed write too.
  DibHeader(image_.get()).biBitCount = 16;
  notes_.Clear();
  EXPECT_EQ(SaveImage(image_.get(), dir_ / "odd.png"), 0);
  EXPECT_EQ(notes_.Events(), Failure((dir_ / "odd.png") + "の書き込みに失敗しました"));
  EXPECT_EQ(dir_.Listing(), "");
}

}  // namespace
}  // namespace fenrik
