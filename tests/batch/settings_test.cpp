/*
 * Checks how settings are read from a profile, written back, reset, and changed by the choice of
 * an output type. Colours live in two places, the Settings record and the WorkingColors beside it,
 * and many of the tests follow which of the two wins. SaveSettings copies the working colours into
 * the record, while ChooseOutputType swaps them for fixed ones in type 0 and brings the record's
 * back for the other types. The rest covers the rewriting of the name template for a new type and
 * the limiting of stored numbers to a control's range.
 */
#include "batch/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/param_name.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include "batch/profile.h"
#include "batch/up_down_position.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

// Takes the colours out of the record in the order of WorkingColors. Passing the result to a save
// means "no colour was changed since loading".
WorkingColors RecordColors(const Settings& s) {
  return {s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
}

TEST(LoadSettingsTest, AnEmptyProfileGivesTheFirstStartValues) {
  // Must be set before the load, because the default output folder is taken from HOME at that
  // moment.
  testing::ScopedEnv home("HOME", "/srv/me");
  Settings s = LoadSettings(Profile());
  EXPECT_EQ(s.outputFolder, "/srv/me");
  EXPECT_EQ(s.nameTemplate, "a???.bmp");
  EXPECT_EQ(s.maskSuffix, "_m");
  EXPECT_EQ(s.startNo, 0);
  EXPECT_EQ(s.outputType, 2);
  EXPECT_EQ(s.inputFromFiles, 0);
  EXPECT_EQ(s.sameNameAsInput, 0);
  // Each flag is 0 or 1, so a sum of zero means that all five are off.
  EXPECT_EQ(s.noProcessing + s.rotate + s.thinMainLine + s.makeMask + s.maskOnBlack, 0);
  EXPECT_EQ(s.thinBoundaryLine, 1);
  EXPECT_EQ(s.thresholdRed, 200);
  EXPECT_EQ(s.thresholdGreen, 200);
  EXPECT_EQ(s.thresholdBlue, 200);
  EXPECT_EQ(s.mainLineColor, 0x10000u);
  EXPECT_EQ(s.boundaryLineColor, 255u);
  EXPECT_EQ(s.backgroundColor, 0xFFFFFFu);
  EXPECT_EQ(s.filePickerFolder, "");
  // The working folder has a default of its own and does not follow HOME as the output folder
  // does.
  EXPECT_EQ(LoadWorkingFolder(Profile()), "./");
}

TEST(LoadSettingsTest, WithoutHomeTheOutputFolderIsTheUsersHomeStill) {
  // nullopt removes the variable altogether, which is a different case from setting it to an empty
  // string.
  testing::ScopedEnv home("HOME", std::nullopt);
  const Settings s = LoadSettings(Profile());
  EXPECT_EQ(s.outputFolder, HomeFolder());
  EXPECT_FALSE(s.outputFolder.empty());
}

// A flag is on only when the profile holds 1: any other number reads as off, and it is written
// back as 0 or 1.
TEST(LoadSettingsTest, FlagsAreOnOnlyAtOne) {
  // "01x" is the one value that counts as on: its digits read as 1 and the x ends the number. 2
  // and -1 would be true as plain integers but are off here.
  for (const char* value : {"2", "-1", "01x", "0"}) {
    Profile p;
    const std::string v = value;
    p.LoadText("[Output]\nSamename=" + v + "\n[Input]\nTwain=" + v + "\n[Process]\nChange3=" + v +
               "\nRoll=" + v + "\nMainLine=" + v + "\nSubLine=" + v + "\nMask=" + v +
               "\nMaskRevers=" + v + "\n");
    Settings s = LoadSettings(p);
    const bool on = v == "01x";  // decimal text up to the first non-digit, as the profile reads it
    for (bool flag : {s.sameNameAsInput, s.inputFromFiles, s.noProcessing, s.rotate, s.thinMainLine,
                      s.thinBoundaryLine, s.makeMask, s.maskOnBlack})
      EXPECT_EQ(flag, on) << value;
    // The settings go out to text and are parsed again, so the check is on what a file would hold
    // and not on values kept in memory.
    Profile stored;
    StoreSettings(s, RecordColors(s), "/w", stored);
    Profile out;
    out.LoadText(stored.Text());
    // The default 7 is neither 0 nor 1, so a key that was not written fails the check instead of
    // passing as off.
    for (const char* key : {"Change3", "Roll", "MainLine", "SubLine", "Mask", "MaskRevers"})
      EXPECT_EQ(out.GetInt("Process", key, 7), on ? 1 : 0) << value << " " << key;
  }
}

TEST(LoadSettingsTest, ReadsEveryKeyAndCutsColourComponentsToEightBits) {
  Profile p;
  // MainRed and MainGreen lie outside 0 to 255 on purpose; the other values are plain, and each
  // differs from its default where that tells a key that was read from one that was passed over.
  p.LoadText(
      "[Output]\nFolder=/srv/out\nName=\nStartNo=12\nSamename=1\nOuttype=5\n"
      "[Input]\nTwain=1\nFolder=/srv/in\n"
      "[Process]\nChange3=1\nRoll=1\nMainLine=1\nSubLine=0\nMask=1\nMaskRevers=1\nMaskName=-k\n"
      "Red=10\nGreen=20\nBlue=30\n"
      "[DrawColor]\nMainRed=300\nMainGreen=-1\nMainBlue=2\nSubRed=1\nSubGreen=2\nSubBlue=3\n"
      "BGRed=4\nBGGreen=5\nBGBlue=6\n");
  Settings s = LoadSettings(p);
  EXPECT_EQ(s.outputFolder, "/srv/out");
  EXPECT_EQ(s.nameTemplate, "");  // present and empty: not the default
  EXPECT_EQ(s.startNo, 12);
  EXPECT_EQ(s.sameNameAsInput, 1);
  EXPECT_EQ(s.outputType, 5);
  EXPECT_EQ(s.inputFromFiles, 1);
  EXPECT_EQ(s.noProcessing, 1);
  EXPECT_EQ(s.rotate, 1);
  EXPECT_EQ(s.thinMainLine, 1);
  EXPECT_EQ(s.thinBoundaryLine, 0);
  EXPECT_EQ(s.makeMask, 1);
  EXPECT_EQ(s.maskOnBlack, 1);
  EXPECT_EQ(s.maskSuffix, "-k");
  EXPECT_EQ(s.thresholdRed, 10);
  EXPECT_EQ(s.thresholdGreen, 20);
  EXPECT_EQ(s.thresholdBlue, 30);
  // Only the low eight bits are kept: 300 - 256 = 44, and -1 has all its bits set, which gives
  // 255. The values are not clamped, or the first would be 255 and the second 0.
  EXPECT_EQ(s.mainLineColor, MakeColorRef(44, 255, 2));
  EXPECT_EQ(s.boundaryLineColor, MakeColorRef(1, 2, 3));
  EXPECT_EQ(s.backgroundColor, MakeColorRef(4, 5, 6));
  EXPECT_EQ(LoadWorkingFolder(p), "/srv/in");
}

// Gives each test a path in a fresh folder. The file itself is not created, so a test starts with
// no profile unless it writes one.
class SaveSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = (dir_ / "fenrik.ini").string(); }
  std::string Read() const {
    // Binary mode keeps line ends as they are, since whole files are compared byte for byte.
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Has to be declared before dir_, which is initialised from it; members are built in the order
  // of their declaration.
  testing::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
  std::string path_;
};

