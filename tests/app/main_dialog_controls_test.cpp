// The main window's controls at work: output types, colours, thresholds, the list, reset, locks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/main_app.h"
#include "app/main_dialog.h"
#include "app/main_dialog_widgets.h"
#include "tests/app/app_test_helpers.h"

namespace fenrik {
namespace {

// Drives the main dialog by clicking and filling its numbered controls, then compares the widgets,
// the settings record, the working colours and the files on disk with what each step should leave.
// What a picker or the scanner would answer comes from script_: colours, folders and file lists
// are handed out in order, one per picker opened, and std::nullopt stands for a cancelled picker.
// Cues and message boxes are collected in notifier_, which a test clears once the dialog is built
// when it wants only the later ones. The scanner's presence has to be settled before the dialog is
// constructed, because it decides the input mode the dialog opens in.
class MainDialogControlsTest : public AppTest {
 protected:
  // A scanner is present by default, so a test that wants file input from the start turns it off
  // before building its dialog. The base SetUp runs first, so the base's own preparation cannot
  // undo this setting.
  void SetUp() override {
    AppTest::SetUp();
    script_.scannerAvailable = true;
  }
  // Stands in for a user's choice in the list. setCurrentIndex alone never emits activated, which
  // Qt keeps for user interaction, so the signal is sent by hand after the index is in place.
  static void Choose(MainDialog& d, int index) {
    d.OutputTypeList()->setCurrentIndex(index);
    emit d.OutputTypeList()->activated(index);
  }
  static std::vector<std::string> Rows(const MainDialog& d) { return d.FilePaths(); }
};

TEST_F(MainDialogControlsTest, OutputTypeRewritesTheTemplate) {
  struct Case {
    const char* before;
    int type;
    const char* after;
  } cases[] = {
      {"a???.orp", 1, "a???.bmp"},  {"a???.bmp", 4, "a???.png"},     {"x??.BMP", 2, "x??.BMP"},
      {"x???", 6, "x???.png"},      {"a???.bmp.old", 5, "a???.png"}, {"a??.ORP.bmp", 4, "a??.png"},
      {"cut??.bmp", 0, "c???.orp"}, {"12??.bmp", 0, "A???.orp"},     {"", 0, "A???.orp"},
  };
  MainDialog dialog(TestServices());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    dialog.Edit(1001)->setText(QString::fromUtf8(c.before));
    Choose(dialog, c.type);
    EXPECT_EQ(dialog.Edit(1001)->text().toStdString(), c.after);
    EXPECT_EQ(dialog.settings().outputType, c.type);
  }
}

// A picked colour reaches the swatch and the working colours but not the settings record. That is
// what lets the next choice of type restore (0, 0, 1) from the record, along with the suffix "_m".
TEST_F(MainDialogControlsTest, AnotherBmpTypeKeepsTheTemplateButPutsBackSuffixAndColours) {
  script_.colors = {MakeColorRef(1, 2, 3)};
  MainDialog dialog(TestServices());
  dialog.Edit(1012)->setText(QStringLiteral("_x"));
  dialog.Button(1017)->click();
  EXPECT_EQ(dialog.Swatch(1020)->Color(), MakeColorRef(1, 2, 3));
  EXPECT_EQ(dialog.workingColors().mainLine, MakeColorRef(1, 2, 3));
  EXPECT_EQ(dialog.settings().mainLineColor, MakeColorRef(0, 0, 1));  // the record keeps its own
  Choose(dialog, 3);
  EXPECT_EQ(dialog.Edit(1001)->text(), QStringLiteral("a???.bmp"));
  EXPECT_EQ(dialog.Edit(1012)->text(), QStringLiteral("_m"));
  EXPECT_EQ(dialog.Swatch(1020)->Color(), MakeColorRef(0, 0, 1));
}

TEST_F(MainDialogControlsTest, ColourPickersSetTheWorkingColoursAndCancelChangesNothing) {
  // Three clicks use these up in order: 1018 takes the first, the first click on 1019 is the
  // cancelled one, and the second click on 1019 takes the last.
  script_.colors = {MakeColorRef(9, 8, 7), std::nullopt, MakeColorRef(4, 5, 6)};
  MainDialog dialog(TestServices());
  Choose(dialog, 0);  // pickers work in type 0 too
  dialog.Button(1018)->click();
  dialog.Button(1019)->click();  // cancelled
  dialog.Button(1019)->click();
  const WorkingColors w = dialog.workingColors();
  // Type 0 works with pure black as its main line, not the record's (0, 0, 1), and no click
  // touched this colour.
  EXPECT_EQ(w.mainLine, MakeColorRef(0, 0, 0));
  EXPECT_EQ(w.boundaryLine, MakeColorRef(9, 8, 7));
  EXPECT_EQ(w.background, MakeColorRef(4, 5, 6));
  EXPECT_EQ(dialog.Swatch(1021)->Color(), MakeColorRef(9, 8, 7));
  EXPECT_EQ(dialog.Swatch(1022)->Color(), MakeColorRef(4, 5, 6));
  // Back to a PNG type: the record's colours, kept when type 0 was chosen.
  Choose(dialog, 4);
  EXPECT_EQ(dialog.workingColors().boundaryLine, MakeColorRef(255, 0, 0));
  EXPECT_EQ(dialog.workingColors().mainLine, MakeColorRef(0, 0, 1));
}

TEST_F(MainDialogControlsTest, SwatchPaintsItsColourInsideABlackOutline) {
  MainDialog dialog(TestServices());
  script_.colors = {MakeColorRef(0, 200, 100)};
  dialog.Button(1017)->click();
  const QImage image = dialog.Swatch(1020)->grab().toImage();
  // The pixel positions below hold only for this size, so a different one ends the test here.
  ASSERT_EQ(image.size(), QSize(40, 21));
  EXPECT_EQ(image.pixelColor(20, 10), QColor(0, 200, 100));
  EXPECT_EQ(image.pixelColor(0, 10), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(20, 19), QColor(Qt::black));  // the rectangle's bottom edge
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::black));  // the static's frame
}

