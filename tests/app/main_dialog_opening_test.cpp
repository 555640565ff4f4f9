// Opening and closing the main window: the profile read into the controls and written back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "app/main_dialog.h"
#include "app/main_dialog_widgets.h"
#include "batch/profile.h"
#include "tests/app/app_test_helpers.h"

namespace fenrik {
namespace {

using Event = RecordingNotifier::Event;

// Opens real dialogs over a profile prepared beforehand, reads the controls, then closes the
// window and looks at what reached the disk. The dialog looks for the scanner, reads the profile
// and sounds its cues while it is being constructed, so a test sets script_ and calls WriteProfile
// first. Closing goes through reject() or the close box, and StoredProfile() then reads the
// written file. The notifier records cues and message boxes in the order they come, which lets a
// test check both their presence and their absence.
class MainDialogOpeningTest : public AppTest {
 protected:
  // Loads a new Profile from disk on each call, so the expectations see the written file and not
  // values still held by a dialog. A failed load is recorded as a test failure but does not stop
  // the caller. Callers pass defaults such as -1 so that a missing key cannot pass for a stored
  // value.
  Profile StoredProfile() const {
    Profile p;
    EXPECT_TRUE(p.Load(ProfilePath()).ok());
    return p;
  }
};

// The swatches follow [DrawColor]: 1020 shows the Main keys, 1021 the Sub keys and 1022 the BG
// keys.
ColorRef SwatchColor(const MainDialog& d, int number) { return d.Swatch(number)->Color(); }

TEST_F(MainDialogOpeningTest, FirstStartWithoutScannerOpensInFileInputWithDefaults) {
  MainDialog dialog(TestServices());
  EXPECT_EQ(dialog.Edit(1001)->text(), QStringLiteral("a???.bmp"));
  EXPECT_EQ(dialog.Edit(1012)->text(), QStringLiteral("_m"));
  EXPECT_EQ(dialog.Edit(1000)->text().toStdString(), (TempPath() / "home").string());
  EXPECT_EQ(dialog.OutputTypeList()->currentIndex(), 2);
  EXPECT_EQ(dialog.OutputTypeList()->currentText(), QString::fromUtf8("BMP 256色"));
  EXPECT_EQ(dialog.UpDown(1011)->value(), 0);
  for (int number : {1005, 1007, 1009}) EXPECT_EQ(dialog.UpDown(number)->value(), 200);
  EXPECT_TRUE(dialog.CheckBox(1026)->isChecked());
  for (int number : {1024, 1023, 1025, 1029, 1032, 1033})
    EXPECT_FALSE(dialog.CheckBox(number)->isChecked()) << number;
  // The default main line is (0, 0, 1), one step away from pure black. Type 0 fixes it at (0, 0,
  // 0), so the tests can tell a default from a fixed colour by the blue part alone.
  EXPECT_EQ(SwatchColor(dialog, 1020), MakeColorRef(0, 0, 1));
  EXPECT_EQ(SwatchColor(dialog, 1021), MakeColorRef(255, 0, 0));
  EXPECT_EQ(SwatchColor(dialog, 1022), MakeColorRef(255, 255, 255));

  // No scanner: the mishap cue, the message with what to check, file input forced and the
  // scanner radio disabled; the user's choice of the scanner is kept for the next start, and
  // 入力機器選択 stays to look again.
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{{Event::kCue, "aya.wav"},
                                                    {Event::kBox, kNoScannerBox, Buttons::kOk},
                                                    {Event::kCue, "konnitiwa.wav"}}));
  // 0 stands for the scanner here, although the file radio is the one ticked: forcing file input
  // changes the controls and not the record.
  EXPECT_EQ(dialog.settings().inputFromFiles, 0);
  EXPECT_TRUE(dialog.Button(1028)->isChecked());
  EXPECT_FALSE(dialog.Button(1027)->isChecked());
  EXPECT_FALSE(dialog.Button(1027)->isEnabled());
  // Button 3 depends on both radio and scanner: enabled here because none was found, enabled under
  // scanner input, but disabled when files are chosen while a scanner is present.
  EXPECT_TRUE(dialog.Button(3)->isEnabled());
  for (int number : {6, 8, 7, 1029}) EXPECT_TRUE(dialog.Control(number)->isEnabled()) << number;
  EXPECT_EQ(dialog.focusWidget(), dialog.Button(1));
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));  // nothing written before closing
}