TEST_F(SaveSettingsTest, ANewProfileHoldsEveryKeyInOrderWithTheWorkingColours) {
  Settings s = DefaultSettings();
  s.outputFolder = "/srv/out";
  // Nine different values, none taken from the record's defaults, so a swapped component or a save
  // of the record's own colours would show in the text.
  WorkingColors w{MakeColorRef(1, 2, 3), MakeColorRef(4, 5, 6), MakeColorRef(7, 8, 9)};
  ASSERT_TRUE(SaveSettings(path_, s, w, "/home/u/in").ok());
  EXPECT_EQ(Read(),
            "[Output]\nFolder=/srv/out\nName=a???.bmp\nStartNo=0\nSamename=0\nOuttype=2\n\n"
            "[Input]\nTwain=0\nFolder=/home/u/in\n\n"
            "[Process]\nChange3=0\nRoll=0\nMainLine=0\nSubLine=1\nMask=0\nMaskRevers=0\n"
            "MaskName=_m\nRed=200\nGreen=200\nBlue=200\n\n"
            "[DrawColor]\nMainRed=1\nMainGreen=2\nMainBlue=3\nSubRed=4\nSubGreen=5\nSubBlue=6\n"
            "BGRed=7\nBGGreen=8\nBGBlue=9\n");
  EXPECT_EQ(RecordColors(s), w);  // Save copies the working colours into the record

  // Reads the file back to show that writing and loading agree with each other and not just with
  // the expected text.
  Profile back;
  ASSERT_TRUE(back.Load(path_).ok());
  Settings t = LoadSettings(back);
  EXPECT_EQ(t.outputFolder, "/srv/out");
  EXPECT_EQ(RecordColors(t), w);
}