TEST_F(MainDialogControlsTest, LeavingAThresholdEditTakesANumberInRangeElseShowsThePosition) {
  MainDialog dialog(TestServices());
  dialog.show();
  // Keyboard focus and typed keys need a window that is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QSpinBox* red = dialog.UpDown(1004);
  auto typeAndLeave = [&](const char* text) {
    red->setFocus();
    // Selecting everything first makes the typed text replace the old number instead of joining
    // it.
    red->selectAll();
    QTest::keyClicks(red, QString::fromUtf8(text));
    // The entry is judged when focus moves away, so any other control that takes focus will do.
    dialog.Edit(1012)->setFocus();
    QCoreApplication::processEvents();
  };
  typeAndLeave("300");
  // 300 is neither clamped to 255 nor cut to 30: the whole entry is dropped and the position held
  // before, 200, comes back.
  EXPECT_EQ(red->value(), 200);
  EXPECT_EQ(red->text(), QStringLiteral("200"));
  typeAndLeave("150");
  EXPECT_EQ(red->value(), 150);
  typeAndLeave("x");
  EXPECT_EQ(red->value(), 150);
  EXPECT_EQ(red->text(), QStringLiteral("150"));
  // The number is written with the thousands separator of the control's locale, the user's.
  QSpinBox* start = dialog.UpDown(1011);
  EXPECT_EQ(start->locale(), QLocale());
  for (const auto& [language, shown] :
       {std::pair{QLocale::English, "12,000"}, std::pair{QLocale::German, "12.000"}}) {
    start->setLocale(QLocale(language));
    // The first language leaves the box at 12000, so going through 0 makes the next setValue a
    // real change in the second pass too.
    start->setValue(0);
    start->setValue(12000);
    EXPECT_EQ(start->text(), QString::fromUtf8(shown))
        << QLocale::languageToString(language).toStdString();
  }
}

TEST_F(MainDialogControlsTest, FolderBrowserSetsTheEditAndAlwaysTheStartNumberToZero) {
  script_.folders = {std::string("/srv/out"), std::nullopt};
  MainDialog dialog(TestServices());
  dialog.UpDown(1011)->setValue(77);
  dialog.Button(5)->click();
  EXPECT_EQ(dialog.Edit(1000)->text(), QStringLiteral("/srv/out"));
  EXPECT_EQ(dialog.UpDown(1011)->value(), 0);
  // Set again because the first visit already zeroed it; without this the cancelled visit would
  // have nothing to reset.
  dialog.UpDown(1011)->setValue(77);
  dialog.Button(5)->click();  // cancelled
  EXPECT_EQ(dialog.Edit(1000)->text(), QStringLiteral("/srv/out"));
  EXPECT_EQ(dialog.UpDown(1011)->value(), 0);
}

TEST_F(MainDialogControlsTest, AddFilesAppendsInAscendingNameOrderAndMovesTheWorkingFolder) {
  const std::filesystem::path sheets = TempPath() / "sheets";
  std::filesystem::create_directories(sheets);
  const std::string a = (sheets / "a01.bmp").string(), b = (sheets / "a02.bmp").string(),
                    c = (sheets / "b01.bmp").string();
  script_.files = {std::vector<std::string>{c, a, b}, std::vector<std::string>{b}, std::nullopt};
  // With no scanner the dialog opens in file input, where the add button is enabled. click() on a
  // disabled button does nothing.
  script_.scannerAvailable = false;
  MainDialog dialog(TestServices());
  dialog.Button(6)->click();
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(dialog.settings().filePickerFolder, sheets.string());
  // The working folder belongs to the whole process, so any relative path used after an add is
  // resolved from the sheets' folder.
  EXPECT_EQ(std::filesystem::current_path(), sheets);
  dialog.Button(6)->click();  // the same file again is listed again
  dialog.Button(6)->click();  // cancelled
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{a, b, c, b}));
  // The first picker opened in the working folder (empty), the next ones where the files were.
  EXPECT_EQ(script_.fileStartFolders,
            (std::vector<std::string>{"", sheets.string(), sheets.string()}));
  dialog.Button(8)->click();
  EXPECT_TRUE(Rows(dialog).empty());
}