TEST_F(MainDialogOpeningTest, WithAScannerTheDefaultIsScannerInputAndOnlyTheGreeting) {
  // Has to be set before the dialog exists, because the search for a scanner is over when the
  // constructor returns.
  script_.scannerAvailable = true;
  MainDialog dialog(TestServices());
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{{Event::kCue, "konnitiwa.wav"}}));
  EXPECT_TRUE(dialog.Button(1027)->isChecked());
  EXPECT_TRUE(dialog.Button(1027)->isEnabled());
  EXPECT_TRUE(dialog.Button(3)->isEnabled());
  // The same four controls that file input enables are disabled under scanner input; the file list
  // itself stays usable in both.
  for (int number : {6, 8, 7, 1029}) EXPECT_FALSE(dialog.Control(number)->isEnabled()) << number;
  EXPECT_TRUE(dialog.FileList()->isEnabled());
}

TEST_F(MainDialogOpeningTest, StoredTypeZeroFixesTheOrviaControls) {
  script_.scannerAvailable = true;
  // The three stored ticks are the opposite of what type 0 fixes, and the suffix and main colour
  // differ from its values too, so a control filled straight from the profile would fail below.
  WriteProfile(
      "[Output]\nName=scene??.bmp\nOuttype=0\n[Process]\nChange3=1\nMask=0\nMaskRevers=1\n"
      "MaskName=_k\n[DrawColor]\nMainRed=10\nMainGreen=20\nMainBlue=30\n");
  MainDialog dialog(TestServices());
  EXPECT_EQ(dialog.Edit(1001)->text(), QStringLiteral("s???.orp"));
  EXPECT_EQ(dialog.Edit(1012)->text(), QString());
  EXPECT_TRUE(dialog.Edit(1012)->isEnabled());
  const std::pair<int, bool> fixed[] = {{1024, false}, {1032, true}, {1033, false}};
  for (auto [number, ticked] : fixed) {
    EXPECT_EQ(dialog.CheckBox(number)->isChecked(), ticked) << number;
    EXPECT_FALSE(dialog.CheckBox(number)->isEnabled()) << number;
  }
  EXPECT_EQ(SwatchColor(dialog, 1020), MakeColorRef(0, 0, 0));
  EXPECT_EQ(SwatchColor(dialog, 1021), MakeColorRef(255, 0, 0));
  EXPECT_EQ(SwatchColor(dialog, 1022), MakeColorRef(255, 255, 255));

  // Leaving type 0 gives back the stored colours, "_m" and a BMP, then a PNG, extension.
  QComboBox* format = dialog.OutputTypeList();
  // QComboBox sends activated only for a choice made by the user, so setting the index in code is
  // followed by the signal sent by hand. The same pair of lines is needed wherever a test changes
  // the type.
  format->setCurrentIndex(1);
  emit format->activated(1);
  EXPECT_EQ(dialog.Edit(1001)->text(), QStringLiteral("s???.bmp"));
  // The suffix returns as the default "_m" and not as the stored "_k", whereas the colours do
  // return as stored.
  EXPECT_EQ(dialog.Edit(1012)->text(), QStringLiteral("_m"));
  for (int number : {1024, 1032, 1033}) EXPECT_TRUE(dialog.CheckBox(number)->isEnabled());
  EXPECT_TRUE(dialog.CheckBox(1032)->isChecked());  // ticks stay as they were
  EXPECT_EQ(SwatchColor(dialog, 1020), MakeColorRef(10, 20, 30));
  format->setCurrentIndex(5);
  emit format->activated(5);
  EXPECT_EQ(dialog.Edit(1001)->text(), QStringLiteral("s???.png"));
  EXPECT_EQ(dialog.settings().outputType, 5);
}