TEST_F(SaveSettingsTest, TheLastScanHasASectionOfItsOwnOnceThereHasBeenOne) {
  // Older profiles lack the section: nothing is remembered, and saving adds none.
  std::ofstream(path_) << "[Output]\nStartNo=3\n";
  Profile old;
  ASSERT_TRUE(old.Load(path_).ok());
  Settings s = LoadSettings(old);
  // A missing section reads as the empty ScanMemory, and the save takes that value as the sign to
  // leave the section out.
  EXPECT_EQ(s.lastScan, ScanMemory{});
  ASSERT_TRUE(SaveSettings(path_, s, RecordColors(s), "/x").ok());
  EXPECT_EQ(Read().find("[Scan]"), std::string::npos);

  // From here the memory is no longer empty, so the same save now has a section to add to the
  // profile.
  s.lastScan = {"pixma:04A91234", "Gray", 16, 600, "Automatic Document Feeder"};
  ASSERT_TRUE(SaveSettings(path_, s, RecordColors(s), "/x").ok());
  const std::string text = Read();
  EXPECT_NE(text.find("\n[Scan]\nDevice=pixma:04A91234\nMode=Gray\nDepth=16\nResolution=600\n"
                      "Source=Automatic Document Feeder\n"),
            std::string::npos)
      << text;
  Profile back;
  ASSERT_TRUE(back.Load(path_).ok());
  EXPECT_EQ(LoadSettings(back).lastScan, s.lastScan);
  // The reset button leaves it alone.
  WorkingColors w;
  ResetSettings(s, w);
  EXPECT_EQ(s.lastScan.resolution, 600);
}

TEST_F(SaveSettingsTest, ClosingInTypeZeroStoresTheFixedColoursAndTheEmptySuffix) {
  Settings s = DefaultSettings();
  WorkingColors w{MakeColorRef(9, 9, 9), MakeColorRef(8, 8, 8), MakeColorRef(7, 7, 7)};
  // Choosing type 0 replaces the working colours with the fixed ones, and the save after it copies
  // those into the record. The 9, 8 and 7 set above are therefore lost once the program closes in
  // this type.
  ASSERT_TRUE(ChooseOutputType(0, s, w));
  ASSERT_TRUE(SaveSettings(path_, s, w, "/x").ok());
  Profile p;
  ASSERT_TRUE(p.Load(path_).ok());
  // -1 cannot be a stored component, so it would give away a missing key; "?" does the same for
  // the suffix, which must be present and empty.
  EXPECT_EQ(p.GetInt("DrawColor", "MainRed", -1), 0);
  EXPECT_EQ(p.GetInt("DrawColor", "MainGreen", -1), 0);
  EXPECT_EQ(p.GetInt("DrawColor", "MainBlue", -1), 0);
  EXPECT_EQ(p.GetInt("DrawColor", "SubRed", -1), 255);
  EXPECT_EQ(p.GetInt("DrawColor", "BGBlue", -1), 255);
  EXPECT_EQ(p.GetString("Process", "MaskName", "?"), "");
  EXPECT_EQ(p.GetInt("Output", "Outtype", -1), 0);

  // Opening again in type 0, then choosing a BMP type, brings back the stored (fixed) colours.
  Settings t = LoadSettings(p);
  // The colours just loaded are already the fixed ones, so going to type 0 and back has nothing
  // else to restore.
  WorkingColors tw = RecordColors(t);
  ChooseOutputType(0, t, tw);
  ChooseOutputType(1, t, tw);
  EXPECT_EQ(tw, kOrviaColors);
}