TEST_F(MainDialogControlsTest, GivenFilesJoinTheListInNameOrderAndChooseFileInput) {
  const std::filesystem::path sheets = TempPath() / "sheets";
  // It exists and is named like a sheet, so a test for mere existence or for the ending would let
  // it through.
  std::filesystem::create_directories(sheets / "a3.bmp");  // a folder, not a sheet
  std::vector<std::string> present;
  for (const char* name : {"a10.bmp", "a2.bmp", "a1.bmp"}) {
    present.push_back((sheets / name).string());
    std::ofstream(present.back()) << "BM";
  }
  const std::string gone = (sheets / "a4.bmp").string();
  const std::string folder = (sheets / "a3.bmp").string();
  MainDialog dialog(TestServices());  // the scanner is there and the profile is a first start
  ASSERT_TRUE(dialog.Button(1027)->isChecked());
  // Drops whatever opening the dialog reported, so the box compared below comes from the call
  // alone.
  notifier_.Clear();
  dialog.AddGivenFiles({present[0], gone, present[1], folder, present[2]});
  // Numbers in names count as numbers: a1, a2, a10. Plain text order would put a10 before a2.
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{present[2], present[1], present[0]}));
  // Both unusable paths share one box and keep the order in which they were given.
  EXPECT_EQ(notifier_.Boxes(),
            (std::vector<std::string>{"次のファイルがありません\n" + gone + "\n" + folder}));
  EXPECT_TRUE(dialog.Button(1028)->isChecked());
  EXPECT_FALSE(dialog.Button(1027)->isChecked());
  EXPECT_TRUE(dialog.Button(6)->isEnabled());
  EXPECT_FALSE(dialog.Button(3)->isEnabled());
  EXPECT_EQ(dialog.settings().filePickerFolder, sheets.string());

  // Nothing usable: nothing listed, the input mode left alone.
  MainDialog second(TestServices());
  second.AddGivenFiles({gone});
  EXPECT_TRUE(Rows(second).empty());
  EXPECT_TRUE(second.Button(1027)->isChecked());
}

TEST(GivenFilePathsTest, AnchorsRelativeNamesInTheStartFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  std::string args[] = {"fenrik", "a.bmp", "./sub/./b.bmp", "/abs/c.bmp", "", "../d.bmp"};
  // Unlike main's, this array has no closing null pointer, so the count is its only bound. The
  // pointers lead into args, which must outlive the call.
  char* argv[std::size(args)];
  for (std::size_t i = 0; i < std::size(args); ++i) argv[i] = args[i].data();
  // The program name and the empty argument are skipped and "." parts vanish, but ".." stays:
  // after a symbolic link, removing it together with the folder before it could name a different
  // file.
  EXPECT_EQ(GivenFilePaths(int(std::size(args)), argv),
            (std::vector<std::string>{cwd + "/a.bmp", cwd + "/sub/b.bmp", "/abs/c.bmp",
                                      cwd + "/../d.bmp"}));
}

TEST_F(MainDialogControlsTest, DeleteRemovesEverySelectedEntry) {
  script_.scannerAvailable = false;
  MainDialog dialog(TestServices());
  QListWidget* list = dialog.FileList();
  for (int i = 0; i < 140; ++i) list->addItem(QString::number(i));
  // 130 selected, more than the 128 an older buffer held: all of them go.
  for (int i = 0; i < 130; ++i) list->item(i + 5)->setSelected(true);
  dialog.Button(7)->click();
  std::vector<std::string> left;
  // Rows 5 to 134 were selected, which leaves 0 to 4 and 135 to 139.
  for (int i = 0; i < 5; ++i) left.push_back(std::to_string(i));
  for (int i = 135; i < 140; ++i) left.push_back(std::to_string(i));
  EXPECT_EQ(Rows(dialog), left);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  dialog.Button(7)->click();  // nothing selected: nothing happens
  EXPECT_EQ(Rows(dialog), left);
}

