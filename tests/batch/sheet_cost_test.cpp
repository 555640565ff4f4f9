#include "batch/sheet_cost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/language.h"
#include "imaging/dib.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/odd_files.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

using testing::BmpSpec;

// An A4 sheet scanned at 300 dpi in full colour: 2480 × 3508.
constexpr SheetShape kA4{2480, 3508, 24, 0};
constexpr double kA4Bmp = 7440.0 * 3508 + 54;  // the BMP file's bytes

TEST(SheetWorkingSet, CountsEveryBufferThatLivesAtOnce) {
  struct Case {
    const char* name;
    SheetShape shape;
    SheetWork work;
    double low, high;  // × the 24-bit A4 BMP's size
  };
  const Case cases[] = {
      // sheet + 8-bit output + mask
      {"256 colours with mask", kA4, {true, 8, true, false}, 1.65, 1.70},
      {"256 colours", kA4, {true, 8, false, false}, 1.32, 1.35},
      // sheet + classified + 24-bit copy, then sheet + copy + mask
      {"full colour with mask", kA4, {true, 24, true, false}, 2.32, 2.36},
      {"16 colours", kA4, {true, 4, false, false}, 1.49, 1.52},
      {"no processing", kA4, {false, 24, false, false}, 0.99, 1.01},
      // sheet, classified image and mask, a third of the full-colour sheet each
      {"8-bit sheet", {2480, 3508, 8, 0}, {true, 8, true, false}, 0.99, 1.01},
      // widened to 24 bits first: then as a 24-bit sheet
      {"8-bit sheet composite", {2480, 3508, 8, 0}, {true, 8, true, true}, 1.65, 1.70},
      // the loader holds the compressed file beside the image
      {"RLE read whole", {2480, 3508, 8, 20'000'000}, {false, 8, false, false}, 1.09, 1.11},
      // loaded, then refused for its depth
      {"1-bit sheet", {2480, 3508, 1, 0}, {true, 8, true, false}, 0.04, 0.05},
  };
  for (const Case& c : cases) {
    const double ratio = static_cast<double>(SheetWorkingSet(c.shape, c.work)) / kA4Bmp;
    EXPECT_GE(ratio, c.low) << c.name;
    EXPECT_LE(ratio, c.high) << c.name;
  }
}

TEST(SheetWorkingSet, ATinyFileClaimingAHugeImageCountsAsTheHugeImage) {
  // 64 bytes of RLE8 claiming 16384 × 16384: a quarter of a gigabyte a buffer.
  const std::uint64_t bytes = SheetWorkingSet({16384, 16384, 8, 64}, {true, 8, true, false});
  EXPECT_GE(bytes, 3ull * 16384 * 16384);
}

TEST(ProbeSheetShape, ReadsTheHeaderOnly) {
  testing::TempDir dir;
  BmpSpec topDown;
  topDown.width = 300;
  topDown.height = -20;
  topDown.bits = 24;
  topDown.pixels.resize(DibStride(300, 24) * 20);
  testing::WriteFileBytes(dir / "a.bmp", testing::MakeBmp(topDown));
  BmpSpec rle;
  rle.width = 4000;
  rle.height = 3000;
  rle.bits = 8;
  rle.compression = 1;
  rle.palette = {0, 0xFFFFFF};
  rle.pixels = {0, 1};
  testing::WriteFileBytes(dir / "rle.bmp", testing::MakeBmp(rle));
  testing::WriteFileBytes(dir / "text.bmp", {'h', 'i'});
  testing::MakeOdd(testing::OddKind::kFifo, dir / "fifo.bmp");

  const auto a = ProbeSheetShape(dir / "a.bmp");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width, 300);
  EXPECT_EQ(a->height, 20);
  EXPECT_EQ(a->bits, 24);
  EXPECT_EQ(a->readBuffer, 0u);
  const auto r = ProbeSheetShape(dir / "rle.bmp");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width * r->height, 12'000'000);
  EXPECT_EQ(r->readBuffer, testing::ReadFileBytes(dir / "rle.bmp").size());
  EXPECT_FALSE(ProbeSheetShape(dir / "text.bmp"));
  EXPECT_FALSE(ProbeSheetShape(dir / "missing.bmp"));
  testing::FifoWatchdog watchdog(dir / "fifo.bmp");
  EXPECT_FALSE(ProbeSheetShape(dir / "fifo.bmp"));
  EXPECT_FALSE(watchdog.released());
}

