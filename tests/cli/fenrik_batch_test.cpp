/*
 * Runs the fenrik-batch program as a child process on small sheets drawn by Python, then checks
 * its exit code, its output text and the images it left. Tests go through RunOut, which adds the
 * output folder, or through Run when they must give their own. Describe has Pillow read an image
 * back and reduces it to mode, size and pixels per colour, so the checks do not lean on the
 * program's own image code. Runs within one test share the output folder, so a later listing also
 * shows the files of earlier runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/build_info.h"
#include "tests/support/dib_fixtures.h"
#include "tests/support/param_name.h"
#include "tests/support/readers.h"

namespace fenrik {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::RunPython;
using testing::TempDir;
namespace fs = std::filesystem;

// Sheets: white, a thick black diagonal (main line) and a thick red one (boundary line).
constexpr char kMakeSheets[] = R"(
import sys
from PIL import Image, ImageDraw
def sheet(w, h, extra=False):
    im = Image.new('RGB', (w, h), 'white'); d = ImageDraw.Draw(im)
    d.line([(5, 5), (w - 5, h - 5)], fill=(0, 0, 0), width=7)
    d.line([(5, h - 5), (w - 5, 5)], fill=(255, 0, 0), width=5)
    if extra: d.line([(0, h // 2), (w, h // 2)], fill=(0, 0, 0), width=3)
    return im
folder = sys.argv[1]
sheet(120, 80).save(folder + '/s1.bmp')
sheet(120, 80).convert('L').save(folder + '/g8.bmp')
Image.new('RGB', (120, 80), 'white').save(folder + '/white.bmp')
sheet(120, 80, True).save(folder + '/base.bmp')
sheet(120, 60).save(folder + '/small.bmp')
for i in range(6): sheet(100 + i, 50).save(folder + '/w%d.bmp' % i)
)";

// Per file: "mode WxH" and every colour with its pixel count, "rrggbb:n".
constexpr char kDescribe[] = R"(
import sys
from PIL import Image
for f in sys.argv[1:]:
    im = Image.open(f)
    counts = im.convert('RGB').getcolors(1 << 24)
    print(im.mode, '%dx%d' % im.size, ' '.join('%02x%02x%02x:%d' % (c + (n,)) for n, c in counts))
)";

// One line of kDescribe's output, taken apart. Looking up an absent colour with [] inserts it with
// a count of 0, so count() is the way to ask without changing the map.
struct Description {
  std::string mode, size;
  std::map<std::string, int> colours;
};

// Gtest builds a new fixture for each test, so both folders start empty and no files carry over
// between tests.
class FenrikBatchTest : public ::testing::Test {
 protected:
  // The 24-bit sheet is the one whose red line makes a boundary line; a000 comes from it.
  void SetUp() override {
    // An empty config folder, so that no profile of the person running the tests changes the
    // defaults.
    fs::create_directories(in_.path() / "cfg");
    RunPython(kMakeSheets, {in_.path().string()});
  }
  ProgramRun Run(std::vector<std::string> args) const {
    // The variable is set through env, for this one child process and not for the test program
    // itself.
    std::vector<std::string> argv = {"env", "XDG_CONFIG_HOME=" + (in_ / "cfg"), FENRIK_BATCH_EXE,
                                     "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  }
  ProgramRun RunOut(std::vector<std::string> args) const {
    // Put in front, so that the test's own arguments follow in the order it gave them.
    args.insert(args.begin(), {"-o", out_.path().string()});
    return Run(args);
  }
  std::string In(const char* name) const { return in_ / name; }
  Description Describe(const std::string& name) const {
    std::istringstream in(RunPython(kDescribe, {out_ / name}));
    Description d;
    in >> d.mode >> d.size;
    // Six digits, a colon, then the count: "ff0000:412" gives the key ff0000 and the number 412.
    std::string c;
    while (in >> c) d.colours[c.substr(0, 6)] = std::stoi(c.substr(7));
    return d;
  }
  // Kept apart so that a listing of out_ names only what the program wrote, never the input
  // sheets.
  TempDir in_, out_;
};

struct TypeCase {
  int type;
  const char* listing;
  const char* mode;  // of the image file
  const char* image;
};

// Gtest finds this by the namespace of its argument, so it has to stay beside TypeCase; without it
// a failing case would be shown as raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << "type " << c.type; }

class FenrikBatchTypeTest : public FenrikBatchTest,
                            public ::testing::WithParamInterface<TypeCase> {};

TEST_P(FenrikBatchTypeTest, EveryOutputTypeGivesItsFiles) {
  const TypeCase& c = GetParam();
  // Two sheets with --mask make four files: a000 and a000_m from the colour sheet, a001 and a001_m
  // from the grey one.
  const ProgramRun r = RunOut({"-t", std::to_string(c.type), "--mask", In("s1.bmp"), In("g8.bmp")});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out_.Listing(), c.listing);
  Description d = Describe(c.image);
  EXPECT_EQ(d.mode, c.mode);
  EXPECT_EQ(d.size, "120x80");
  // The default colours: main (0, 0, 1), boundary red, white ground; nothing else.
  EXPECT_EQ(d.colours.size(), 3u);
  // These lookups come after the size check, because [] would add a missing colour and raise the
  // count.
  EXPECT_GT(d.colours["000001"], 0);
  EXPECT_GT(d.colours["ff0000"], 0);
  EXPECT_GT(d.colours["ffffff"], 0);
}

// Types 1 to 3 write .bmp and 4 to 6 .png; in each group only the last, 3 or 6, gives RGB instead
// of a palette.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, FenrikBatchTypeTest,
    ::testing::Values(TypeCase{1, "a000.bmp a000_m.bmp a001.bmp a001_m.bmp", "P", "a000.bmp"},
                      TypeCase{2, "a000.bmp a000_m.bmp a001.bmp a001_m.bmp", "P", "a000.bmp"},
                      TypeCase{3, "a000.bmp a000_m.bmp a001.bmp a001_m.bmp", "RGB", "a000.bmp"},
                      TypeCase{4, "a000.png a000_m.png a001.png a001_m.png", "P", "a000.png"},
                      TypeCase{5, "a000.png a000_m.png a001.png a001_m.png", "P", "a000.png"},
                      TypeCase{6, "a000.png a000_m.png a001.png a001_m.png", "RGB", "a000.png"}),
    testing::PrintedName());

TEST_F(FenrikBatchTest, TypeZeroWritesThePairInTheFixedColours) {
  const ProgramRun r = RunOut({"-n", "cut??.bmp", "-t", "0", "--no-mask", "--colors",
                               "112233,445566,778899", In("s1.bmp")});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out_.Listing(), "c000.orl c000.orp");
  Description d = Describe("c000.orp");
  EXPECT_EQ(d.mode, "P");
  EXPECT_GT(d.colours["000000"], 0);
  EXPECT_GT(d.colours["ff0000"], 0);
  EXPECT_GT(d.colours["ffffff"], 0);
  EXPECT_EQ(d.colours.size(), 3u);
  Description mask = Describe("c000.orl");
  EXPECT_EQ(mask.size, "120x80");
  // A grey has three equal pairs of digits: 7f7f7f passes, 7f7f80 does not.
  for (const auto& [colour, n] : mask.colours)  // grey levels only
    EXPECT_TRUE(colour.substr(0, 2) == colour.substr(2, 2) &&
                colour.substr(2, 2) == colour.substr(4, 2))
        << colour;
}

TEST_F(FenrikBatchTest, ColoursAndThresholdsReachTheJob) {
  // One '?' stands for one digit, so numbering from 0 gives c0.bmp.
  ASSERT_EQ(RunOut({"-n", "c?.bmp", "--colors", "112233,445566,778899", In("s1.bmp")}).exitCode, 0);
  Description d = Describe("c0.bmp");
  EXPECT_GT(d.colours["112233"], 0);
  EXPECT_GT(d.colours["445566"], 0);
  EXPECT_GT(d.colours["778899"], 0);
  EXPECT_EQ(d.colours.size(), 3u);

  // Nothing is below a threshold of 0: no main line at all.
  ASSERT_EQ(RunOut({"-n", "z?.bmp", "--thresholds", "0,0,0", In("s1.bmp")}).exitCode, 0);
  EXPECT_EQ(Describe("z0.bmp").colours.count("000001"), 0u);
}

TEST_F(FenrikBatchTest, RotationTurnsTheSheetAndThinningShrinksTheLine) {
  // Both runs state the thinning outright, so the result does not hang on the default.
  ASSERT_EQ(RunOut({"-n", "thick?.bmp", "--no-thin-main", In("s1.bmp")}).exitCode, 0);
  ASSERT_EQ(RunOut({"-n", "thin?.bmp", "--thin-main", "--rotate", In("s1.bmp")}).exitCode, 0);
  Description thick = Describe("thick0.bmp"), thin = Describe("thin0.bmp");
  EXPECT_EQ(thick.size, "120x80");
  EXPECT_EQ(thin.size, "80x120");
  // The black line is drawn 7 pixels wide, so thinning it to about one pixel leaves well under a
  // third of them. Turning the sheet does not disturb the comparison, since it only swaps width
  // and height.
  EXPECT_LT(thin.colours["000001"] * 3, thick.colours["000001"]);
}

TEST_F(FenrikBatchTest, CompositeBaseAddsItsLinesAndASheetOfAnotherSizeIsRefused) {
  // The sheet itself is blank, so every coloured pixel in the result has to come from the base.
  ProgramRun r = RunOut({"-t", "3", "--base", In("base.bmp"), In("white.bmp")});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  Description d = Describe("a000.bmp");
  EXPECT_GT(d.colours["000001"], 100);  // the base's lines on a blank sheet
  EXPECT_GT(d.colours["ff0000"], 50);

  // Number 5 gives the refused sheet a name of its own; a000.bmp is still there from the run above
  // and would spoil the check that nothing was written.
  r = RunOut({"-s", "5", "--base", In("base.bmp"), In("small.bmp")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("fenrik-batch: 合成する２枚の画像の大きさが異なります  元画像=(120,80) "
                          "今回の画像=(120,60)"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(out_ / "a005.bmp"));
}

TEST_F(FenrikBatchTest, NoProcessingWritesTheSheetAsItIs) {
  ASSERT_EQ(RunOut({"--no-processing", "--mask", "-n", "raw?.png", In("s1.bmp")}).exitCode, 0);
  // No mask file appears although --mask was given: without processing there is only the sheet.
  EXPECT_EQ(out_.Listing(), "raw0.png");
  Description d = Describe("raw0.png");
  EXPECT_EQ(d.mode, "RGB");
  EXPECT_EQ(d.colours.count("000001"), 0u);  // the sheet's own black, not the line colour
  EXPECT_GT(d.colours["000000"], 0);
}

TEST_F(FenrikBatchTest, NamesFollowTheListOrderOnManyThreads) {
  std::vector<std::string> args = {"-j", "4", "-s", "7"};
  // Each sheet has its own width, 100 to 105, which tells later which input an output came from,
  // whatever order the four threads finish in.
  for (int i = 0; i < 6; ++i) args.push_back(in_ / ("w" + std::to_string(i) + ".bmp"));
  ASSERT_EQ(RunOut(args).exitCode, 0);
  for (int i = 0; i < 6; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%03d.bmp", 7 + i);
    // For i = 3 the file a010.bmp must be 103 wide, as w3.bmp is.
    EXPECT_EQ(Describe(name).size, std::to_string(100 + i) + "x50") << name;
  }
}

TEST_F(FenrikBatchTest, SameNameKeepsTheInputsNameAndASkippedSheetStillUsesItsNumber) {
  ASSERT_EQ(RunOut({"--same-name", In("s1.bmp")}).exitCode, 0);
  EXPECT_EQ(out_.Listing(), "s1.bmp");

  // The missing sheet stands in the middle and uses up number 1, so s1.bmp becomes k02.png and
  // k01.png never exists.
  const ProgramRun r = RunOut({"-n", "k??.png", In("g8.bmp"), In("missing.bmp"), In("s1.bmp")});
  EXPECT_EQ(r.exitCode, 1);
  // Passed over with no question, as a tool that asks no one.
  EXPECT_NE(r.output.find("fenrik-batch: " + In("missing.bmp") + ": 飛ばしました: "),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("続けますか"), std::string::npos) << r.output;
  EXPECT_EQ(out_.Listing(), "k00.png k02.png s1.bmp");
}

TEST_F(FenrikBatchTest, TheProfileGivesTheDefaultsAndOptionsOverrideIt) {
  const std::string profile = in_ / "studio.ini";
  // The section and key names are spelt in unusual case on purpose: they must take effect all the
  // same.
  std::ofstream(profile) << "[output]\nname=scene??.bmp\nOUTTYPE=0\nStartNo=3\n"
                            "[Process]\nMaskName=_k\n";
  // The unnamed stream above closes at the end of its statement, so the profile is complete when
  // its size is taken.
  const auto size = fs::file_size(profile);
  ASSERT_EQ(RunOut({"--profile", profile, In("s1.bmp")}).exitCode, 0);
  EXPECT_EQ(out_.Listing(), "s003.orl s003.orp");  // opened in type 0, as the window does

  // The options replace the stored type, suffix and number (_z for _k, 9 for 3), while the name
  // keeps the short form s and three digits of the first run.
  ASSERT_EQ(RunOut({"--profile", profile, "-t", "5", "--mask", "--mask-suffix", "_z", "-s", "9",
                    In("s1.bmp")})
                .exitCode,
            0);
  EXPECT_EQ(out_.Listing(), "s003.orl s003.orp s009.png s009_z.png");
  EXPECT_EQ(fs::file_size(profile), size);  // never written
}

TEST_F(FenrikBatchTest, AStoredTypeOutsideTheListGivesTheDefaultTypeAsInTheWindow) {
  const std::string profile = in_ / "edited.ini";
  std::ofstream(profile) << "[Output]\nOuttype=9\n";
  const ProgramRun r = RunOut({"--profile", profile, In("s1.bmp")});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Asserted, since Describe needs the file to exist. A .bmp with a palette fits types 1 and 2 of
  // the table above and rules out the rest.
  ASSERT_EQ(out_.Listing(), "a000.bmp");
  EXPECT_EQ(Describe("a000.bmp").mode, "P");
}

// The exit code is 2 when the command line or the named profile cannot be taken, and 1 when the
// run is refused after that.
struct RefusalCase {
  std::vector<std::string> args;
  int exitCode;
  std::string message;
};

// The arguments as typed, SHEET standing for the sheet.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
  // The row without arguments would otherwise print nothing.
  if (c.args.empty()) *os << "no arguments";
}

class FenrikBatchRefusalTest : public FenrikBatchTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FenrikBatchRefusalTest, RefusesWithAMessageAndWritesNothing) {
  const RefusalCase& c = GetParam();
  // A copy, because the parameter is const and the table was built before the fixture's folder had
  // a path.
  std::vector<std::string> args = c.args;
  for (auto& a : args)
    if (a == "SHEET") a = In("s1.bmp");
  // RunOut still adds -q and -o, so the row with no arguments tests a command line that lacks only
  // its input files.
  const ProgramRun r = RunOut(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  EXPECT_EQ(out_.Listing(), "");
}

// The rows with 300 letters exceed the 259 bytes a name may have. The one with y also requires the
// whole name in the message, uncut and with the .bmp as typed although type 5 writes .png.
INSTANTIATE_TEST_SUITE_P(
    Rows, FenrikBatchRefusalTest,
    ::testing::Values(
        RefusalCase{{"--frobnicate", "SHEET"}, 2, "fenrik-batch: 不明なｵﾌﾟｼｮﾝです: --frobnicate"},
        RefusalCase{{"-t", "7", "SHEET"}, 2, "数値が不正です '7'"},
        RefusalCase{{"-s", "x", "SHEET"}, 2, "数値が不正です 'x'"},
        RefusalCase{{"--thresholds", "1,2", "SHEET"}, 2, "--thresholds"},
        RefusalCase{{"--colors", "12345g,000000,ffffff", "SHEET"}, 2, "--colors"},
        RefusalCase{{}, 2, "入力ﾌｧｲﾙが指定されていません"},
        RefusalCase{{"--profile", "/no/such.ini", "SHEET"}, 2, "/no/such.ini: ﾌﾟﾛﾌｧｲﾙがありません"},
        RefusalCase{{"-n", "plain.bmp", "SHEET"},
                    1,
                    "fenrik-batch: ファイル名テンプレート中には'？'が必要です"},
        RefusalCase{{"-n", std::string(300, 'x') + "?.bmp", "SHEET"},
                    1,
                    "ファイル名が259バイトを超えるため処理出来ません"},
        RefusalCase{{"-t", "5", "-n", "?" + std::string(300, 'y') + ".bmp", "SHEET"},
                    1,
                    "ﾌｧｲﾙ=?" + std::string(300, 'y') + ".bmp\n"},
        RefusalCase{
            {"--base", "/no/base.bmp", "SHEET"}, 1, "fenrik-batch: 合成はキャンセルされました"}),
    testing::NumberedName());

TEST_F(FenrikBatchTest, AnUnusableFolderStopsTheRun) {
  // Run and not RunOut, which would put a second -o before this one.
  const ProgramRun r = Run({"-o", out_ / "missing", In("s1.bmp")});
  EXPECT_EQ(r.exitCode, 1);
  // The folder named, with the cause.
  EXPECT_NE(r.output.find("fenrik-batch: " + out_ / "missing" +
                          "に書き込めません: No such file or directory\n"),
            std::string::npos)
      << r.output;
}

TEST_F(FenrikBatchTest, HelpSaysItOverwritesAndConvertsNoGammaOrProfile) {
  const ProgramRun r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* said : {"overwritten", "PNG", "TIFF", "JPEG", "no gamma", "colour-profile"})
    EXPECT_NE(r.output.find(said), std::string::npos) << said;
}

TEST_F(FenrikBatchTest, VersionIsTheBuildsOneWithTheLicence) {
  const ProgramRun r = Run({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // The neighbouring literals join at compile time, so both macros must be string literals. The
  // output is compared whole: an extra line would fail.
  EXPECT_EQ(r.output, "fenrik-batch " FENRIK_BUILD_VERSION "\n" FENRIK_LICENCE_LINE "\n");
  // The product's version first, the commit after it.
  EXPECT_EQ(std::string_view(FENRIK_BUILD_VERSION).substr(0, 4), "3.00");
}

}  // namespace
}  // namespace fenrik
