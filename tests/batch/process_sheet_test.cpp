/*
 * Runs whole sheet jobs, from an image in memory to files in a temporary folder, and checks the
 * files, the user messages and the returned result. MakeJob gives a job with common settings, and
 * a test changes the fields it is about before handing the job over. RunProcessJob reports through
 * the notifier the fixture records, ProcessSheet returns a Result and tells no one, and
 * RenderSheet stops before writing. Failures sit in one table whose rows give the job, the exact
 * messages in order and the files left behind.
 */
#include "batch/process_sheet.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "imaging/bmp_file.h"
#include "imaging/convert.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/thin.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/dib_fixtures.h"
#include "tests/support/param_name.h"

namespace fenrik {
namespace {

using testing::TempDir;
using Event = RecordingNotifier::Event;
namespace fs = std::filesystem;

struct Bgr {
  std::uint8_t b, g, r;
};
constexpr Bgr kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{0, 0, 255};

// A 24-bit sheet painted by `paint` (x, y from the top left).
UniqueDib Sheet24(int w, int h, const std::function<Bgr(int, int)>& paint) {
  UniqueDib dib(CreateDib(w, h, 24));
  // A stored row is padded to a multiple of four bytes: 30 pixels take 90 bytes but a stride of
  // 92, so rows are stepped by the stride and not by w * 3.
  const std::size_t stride = DibStride(w, 24);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      // DIB rows run from the bottom up, so stored row 0 is painted with y = h - 1. On a 20-row
      // sheet, stored row 17 is y = 2.
      const Bgr c = paint(x, h - 1 - row);
      std::uint8_t* p = DibPixels(dib.get()) + row * stride + x * 3;
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  return dib;
}

// Two thick strokes crossing: black across, red down, on white.
Bgr Crossing(int x, int y) {
  // Black is tested first, so it wins where the strokes cross, at x 10 to 15 and y 8 to 13. A
  // sheet of at most 10 columns and 8 rows holds neither stroke and is all white.
  if (y >= 8 && y < 14) return kBlack;
  if (x >= 10 && x < 16) return kRed;
  return kWhite;
}

// An 8-bit grey sheet, white but for a black square.
UniqueDib Sheet8(int w, int h) {
  UniqueDib dib(CreateDib(w, h, 8));
  RgbQuad* table = DibColorTable(dib.get());
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    table[i] = RgbQuad{v, v, v, 0};
  }
  std::memset(DibPixels(dib.get()), 255, DibStride(w, 8) * h);
  return dib;
}

// makeMask, rotate, thinMainLine, base and noProcessing keep the values ProcessJob starts with, so
// a test about one of them sets it. Boundary thinning is on here and has to be switched off where
// it is unwanted. The job takes over the sheet.
std::unique_ptr<ProcessJob> MakeJob(UniqueDib sheet, std::string outputPath, int type) {
  auto job = std::make_unique<ProcessJob>();
  job->image = std::move(sheet);
  job->outputPath = std::move(outputPath);
  job->maskSuffix = "_m";
  job->mainLineColor = MakeColorRef(0, 0, 1);
  job->boundaryLineColor = MakeColorRef(255, 0, 0);
  job->backgroundColor = MakeColorRef(255, 255, 255);
  job->thinBoundaryLine = 1;
  job->outputType = type;
  return job;
}

// Bit depth of a written file: BMP through our reader, PNG from its IHDR.
int FileDepth(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testing::ReadFileBytes(path);
  if (bytes.size() > 26 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
    // A PNG has an 8-byte signature, then the length and type of IHDR in 8 more, then width and
    // height at 16 to 23, which puts bit depth at 24 and colour type at 25. Type 2 is RGB with
    // three samples, so 8 bits give 24; palette and grey images have one sample, so the bit depth
    // stands.
    const int bitDepth = bytes[24], colourType = bytes[25];
    return colourType == 2 ? bitDepth * 3 : bitDepth;
  }
  BmpLoadResult r = LoadBmpFile(path);
  // -1 matches no expected depth, so an unreadable file fails the comparison instead of being
  // dereferenced. The .orp and .orl files come this way too and must therefore load as BMP.
  return r.dib ? DibHeader(r.dib.get()).biBitCount : -1;
}

class ProcessJobTest : public ::testing::Test {
 protected:
  RecordingNotifier notifier_;
  // scope_ is built on notifier_ and so is declared after it; members are destroyed in reverse,
  // which ends the scope while the recorder still exists.
  ScopedNotifier scope_{notifier_};
  TempDir dir_;
};

struct TypeCase {
  int type;
  const char* output;
  int depth;
  const char* mask;  // written beside it, or empty
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << "type " << c.type; }

class OutputTypeTest : public ProcessJobTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(OutputTypeTest, WritesTheTypesImageAndItsMask) {
  const TypeCase& c = GetParam();
  auto job = MakeJob(Sheet24(30, 20, Crossing), dir_ / c.output, c.type);
  job->makeMask = 1;
  EXPECT_FALSE(RecordRefused(RunProcessJob(std::move(job))));
  EXPECT_TRUE(notifier_.Events().empty()) << notifier_.Boxes()[0];
  EXPECT_EQ(FileDepth(dir_ / c.output), c.depth);
  EXPECT_EQ(FileDepth(dir_ / c.mask), 8);
  // The listing is sorted by name, so the smaller one comes first: a001.orl before a001.orp, where
  // the mask leads, but a001.bmp before a001_m.bmp, since '.' sorts before '_'. An exact match
  // also shows that no other file was left in the folder.
  EXPECT_EQ(dir_.Listing(), std::min<std::string>(c.output, c.mask) + " " +
                                std::max<std::string>(c.output, c.mask));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, OutputTypeTest,
                         ::testing::Values(TypeCase{0, "a001.orp", 4, "a001.orl"},
                                           TypeCase{1, "a001.bmp", 4, "a001_m.bmp"},
                                           TypeCase{2, "a001.bmp", 8, "a001_m.bmp"},
                                           TypeCase{3, "a001.bmp", 24, "a001_m.bmp"},
                                           TypeCase{4, "a001.png", 4, "a001_m.png"},
                                           TypeCase{5, "a001.png", 8, "a001_m.png"},
                                           TypeCase{6, "a001.png", 24, "a001_m.png"}),
                         testing::PrintedName());

TEST_F(ProcessJobTest, TypeZeroWritesTheMaskEvenWithMaskOffAndIgnoresTheSuffix) {
  auto job = MakeJob(Sheet24(30, 20, Crossing), dir_ / "a001.orp", 0);
  job->makeMask = 0;
  job->maskSuffix = "_zz";
  EXPECT_FALSE(RecordRefused(RunProcessJob(std::move(job))));
  EXPECT_EQ(dir_.Listing(), "a001.orl a001.orp");
}

TEST_F(ProcessJobTest, TheOutputIsThePipelineInItsOrder) {
  // Reference: classify, thin the boundary line, then the main line, then clean.
  for (bool thinMain : {false, true}) {
    for (bool thinBoundary : {false, true}) {
      UniqueDib sheet = Sheet24(30, 22, Crossing);
      // The reference is made before the sheet is moved into the job. MakeJob sets no thresholds,
      // so the job's own must sort this sheet just as 200 does here. The colours match MakeJob's:
      // 255 is pure red, because a colour reference holds red in its low byte. The final 1 turns
      // the sheet, as rotate does for the job.
      UniqueDib expected = ClassifySheet(ViewOfDib(sheet.get()), Thresholds{200, 200, 200},
                                         LineColors{MakeColorRef(0, 0, 1), 255, 0xFFFFFF}, 1);
      if (thinBoundary) ThinLine(expected.get(), kBoundaryLineIndex, kBackgroundIndex);
      if (thinMain) ThinLine(expected.get(), kMainLineIndex, kBackgroundIndex);
      CleanStrayPixels(expected.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex);

      const std::string out = dir_ / "t.bmp";
      auto job = MakeJob(std::move(sheet), out, 2);
      job->rotate = true;
      job->thinMainLine = thinMain;
      job->thinBoundaryLine = thinBoundary;
      ASSERT_FALSE(RecordRefused(RunProcessJob(std::move(job))));
      BmpLoadResult got = LoadBmpFile(out);
      ASSERT_TRUE(got.dib) << got.result.reason;
      // Equal block sizes come first so that the row comparison stays inside both blocks. Turned,
      // the 30 x 22 sheet is 22 wide and 30 high: the loop takes 30 rows with a stride of 24 and
      // compares 22 bytes of each.
      ASSERT_EQ(DibBlockSize(got.dib.get()), DibBlockSize(expected.get()));
      bool same = true;  // the row padding is no one's business
      for (int row = 0; row < 30; ++row)
        same = same && std::memcmp(DibPixels(got.dib.get()) + row * DibStride(22, 8),
                                   DibPixels(expected.get()) + row * DibStride(22, 8), 22) == 0;
      EXPECT_TRUE(same) << "thin main " << thinMain << " boundary " << thinBoundary;
    }
  }
}

TEST_F(ProcessJobTest, TheMaskGroundFollowsItsOption) {
  std::vector<std::vector<std::uint8_t>> masks;
  for (int black : {0, 1}) {
    const std::string out = dir_ / ("k" + std::to_string(black) + ".bmp");
    auto job = MakeJob(Sheet24(30, 20, Crossing), out, 2);
    job->makeMask = 1;
    job->maskOnBlack = black;
    ASSERT_FALSE(RecordRefused(RunProcessJob(std::move(job))));
    BmpLoadResult mask = LoadBmpFile(dir_ / ("k" + std::to_string(black) + "_m.bmp"));
    ASSERT_TRUE(mask.dib) << mask.result.reason;
    std::vector<std::uint8_t> pixels;  // without the row padding
    // The test wants the two masks to differ, so a difference in padding bytes alone would let it
    // pass wrongly; just the 30 pixels of each 32-byte row are kept.
    for (int row = 0; row < 20; ++row) {
      const std::uint8_t* p = DibPixels(mask.dib.get()) + row * DibStride(30, 8);
      pixels.insert(pixels.end(), p, p + 30);
    }
    masks.push_back(pixels);
  }
  EXPECT_NE(masks[0], masks[1]);
}

TEST_F(ProcessJobTest, SixteenColourOutputCarriesTheLineColours) {
  // At 5 x 4 the sheet holds no stroke at all, so the line colours must reach the palette whether
  // or not a pixel uses them.
  auto job = MakeJob(Sheet24(5, 4, Crossing), dir_ / "n.bmp", 1);
  job->mainLineColor = MakeColorRef(1, 2, 3);
  job->boundaryLineColor = MakeColorRef(4, 5, 6);
  job->backgroundColor = MakeColorRef(7, 8, 9);
  ASSERT_FALSE(RecordRefused(RunProcessJob(std::move(job))));
  BmpLoadResult got = LoadBmpFile(dir_ / "n.bmp");
  ASSERT_TRUE(got.dib);
  EXPECT_EQ(DibHeader(got.dib.get()).biBitCount, 4);
  // The palette places are fixed: 11 for the ground, 12 for the main line, 13 for the boundary
  // line. The nine channel values all differ, so a swap of channels or colours would show.
  const RgbQuad* t = DibColorTable(got.dib.get());
  EXPECT_EQ((std::array{t[11].rgbRed, t[11].rgbGreen, t[11].rgbBlue}),
            (std::array<std::uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ((std::array{t[12].rgbRed, t[12].rgbGreen, t[12].rgbBlue}),
            (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ((std::array{t[13].rgbRed, t[13].rgbGreen, t[13].rgbBlue}),
            (std::array<std::uint8_t, 3>{4, 5, 6}));
}

TEST_F(ProcessJobTest, NoProcessingWritesTheSheetAtItsOwnDepthAndNoMask) {
  auto job = MakeJob(Sheet24(30, 20, Crossing), dir_ / "raw.bmp", 1);
  job->noProcessing = 1;
  job->makeMask = 1;
  EXPECT_FALSE(RecordRefused(RunProcessJob(std::move(job))));
  EXPECT_EQ(dir_.Listing(), "raw.bmp");
  EXPECT_EQ(FileDepth(dir_ / "raw.bmp"), 24);
}

TEST_F(ProcessJobTest, CompositeMergesTheBaseIntoAnEightBitSheetAndLeavesTheBaseAlone) {
  // The base carries the only line: a black band; the 8-bit sheet is plain white.
  SharedDib base = ShareDib(Sheet24(30, 20, [](int, int y) { return y < 5 ? kBlack : kWhite; }));
  const std::vector<std::uint8_t> before(base.get(), base.get() + DibBlockSize(base.get()));
  auto job = MakeJob(Sheet8(30, 20), dir_ / "c.bmp", 2);
  job->base = base;
  job->thinBoundaryLine = 0;
  job->makeMask = 1;
  EXPECT_FALSE(RecordRefused(RunProcessJob(std::move(job))));
  EXPECT_TRUE(notifier_.Events().empty());
  // The job held a second reference while it ran. A count of 1 shows that the job is gone and
  // nothing kept the shared base.
  EXPECT_EQ(base.use_count(), 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), base.get()));

  BmpLoadResult got = LoadBmpFile(dir_ / "c.bmp");
  ASSERT_TRUE(got.dib);
  const std::uint8_t* px = DibPixels(got.dib.get());
  const std::size_t stride = DibStride(30, 8);
  // Stored row 17 is y = 2, inside the five black rows of the base; stored row 7 is y = 12, white
  // in both images. The sheet itself has no line, so a main-line pixel at the first must come from
  // the base.
  EXPECT_EQ(px[(20 - 1 - 2) * stride + 15], kMainLineIndex);  // inside the base's band
  EXPECT_EQ(px[(20 - 1 - 12) * stride + 15], kBackgroundIndex);
  EXPECT_EQ(FileDepth(dir_ / "c_m.bmp"), 8);
}

using Events = std::vector<Event>;

// One row of the failure table. The job and the expected messages are functions because the table
// is built before the test's temporary folder exists, and paths can be formed only once that
// folder is passed in.
struct FailureCase {
  // Becomes part of the gtest name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  std::function<std::unique_ptr<ProcessJob>(const TempDir&)> make;
  bool recordRefused;
  std::function<Events(const TempDir&)> events;
  const char* listing;  // files left in the folder
};

class FailureRowTest : public ProcessJobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureRowTest, ToldWithItsCueAndText) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(RecordRefused(RunProcessJob(c.make(dir_))), c.recordRefused);
  EXPECT_EQ(notifier_.Events(), c.events(dir_));
  EXPECT_EQ(dir_.Listing(), c.listing);
}

Event Cue(const char* c) { return {Event::kCue, c, Buttons::kOk}; }
Event Box(std::string t) { return {Event::kBox, std::move(t), Buttons::kOk}; }
std::string BadExtension(const std::string& path) { return "拡張子が不正です.ファイル名＝" + path; }
std::string WriteFailed(const std::string& path) { return path + "の書き込みに失敗しました"; }
std::string NotWritten(const std::string& files) {
  return "この画像のファイルはどれも書き出していません\n" + files;
}

const std::string kLong(250, 'l');

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureRowTest,
    ::testing::Values(
        FailureCase{"NullRecord", [](const TempDir&) { return std::unique_ptr<ProcessJob>(); },
                    true, [](const TempDir&) { return Events{}; }, ""},
        FailureCase{"SizeMismatch",
                    [](const TempDir& d) {
                      auto j = MakeJob(Sheet24(100, 60, Crossing), d / "a.bmp", 2);
                      j->base = ShareDib(Sheet24(100, 50, Crossing));
                      return j;
                    },
                    false,
                    [](const TempDir&) {
                      return Events{Cue(cue::kIya), Box("合成する２枚の画像の大きさが異なります\n "
                                                        "元画像=(100,50) 今回の画像=(100,60)")};
                    },
                    ""},
        FailureCase{"CompositeDepth",
                    [](const TempDir& d) {
                      // With a base, a 4-bit sheet fails at merging and the record is not refused.
                      // The same sheet without one gets as far as classifying, which does refuse
                      // the record.
                      auto j = MakeJob(testing::MakeDib(30, 20, 4, 0), d / "a.bmp", 2);
                      j->base = ShareDib(Sheet24(30, 20, Crossing));
                      return j;
                    },
                    false,
                    [](const TempDir&) {
                      return Events{Box("画像はフルカラー/256色でなければなりません。")};
                    },
                    ""},
        FailureCase{"ClassifyDepth",
                    [](const TempDir& d) {
                      return MakeJob(testing::MakeDib(30, 20, 4, 0), d / "a.bmp", 2);
                    },
                    true,
                    [](const TempDir& d) {
                      return Events{Box("16万色/256色以外の為処理出来ませんでした\nﾌｧｲﾙ=" +
                                        (d / "a.bmp") + "\n色=4bit")};
                    },
                    ""},
        FailureCase{"NoProcessingRefused",
                    [](const TempDir& d) {
                      auto j = MakeJob(Sheet24(30, 20, Crossing), d / "a.txt", 2);
                      j->noProcessing = 1;
                      j->makeMask = 1;
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      // Without processing, a refused extension brings two different cues and no
                      // closing box about unwritten files, and the mask that makeMask asked for is
                      // not mentioned.
                      return Events{Cue(cue::kDame), Box(BadExtension(d / "a.txt")), Cue(cue::kIya),
                                    Box(WriteFailed(d / "a.txt"))};
                    },
                    ""},
        // A sheet's image and mask are written together or not at all.
        FailureCase{"OutputRefusedNoMaskWithoutIt",
                    [](const TempDir& d) {
                      auto j = MakeJob(Sheet24(30, 20, Crossing), d / "a.txt", 3);
                      j->makeMask = 1;
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      // The mask name takes its extension from the output type, so a.txt with type
                      // 3 still gives a_m.bmp. No mask is left although its own name is valid, and
                      // the last box names both files.
                      return Events{Cue(cue::kDame), Box(BadExtension(d / "a.txt")),
                                    Cue(cue::kDame), Box(WriteFailed(d / "a.txt")),
                                    Box(NotWritten((d / "a.txt") + "\n" + (d / "a_m.bmp")))};
                    },
                    ""},
        FailureCase{"TypeSevenWritesNoImageAndAMaskWithoutExtension",
                    [](const TempDir& d) {
                      auto j = MakeJob(Sheet24(30, 20, Crossing), d / "a001.bmp", 7);
                      j->makeMask = 1;
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      // Type 7 has no image, and its mask name is the output path stripped of its
                      // extension, without the suffix. The writer then refuses a001 for its
                      // missing extension, and no closing box follows.
                      return Events{Cue(cue::kDame), Box(BadExtension(d / "a001")), Cue(cue::kDame),
                                    Box(WriteFailed(d / "a001"))};
                    },
                    ""},
        // The writer's reason follows the system's text on a line of its own, for the image and
        // for the mask; either failing, neither is left, and the sheet's files are named.
        FailureCase{"WriteFailuresCarryTheSystemsReason",
                    [](const TempDir& d) {
                      auto j = MakeJob(Sheet24(30, 20, Crossing), d / "no/a.png", 5);
                      j->makeMask = 1;
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      // strerror gives the running system's own text, so the expectation is not
                      // tied to one wording. Both files lie in the missing folder, but just the
                      // image's failure is told.
                      const std::string why = std::string("\n") + std::strerror(ENOENT);
                      return Events{Cue(cue::kDame), Box(WriteFailed(d / "no/a.png") + why),
                                    Box(NotWritten((d / "no/a.png") + "\n" + (d / "no/a_m.png")))};
                    },
                    ""},
        FailureCase{"MaskWriteFailureTakesTheImageWithIt",
                    [](const TempDir& d) {
                      auto j = MakeJob(Sheet24(30, 20, Crossing), d / "a.png", 5);
                      j->makeMask = 1;
                      // The suffix goes between stem and extension, so a.png with /no/m gives
                      // a/no/m.png. The image's path is writable and the mask's is not, and the
                      // empty listing shows that the image does not stay without its mask.
                      j->maskSuffix = "/no/m";  // a folder that is not there
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      const std::string why = std::string("\n") + std::strerror(ENOENT);
                      return Events{Cue(cue::kDame), Box(WriteFailed(d / "a/no/m.png") + why),
                                    Box(NotWritten((d / "a.png") + "\n" + (d / "a/no/m.png")))};
                    },
                    ""},
        FailureCase{"NoProcessingWriteFailure",
                    [](const TempDir& d) {
                      auto j = MakeJob(Sheet24(30, 20, Crossing), d / "no/a.bmp", 2);
                      j->noProcessing = 1;
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      return Events{Cue(cue::kDame), Box(WriteFailed(d / "no/a.bmp") + "\n" +
                                                         std::strerror(ENOENT))};
                    },
                    ""},
        FailureCase{"OutputPathTooLong",
                    [](const TempDir& d) {
                      // The name alone is 250 + 9 = 259 bytes, so the folder in front takes the
                      // path over the limit. The job ends there: one cue and one box, with nothing
                      // said about the mask.
                      auto j = MakeJob(Sheet24(30, 20, Crossing), d / (kLong + "12345.bmp"), 2);
                      j->makeMask = 1;
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      return Events{Cue(cue::kIya),
                                    Box("ファイル名が259バイトを超えるため処理出来ません\nﾌｧｲﾙ=" +
                                        (d / (kLong + "12345.bmp")))};
                    },
                    ""},
        FailureCase{"MaskPathTooLong",
                    [](const TempDir& d) {
                      const std::string out = d / "o.bmp";
                      auto j = MakeJob(Sheet24(30, 20, Crossing), out, 2);
                      j->makeMask = 1;
                      // The mask path is as long as out plus the suffix, since the extension is
                      // taken off and put back. With out at 20 bytes the suffix is kMaxPathBytes -
                      // 19, which makes kMaxPathBytes + 1 in all, one byte too many.
                      j->maskSuffix = std::string(kMaxPathBytes + 1 - out.size(), 's');
                      return j;
                    },
                    false,
                    [](const TempDir& d) {
                      const std::string out = d / "o";
                      // Here out lacks the four bytes of .bmp, so they are subtracted separately
                      // to give the same suffix length as in the job. The message shows the mask
                      // path without its extension, and the closing box names just the image.
                      const std::string suffix(kMaxPathBytes + 1 - out.size() - 4, 's');
                      return Events{Cue(cue::kIya),
                                    Box("ファイル名が259バイトを超えるため処理出来ません\nﾌｧｲﾙ=" +
                                        out + suffix),
                                    Box(NotWritten(d / "o.bmp"))};
                    },
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The job says what it did: the files in the order written, or its first failure and why.
TEST_F(ProcessJobTest, TheResultNamesTheFilesOrTheFailedStep) {
  auto job = MakeJob(Sheet24(30, 20, Crossing), dir_ / "a.orp", 0);
  Result r = ProcessSheet(std::move(job));
  EXPECT_TRUE(r.ok());
  // Files are named in the order written, image then mask, the reverse of how the folder listing
  // sorts them.
  EXPECT_EQ(r.written, (std::vector<std::string>{dir_ / "a.orp", dir_ / "a.orl"}));
  EXPECT_TRUE(r.notices.empty());

  // The image fails, so the mask is not written either: the failure is the image's.
  job = MakeJob(Sheet24(30, 20, Crossing), dir_ / "b.txt", 2);
  job->makeMask = 1;
  r = ProcessSheet(std::move(job));
  EXPECT_EQ(r.status, Status::kRefused);
  EXPECT_TRUE(r.written.empty());

  job = MakeJob(Sheet24(30, 20, Crossing), dir_ / "no/c.bmp", 2);
  r = ProcessSheet(std::move(job));
  EXPECT_EQ(r.status, Status::kIoError);
  EXPECT_EQ(r.step, "write");
  EXPECT_EQ(r.reason, std::strerror(ENOENT));
  EXPECT_TRUE(r.written.empty());

  r = ProcessSheet(MakeJob(testing::MakeDib(30, 20, 4, 0), dir_ / "d.bmp", 2));
  EXPECT_EQ(r.status, Status::kBadInput);
  EXPECT_EQ(r.step, "classify");
  EXPECT_TRUE(RecordRefused(r));
  EXPECT_TRUE(notifier_.Events().empty()) << "ProcessSheet tells no one";
}

// What RenderSheet gives is what the run writes, for every type, turned or not.
TEST_F(ProcessJobTest, RenderSheetIsWhatTheRunWrites) {
  for (int type : {1, 2, 3}) {
    for (int rotate : {0, 1}) {
      const std::string out = dir_ / ("r" + std::to_string(type) + std::to_string(rotate) + ".bmp");
      auto job = MakeJob(Sheet24(30, 20, Crossing), out, type);
      job->rotate = rotate;
      job->makeMask = 1;
      // RenderSheet gets a sheet of its own and the job keeps its image, because the same job is
      // then run for real.
      RenderedSheet rendered = RenderSheet(*job, UniqueDib(Sheet24(30, 20, Crossing)));
      ASSERT_TRUE(rendered.result.ok());
      ASSERT_TRUE(rendered.output && rendered.mask);
      ASSERT_TRUE(ProcessSheet(std::move(job)).ok());
      for (auto [image, path] : {std::pair{rendered.output.get(), out},
                                 std::pair{rendered.mask.get(), *MaskPathFor(out, "_m", type)}}) {
        BmpLoadResult file = LoadBmpFile(path);
        ASSERT_TRUE(file.dib) << file.result.reason;
        const std::size_t n = DibBlockSize(image);
        ASSERT_EQ(DibBlockSize(file.dib.get()), n) << path;
        // Header, palette and pixels are compared together, row padding included, so the two have
        // to agree byte for byte.
        EXPECT_EQ(std::memcmp(file.dib.get(), image, n), 0) << path;
      }
    }
  }
  // Without processing the sheet itself comes back, merged with the base; no mask.
  auto job = MakeJob(Sheet24(30, 20, Crossing), dir_ / "raw.bmp", 1);
  job->noProcessing = 1;
  job->makeMask = 1;
  RenderedSheet raw = RenderSheet(*job, Sheet24(30, 20, Crossing));
  EXPECT_TRUE(raw.outputWanted);
  EXPECT_FALSE(raw.maskWanted);
  EXPECT_EQ(DibHeader(raw.output.get()).biBitCount, 24);
  // A type no list position gives renders no image.
  job->noProcessing = 0;
  job->outputType = 7;
  // This matches the type 7 row of the failure table: the mask can be drawn, and it is the writing
  // that fails for want of an extension.
  RenderedSheet none = RenderSheet(*job, Sheet24(30, 20, Crossing));
  EXPECT_FALSE(none.outputWanted || none.output);
  EXPECT_TRUE(none.maskWanted && none.mask);
  EXPECT_TRUE(notifier_.Events().empty());
}

}  // namespace
}  // namespace fenrik