TEST_F(SaveSettingsTest, AnUnwritableFolderFailsAndATooLongWorkingFolderKeepsTheOldEntry) {
  std::ofstream(path_) << "[Input]\nFolder=/old\n";
  Settings s = DefaultSettings();
  // The folder is 260 bytes, one over the limit. The save still succeeds: only this entry is
  // skipped, and the rest of the profile is written.
  ASSERT_TRUE(SaveSettings(path_, s, RecordColors(s), "/" + std::string(259, 'w')).ok());
  Profile p;
  ASSERT_TRUE(p.Load(path_).ok());
  EXPECT_EQ(LoadWorkingFolder(p), "/old");

  // A plain file used as a folder makes the save fail for any user, whereas a folder without write
  // permission would not stop root.
  std::ofstream((dir_ / "file").string()) << "x";
  const Result saved =
      SaveSettings((dir_ / "file" / "fenrik.ini").string(), s, RecordColors(s), "/");
  EXPECT_EQ(saved.status, Status::kIoError);
  EXPECT_FALSE(saved.reason.empty());
}

TEST(ResetSettingsTest, SetsTheResetValuesAndLeavesFolderInputModeAndPickerFolder) {
  // Every field set below differs from its reset value, so one that is left alone can be told from
  // one that is put back.
  Settings s;
  s.outputFolder = "/keep";
  s.inputFromFiles = 1;
  s.filePickerFolder = "/pick";
  s.nameTemplate = "z?.png";
  s.outputType = 6;
  s.thresholdRed = 3;
  s.maskSuffix = "";
  WorkingColors w{1, 2, 3};
  ResetSettings(s, w);
  EXPECT_EQ(s.outputFolder, "/keep");
  EXPECT_EQ(s.inputFromFiles, 1);
  EXPECT_EQ(s.filePickerFolder, "/pick");
  EXPECT_EQ(s.nameTemplate, "a???.bmp");
  EXPECT_EQ(s.outputType, 2);
  EXPECT_EQ(s.thresholdRed, 200);
  EXPECT_EQ(s.maskSuffix, "_m");
  EXPECT_EQ(s.thinBoundaryLine, 1);
  // The working colours are reset along with the record; otherwise the next save would write the
  // old ones again.
  EXPECT_EQ(w, (WorkingColors{0x10000, 255, 0xFFFFFF}));
}

// Follows one picked colour through several types. A pick lives only in the working colours until
// type 0 or a save moves it into the record, so changing between two BMP or PNG types drops it,
// while a detour through type 0 keeps it.
TEST(OutputTypeTest, ColourLifeAcrossTypeChoicesAndPicks) {
  Settings s = DefaultSettings();
  WorkingColors w = RecordColors(s);
  const WorkingColors picked{MakeColorRef(1, 1, 1), 255, 0xFFFFFF};
  w.mainLine = picked.mainLine;  // a colour picked in a BMP type
  ChooseOutputType(3, s, w);     // another BMP/PNG type puts the record's colour back
  EXPECT_EQ(w.mainLine, 0x10000u);

  w.mainLine = picked.mainLine;
  ChooseOutputType(0, s, w);  // type 0 keeps the pick in the record
  EXPECT_EQ(w, kOrviaColors);
  EXPECT_EQ(s.mainLineColor, picked.mainLine);
  EXPECT_EQ(s.noProcessing, 0);
  // Type 0 also sets the ticks: the mask is switched on although the defaults have it off.
  EXPECT_EQ(s.makeMask, 1);
  EXPECT_EQ(s.maskOnBlack, 0);
  EXPECT_EQ(s.maskSuffix, "");
  ChooseOutputType(5, s, w);
  EXPECT_EQ(w, picked);
  EXPECT_EQ(s.maskSuffix, "_m");
  EXPECT_EQ(s.makeMask, 1);  // the ticks stay as type 0 left them

  // 7 is no output type; the call reports that and leaves the type chosen before in place.
  EXPECT_FALSE(ChooseOutputType(7, s, w));
  EXPECT_EQ(s.outputType, 5);
}