TEST_F(MainDialogOpeningTest, TwainOneOpensInFileInputEvenWithAScanner) {
  script_.scannerAvailable = true;
  // Twain=1 means file input and 0 means the scanner, which is why the last check expects 0 after
  // the scanner radio is clicked.
  WriteProfile("[Input]\nTwain=1\n");
  {
    MainDialog dialog(TestServices());
    EXPECT_TRUE(dialog.Button(1028)->isChecked());
    EXPECT_TRUE(dialog.Button(1027)->isEnabled());
    EXPECT_FALSE(dialog.Button(3)->isEnabled());
    // A radio change made in the window is what closing stores.
    dialog.Button(1027)->click();
    EXPECT_TRUE(dialog.Button(3)->isEnabled());
    EXPECT_EQ(dialog.settings().inputFromFiles, 1);  // the radios leave the record alone
    dialog.reject();
  }
  EXPECT_EQ(StoredProfile().GetInt("Input", "Twain", -1), 0);
}

TEST_F(MainDialogOpeningTest, StoredValuesOutOfRangeAreCutAsTheControlsCutThem) {
  script_.scannerAvailable = true;
  // Two different cuts are at work. Numbers keep their low 16 bits and are then held to the
  // control's range: 65537 gives 1, 65736 gives 200, 300 gives 255. Colour parts keep only their
  // low 8 bits: 300 gives 44, 257 gives 1.
  WriteProfile(
      "[Output]\nStartNo=65537\n[Process]\nRed=300\nGreen=-1\nBlue=65736\n[DrawColor]\n"
      "MainRed=300\nSubGreen=257\nBGBlue=-1\n");
  {
    MainDialog dialog(TestServices());
    EXPECT_EQ(dialog.UpDown(1011)->value(), 1);    // low 16 bits
    EXPECT_EQ(dialog.UpDown(1005)->value(), 255);  // held to the range
    // -1 ends at the low end of the range; taken as 65535 it would have ended at 255.
    EXPECT_EQ(dialog.UpDown(1007)->value(), 0);
    EXPECT_EQ(dialog.UpDown(1009)->value(), 200);  // 65736 & 0xFFFF
    EXPECT_EQ(SwatchColor(dialog, 1020), MakeColorRef(44, 0, 1));
    EXPECT_EQ(SwatchColor(dialog, 1021), MakeColorRef(255, 1, 0));
    // -1 cut to 8 bits is 255.
    EXPECT_EQ(SwatchColor(dialog, 1022), MakeColorRef(255, 255, 255));
    dialog.reject();
  }
  const Profile p = StoredProfile();
  // Closing writes back the cut values, so the out-of-range numbers are gone from the profile
  // after one opening and closing.
  EXPECT_EQ(p.GetInt("DrawColor", "MainRed", -1), 44);
  EXPECT_EQ(p.GetInt("DrawColor", "SubGreen", -1), 1);
  EXPECT_EQ(p.GetInt("Process", "Red", -1), 255);
  EXPECT_EQ(p.GetInt("Output", "StartNo", -1), 1);
}

TEST_F(MainDialogOpeningTest, AStoredTypeTheListDoesNotHoldCountsAsMissing) {
  script_.scannerAvailable = true;
  WriteProfile("[Output]\nOuttype=9\n");
  MainDialog dialog(TestServices());
  // Both the list and the record fall back to type 2, the same as when the key is absent; an index
  // of -1 in either would leave no type chosen.
  EXPECT_EQ(dialog.OutputTypeList()->currentIndex(), 2);
  EXPECT_EQ(dialog.settings().outputType, 2);
}