TEST_F(MainDialogControlsTest, ResetPutsBackTheValuesButNotFolderListOrProfile) {
  script_.colors = {MakeColorRef(5, 5, 5)};
  MainDialog dialog(TestServices());
  dialog.Edit(1000)->setText(QStringLiteral("/keep/this"));
  dialog.FileList()->addItem(QStringLiteral("/x/y.bmp"));
  // The type comes before the colour, since choosing a type sets the working colours again and
  // would wipe out a pick made earlier.
  Choose(dialog, 0);
  dialog.Button(1017)->click();
  dialog.UpDown(1011)->setValue(40);
  dialog.UpDown(1009)->setValue(10);
  dialog.CheckBox(1023)->setChecked(true);
  dialog.CheckBox(1025)->setChecked(true);
  dialog.CheckBox(1026)->setChecked(false);
  dialog.CheckBox(1029)->setChecked(true);
  dialog.Button(1028)->click();  // file input after opening in scanner input
  notifier_.Clear();

  dialog.Button(9)->click();
  EXPECT_EQ(dialog.Edit(1001)->text(), QStringLiteral("a???.bmp"));
  EXPECT_EQ(dialog.Edit(1012)->text(), QStringLiteral("_m"));
  EXPECT_EQ(dialog.OutputTypeList()->currentIndex(), 2);
  EXPECT_EQ(dialog.settings().outputType, 2);
  EXPECT_EQ(dialog.UpDown(1011)->value(), 0);
  EXPECT_EQ(dialog.UpDown(1009)->value(), 200);
  EXPECT_TRUE(dialog.CheckBox(1026)->isChecked());
  for (int number : {1023, 1024, 1025, 1029, 1032, 1033})
    EXPECT_FALSE(dialog.CheckBox(number)->isChecked()) << number;
  // Clearing the ticks is not enough; these boxes must also be usable after a reset.
  for (int number : {1024, 1032, 1033}) EXPECT_TRUE(dialog.CheckBox(number)->isEnabled()) << number;
  EXPECT_EQ(dialog.Swatch(1020)->Color(), MakeColorRef(0, 0, 1));
  EXPECT_EQ(dialog.Swatch(1022)->Color(), MakeColorRef(255, 255, 255));
  EXPECT_TRUE(dialog.Button(1027)->isChecked());  // back to the mode the dialog opened with
  EXPECT_TRUE(dialog.Button(3)->isEnabled());
  EXPECT_EQ(dialog.Button(10)->text(), QString::fromUtf8("合成ﾓｰﾄﾞにする"));
  EXPECT_EQ(dialog.Edit(1000)->text(), QStringLiteral("/keep/this"));
  EXPECT_EQ(Rows(dialog), std::vector<std::string>{"/x/y.bmp"});
  // With a scanner present, a reset makes no sound and shows no box.
  EXPECT_TRUE(notifier_.Events().empty());
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

TEST_F(MainDialogControlsTest, ResetWithoutAScannerRepeatsTheScannerTest) {
  script_.scannerAvailable = false;
  MainDialog dialog(TestServices());
  // Leaves only the reset's own cue and box to be counted.
  notifier_.Clear();
  dialog.Button(9)->click();
  EXPECT_EQ(notifier_.Cues(), std::vector<std::string>{"aya.wav"});
  EXPECT_EQ(notifier_.Boxes(), std::vector<std::string>{kNoScannerBox});
  EXPECT_TRUE(dialog.Button(1028)->isChecked());
  EXPECT_FALSE(dialog.Button(1027)->isEnabled());
}

// The six command buttons switch as one group, while the folder and list buttons 5 to 8 stay
// usable. The same lock blocks closing, and since the profile is written on closing, a refused
// reject must leave no file behind.
TEST_F(MainDialogControlsTest, CommandButtonsLockTogetherAndALockedDialogDoesNotClose) {
  script_.scannerAvailable = false;
  MainDialog dialog(TestServices());
  dialog.show();
  dialog.EnableCommandButtons(false);
  for (int number : {3, 4, 1, 2, 9, 10}) EXPECT_FALSE(dialog.Button(number)->isEnabled()) << number;
  for (int number : {5, 6, 7, 8}) EXPECT_TRUE(dialog.Button(number)->isEnabled()) << number;
  dialog.reject();  // Escape or the close box while an acquisition window is up
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
  // Turning them on enables all six, the source button too although file input is chosen.
  dialog.EnableCommandButtons(true);
  for (int number : {3, 4, 1, 2, 9, 10}) EXPECT_TRUE(dialog.Button(number)->isEnabled()) << number;
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(std::filesystem::exists(ProfilePath()));
}

TEST_F(MainDialogControlsTest, TheCloseButtonSavesAndEndsTheDialog) {
  MainDialog dialog(TestServices());
  dialog.show();
  dialog.Button(2)->click();
  EXPECT_FALSE(dialog.isVisible());
  // Closing this way reports a rejection, yet the profile is still written: Rejected here does not
  // mean that the changes were dropped.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(std::filesystem::exists(ProfilePath()));
}

}  // namespace
}  // namespace fenrik