struct RewriteCase {
  const char* before;
  int type;
  const char* after;
};

// GoogleTest finds this through the parameter's namespace and prints the row readably; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.before << " type " << c.type; }

class TemplateRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(TemplateRewriteTest, ChoosingATypeRewritesTheTemplate) {
  Settings s = DefaultSettings();
  WorkingColors w = RecordColors(s);
  s.nameTemplate = GetParam().before;
  ChooseOutputType(GetParam().type, s, w);
  EXPECT_EQ(s.nameTemplate, GetParam().after) << GetParam().before << " type " << GetParam().type;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TemplateRewriteTest,
    ::testing::Values(
        RewriteCase{"a???.orp", 1, "a???.bmp"}, RewriteCase{"a???.bmp", 4, "a???.png"},
        RewriteCase{"x??.BMP", 2, "x??.BMP"}, RewriteCase{"x???", 5, "x???.png"},
        RewriteCase{"a???.bmp.old", 6, "a???.png"}, RewriteCase{"a???.ORP.png", 3, "a???.bmp"},
        RewriteCase{"a.png??.bmp", 3, "a.png??.bmp"}, RewriteCase{"s???.orp", 1, "s???.bmp"},
        RewriteCase{"cut??.bmp", 0, "c???.orp"}, RewriteCase{"12??.bmp", 0, "A???.orp"},
        RewriteCase{"", 0, "A???.orp"}, RewriteCase{"scene??.bmp", 0, "s???.orp"},
        RewriteCase{"é?.bmp", 0, "A???.orp"}),
    testing::NumberedName());

TEST(TemplateRewriteTest, ALongTemplateKeepsItsNewExtensionWithin259Bytes) {
  // With the '?' this makes 257 bytes, and ".png" leaves room for 255. A cut there would halve the
  // two-byte é, so the cut falls back to 254.
  const std::string head = std::string(254, 'a') + "é";  // 256 bytes, then no extension
  const std::string out = RewriteTemplateExtension(head + "?", 4);
  EXPECT_EQ(out, std::string(254, 'a') + ".png");  // the split character goes, not a byte of it
  EXPECT_LE(RewriteTemplateExtension(std::string(255, 'b') + "?", 1).size(), 259u);
  // 255 letters and ".bmp" come to exactly 259, so the digit place is what gives way, not the
  // extension.
  EXPECT_EQ(RewriteTemplateExtension(std::string(255, 'b') + "?", 1).substr(255), ".bmp");
}

// A number as stored in the profile, the range of the control that is to show it, and the position
// it ends up at.
struct PositionCase {
  int stored, low, high, expected;
};

void PrintTo(const PositionCase& c, std::ostream* os) {
  *os << c.stored << " in " << c.low << " to " << c.high;
}

class UpDownPositionTest : public ::testing::TestWithParam<PositionCase> {};

// The order matters: the number is first cut to 16 bits and read as signed, and only then held to
// the range. Clamping first would give a different position for numbers beyond 16 bits.
TEST_P(UpDownPositionTest, TakesTheLow16BitsHeldToTheRange) {
  const auto& c = GetParam();
  EXPECT_EQ(UpDownPosition(c.stored, c.low, c.high), c.expected) << c.stored;
}

// 65543 loses its upper bits and becomes 7, where a plain clamp would give 32000. 40000 is -25536
// as a signed 16-bit number and so lands on the lower end, 0. 300 survives the cut and is then
// held to 255.
INSTANTIATE_TEST_SUITE_P(
    Values, UpDownPositionTest,
    ::testing::Values(PositionCase{200, 0, 255, 200}, PositionCase{300, 0, 255, 255},
                      PositionCase{-1, 0, 255, 0}, PositionCase{65536 + 7, 0, 32000, 7},
                      PositionCase{40000, 0, 32000, 0}, PositionCase{32000, 0, 32000, 32000}),
    testing::NumberedName());

}  // namespace
}  // namespace fenrik