TEST_F(MainDialogOpeningTest, TheStoredWorkingFolderIsEnteredAndAMissingOneIgnored) {
  script_.scannerAvailable = true;
  const std::filesystem::path other = TempPath() / "cues";
  std::filesystem::create_directories(other);
  WriteProfile("[Input]\nFolder=" + other.string() + "\n");
  { MainDialog dialog(TestServices()); }
  // Opening the dialog changes the current folder of the whole process, and it stays changed after
  // the dialog is gone.
  EXPECT_EQ(std::filesystem::current_path(), other);

  const std::filesystem::path before = std::filesystem::current_path();
  WriteProfile("[Input]\nFolder=" + (TempPath() / "gone").string() + "\n");
  { MainDialog dialog(TestServices()); }
  EXPECT_EQ(std::filesystem::current_path(), before);
  // Covers both openings: a missing folder is passed over without a message.
  EXPECT_EQ(notifier_.Boxes(), std::vector<std::string>{});
}

TEST_F(MainDialogOpeningTest, ClosingWritesEveryControlInTheProfilesOrder) {
  script_.scannerAvailable = true;
  {
    MainDialog dialog(TestServices());
    // Every value set here differs from its default, so a closing that wrote the defaults would be
    // noticed. 1026 starts ticked, hence it is the one cleared.
    dialog.Edit(1000)->setText(QStringLiteral("/tmp/out"));
    dialog.Edit(1001)->setText(QStringLiteral("cut??.png"));
    dialog.UpDown(1011)->setValue(12345);
    dialog.CheckBox(1023)->setChecked(true);
    dialog.CheckBox(1025)->setChecked(true);
    dialog.CheckBox(1026)->setChecked(false);
    dialog.UpDown(1007)->setValue(99);
    dialog.Edit(1012)->setText(QStringLiteral("_mask"));
    dialog.reject();
    EXPECT_TRUE(dialog.isHidden());
    dialog.reject();  // a second close writes nothing more
  }
  const std::string text = ReadProfile();
  const auto at = [&](const char* s) { return text.find(s); };
  // find() gives npos, the largest value, for a missing section, so a missing left-hand one fails
  // here. The last section is covered by the MainBlue check below.
  EXPECT_LT(at("[Output]"), at("[Input]"));
  EXPECT_LT(at("[Input]"), at("[Process]"));
  EXPECT_LT(at("[Process]"), at("[DrawColor]"));
  const Profile p = StoredProfile();
  EXPECT_EQ(p.GetString("Output", "Folder", ""), "/tmp/out");
  EXPECT_EQ(p.GetString("Output", "Name", ""), "cut??.png");
  EXPECT_EQ(p.GetInt("Output", "StartNo", -1), 12345);
  EXPECT_EQ(p.GetInt("Output", "Outtype", -1), 2);
  EXPECT_EQ(p.GetInt("Process", "Roll", -1), 1);
  EXPECT_EQ(p.GetInt("Process", "MainLine", -1), 1);
  EXPECT_EQ(p.GetInt("Process", "SubLine", -1), 0);
  EXPECT_EQ(p.GetInt("Process", "Green", -1), 99);
  EXPECT_EQ(p.GetString("Process", "MaskName", ""), "_mask");
  EXPECT_EQ(p.GetInt("DrawColor", "MainBlue", -1), 1);
  // The folder written is the process's current one, not the output folder typed above.
  EXPECT_EQ(p.GetString("Input", "Folder", ""), std::filesystem::current_path().string());
}