// Every sheet format, each page of a TIFF: the shape of the image the loader will give, and what
// decoding holds beside it (an interlaced PNG keeps all its rows of stored samples).
TEST(ProbeSheetShape, TellsEveryFormatAndPage) {
  testing::TempDir dir;
  const std::string suite = FENRIK_TEST_DATA_DIR "/pngsuite/png/";
  const testing::ProgramRun made = testing::RunProgram(
      {"convert", suite + "basn2c08.png", suite + "basn0g16.png", dir / "two.tif"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  struct Case {
    std::string file;
    std::size_t page;
    SheetShape shape;
  };
  // A PNG's: our row (all of them, interlaced), libpng's row and the one before it (each with
  // its filter byte) and zlib's window and state.
  constexpr std::uint64_t kPng = 2 * 97 + (64 << 10), kPng4 = 2 * 17 + (64 << 10);
  for (const Case& c : std::vector<Case>{{suite + "basn2c08.png", 0, {32, 32, 24, 96 + kPng}},
                                         {suite + "basi2c08.png", 0, {32, 32, 24, 96 * 32 + kPng}},
                                         {suite + "basn3p04.png", 0, {32, 32, 8, 16 + kPng4}},
                                         {dir / "two.tif", 0, {32, 32, 24, 0}},
                                         {dir / "two.tif", 1, {32, 32, 8, 0}}}) {
    SCOPED_TRACE(c.file + " page " + std::to_string(c.page + 1));
    const auto s = ProbeSheetShape(c.file, c.page);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, c.shape.width);
    EXPECT_EQ(s->height, c.shape.height);
    EXPECT_EQ(s->bits, c.shape.bits);
    if (c.shape.readBuffer) {
      EXPECT_EQ(s->readBuffer, c.shape.readBuffer);
    } else {
      EXPECT_GT(s->readBuffer, 0u);  // a strip's band of rows
    }
  }
  EXPECT_FALSE(ProbeSheetShape(dir / "two.tif", 2));
}

TEST(ShapeOfImage, IsTheImagesOwn) {
  UniqueDib dib(CreateDib(31, 7, 8));
  ASSERT_TRUE(dib);
  const SheetShape s = ShapeOfImage(ViewOfDib(dib.get()));
  EXPECT_EQ(s.width, 31);
  EXPECT_EQ(s.height, 7);
  EXPECT_EQ(s.bits, 8);
}

// A sheet that could never fit is refused with both sizes, a need never shown as the limit it
// passes; within the limit, or with none, it is let through.
TEST(CheckSheetMemory, RefusesWhatCouldNeverFitNamingBothSizes) {
  struct Case {
    std::uint64_t needs, limit;
    std::size_t page, pages;
    const char* shown;  // empty: let through
  };
  const Case cases[] = {
      {100, 100, 0, 1, ""},
      {UINT64_MAX, 0, 0, 1, ""},
      {101, 100, 0, 1, "File=s.tif\nNeeds=101 bytes Limit=100 bytes"},
      {(256ull << 20) + 1, 256ull << 20, 0, 1, "Needs=256.1M Limit=256M"},
      {1717986918, (1ull << 30) + 1, 0, 1, "Needs=1.6G Limit=1G"},
      {15257, 10240, 2, 7, "File=s.tif (page 3 of 7)\nNeeds=14.9K Limit=10K"},
  };
  SetInterfaceLanguage(Language::kEnglish);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needs);
    const Result r =
        CheckSheetMemory("s.tif", c.page, c.pages, c.needs, c.limit, TextId::kSheetOverMaxMemory);
    if (!*c.shown) {
      EXPECT_TRUE(r.ok());
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status, Status::kRefused);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].cue, "iya.wav");
    EXPECT_NE(r.notices[0].text.find(c.shown), std::string::npos) << r.notices[0].text;
    EXPECT_NE(r.notices[0].text.find("--max-memory"), std::string::npos);
  }
  SetInterfaceLanguage(Language::kJapanese);
  // A page is named in the run's language, as the rest of the text.
  const Result r = CheckSheetMemory("s.tif", 2, 7, 15257, 10240, TextId::kSheetOverMaxMemory);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_NE(r.notices[0].text.find("ﾌｧｲﾙ=s.tif (3ﾍﾟｰｼﾞ目 (全7ﾍﾟｰｼﾞ))\n"), std::string::npos)
      << r.notices[0].text;
}

}  // namespace
}  // namespace fenrik