// Escape and the close box leave the focus where it is, so a number still being typed has not
// reached its up-down yet; closing reads it as the up-down would, a text out of range giving the
// last valid position.
TEST_F(MainDialogOpeningTest, ClosingTakesTheNumbersStillBeingTyped) {
  script_.scannerAvailable = true;
  struct Case {
    // The number of the edit field, which UpDown() accepts as well as the up-down's own: 1010 and
    // 1011 both lead to StartNo.
    int edit;
    const char* typed;
    const char* key;
    // 300 typed gives 200, the position before typing, whereas 300 read from a profile is held to
    // 255. "x" is no number and gives 200 as well.
    int stored;
  } cases[] = {
      {1010, "345", "StartNo", 345},
      {1004, "17", "Red", 17},
      {1006, "300", "Green", 200},
      {1008, "x", "Blue", 200},
  };
  // The profile carries over from one pass to the next. Green and Blue still start at 200 in their
  // own cases because no earlier case types into them.
  for (const Case& c : cases) {
    for (bool closeBox : {false, true}) {
      SCOPED_TRACE(std::string(c.key) + (closeBox ? " close box" : " Escape"));
      {
        MainDialog dialog(TestServices());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QSpinBox* spin = dialog.UpDown(c.edit);
        spin->setFocus();
        // Selecting the old text makes the typed keys replace it; otherwise they would be added to
        // the number shown.
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromUtf8(c.typed));
        if (closeBox)
          dialog.close();
        else
          QTest::keyClick(spin, Qt::Key_Escape);
        ASSERT_FALSE(dialog.isVisible());
      }
      EXPECT_EQ(StoredProfile().GetInt(c.edit == 1010 ? "Output" : "Process", c.key, -1), c.stored);
    }
  }
}

TEST_F(MainDialogOpeningTest, ClosingInTypeZeroStoresTheFixedColoursAndTheEmptySuffix) {
  script_.scannerAvailable = true;
  {
    MainDialog dialog(TestServices());
    dialog.OutputTypeList()->setCurrentIndex(0);
    emit dialog.OutputTypeList()->activated(0);
    dialog.reject();
  }
  const Profile p = StoredProfile();
  EXPECT_EQ(p.GetInt("Output", "Outtype", -1), 0);
  // The default "x" tells an empty suffix that was stored from a key that was not written.
  EXPECT_EQ(p.GetString("Process", "MaskName", "x"), "");
  EXPECT_EQ(p.GetInt("Process", "Mask", -1), 1);
  const std::pair<const char*, int> colours[] = {
      {"MainRed", 0}, {"MainGreen", 0}, {"MainBlue", 0},  {"SubRed", 255}, {"SubGreen", 0},
      {"SubBlue", 0}, {"BGRed", 255},   {"BGGreen", 255}, {"BGBlue", 255}};
  for (auto [key, value] : colours) EXPECT_EQ(p.GetInt("DrawColor", key, -1), value) << key;

  // Opened again in type 0, a BMP type gives the colours stored last: the fixed ones.
  MainDialog again(TestServices());
  again.OutputTypeList()->setCurrentIndex(3);
  emit again.OutputTypeList()->activated(3);
  // Pure black shows that the colours came from the profile, since the default would be (0, 0, 1).
  EXPECT_EQ(again.workingColors().mainLine, MakeColorRef(0, 0, 0));
}

TEST_F(MainDialogOpeningTest, AProfileThatCannotBeWrittenIsToldAndTheOldOneKept) {
  script_.scannerAvailable = true;
  WriteProfile("[Output]\nName=keep??.bmp\n");
  DialogServices services = TestServices();
  // A folder where the file should be: it can be neither read nor replaced.
  services.profilePath = (TempPath() / "config" / "blocked.ini").string();
  std::filesystem::create_directories(services.profilePath);
  // Something inside the folder keeps it from being removed or replaced as an empty one could be.
  std::filesystem::create_directories(std::filesystem::path(services.profilePath) / "x");
  {
    MainDialog dialog(services);
    EXPECT_EQ(dialog.Edit(1001)->text(), QStringLiteral("a???.bmp"));
    // Drops what opening reported, so the cue and box counted below come from closing alone.
    notifier_.Clear();
    dialog.reject();
  }
  ASSERT_EQ(notifier_.Cues(), std::vector<std::string>{"dame.wav"});
  ASSERT_EQ(notifier_.Boxes().size(), 1u);
  EXPECT_NE(notifier_.Boxes()[0].find("blocked.ini"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(services.profilePath));
}

}  // namespace
}  // namespace fenrik
