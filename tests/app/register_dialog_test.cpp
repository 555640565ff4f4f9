// Peg-hole registration's dialog: what it shows, what OK keeps, and its way into the jobs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "app/main_dialog.h"
#include "app/register_dialog.h"
#include "tests/app/app_test_helpers.h"

namespace fenrik {
namespace {

// Drives the registration dialog through its named child widgets: each test builds it from a
// RegisterSettings, changes fields, calls accept() and then reads result(), settings() and what
// the notifier recorded. Accepted input shows up in settings(), while refused input leaves the
// starting values there and brings one box. The last test carries the settings on into MainDialog,
// its jobs and the stored profile.
class RegisterDialogTest : public AppTest {};

// Both the object name and the widget type must match, or findChild gives null, which the callers
// dereference unchecked. Renaming a widget in the dialog means renaming it here.
template <typename W>
W* Child(const QWidget& parent, const char* name) {
  return parent.findChild<W*>(QString::fromLatin1(name));
}

TEST_F(RegisterDialogTest, ShowsTheSettingsAndOkKeepsWhatWasChosen) {
  RegisterDialog dialog({"round", "bottom", true, 300, "100", "12"});
  EXPECT_TRUE(Child<QCheckBox>(dialog, "register")->isChecked());
  EXPECT_EQ(Child<QComboBox>(dialog, "layout")->currentText(), QStringLiteral("round"));
  // The edge is checked by position: "bottom" is index 1, and index 4, chosen below, comes back as
  // "find".
  EXPECT_EQ(Child<QComboBox>(dialog, "edge")->currentIndex(), 1);
  EXPECT_EQ(Child<QSpinBox>(dialog, "dpi")->value(), 300);
  EXPECT_TRUE(Child<QRadioButton>(dialog, "refuse")->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(dialog, "custom")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(dialog, "targetX")->text(), QStringLiteral("100"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "targetY")->text(), QStringLiteral("12"));

  auto* layout = Child<QComboBox>(dialog, "layout");
  layout->setCurrentIndex(layout->count() - 1);  // holes of one's own
  EXPECT_TRUE(Child<QLineEdit>(dialog, "custom")->isEnabled());
  // The outer spaces are there on purpose: the kept layout must come back without them, with the
  // inner ones untouched.
  Child<QLineEdit>(dialog, "custom")->setText(QStringLiteral(" round 6@0, slot 12x3@80 "));
  Child<QComboBox>(dialog, "edge")->setCurrentIndex(4);
  Child<QRadioButton>(dialog, "leave")->setChecked(true);
  Child<QSpinBox>(dialog, "dpi")->setValue(0);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The target, left as it was shown, stays as the profile had it.
  EXPECT_EQ(dialog.settings(),
            (RegisterSettings{"round 6@0, slot 12x3@80", "find", false, 0, "100", "12"}));
  EXPECT_TRUE(notifier_.Events().empty());
}

TEST_F(RegisterDialogTest, OkRefusesHolesThatCannotBeUsedAndTellsWhy) {
  RegisterDialog dialog({"acme", "top", false, 0, "", ""});
  auto* layout = Child<QComboBox>(dialog, "layout");
  // The last entry is the one for custom holes, so the text set next is what OK judges.
  layout->setCurrentIndex(layout->count() - 1);
  Child<QLineEdit>(dialog, "custom")->setText(QStringLiteral("round 6@0"));
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The refused text "round 6@0" has a single hole, so the layout given at the start must survive.
  EXPECT_EQ(dialog.settings().layout, "acme");
  ASSERT_EQ(notifier_.Boxes().size(), 1u);
  EXPECT_NE(notifier_.Boxes()[0].find("用紙の傾きを求めるには穴が2つ以上必要です"),
            std::string::npos);
  EXPECT_EQ(notifier_.Cues(), std::vector<std::string>{"iya.wav"});
}

TEST_F(RegisterDialogTest, TheTargetIsTwoDistancesOrNone) {
  struct Case {
    const char *x, *y;
    const char* refused;  // part of the reason told; empty when OK keeps it
    const char *keptX, *keptY;
  };
  // The first row also checks trimming, as " 148.5 " is kept as "148.5". The refused rows cover
  // one distance without the other, a negative one and a decimal comma.
  const Case cases[] = {
      {" 148.5 ", "12.7", "", "148.5", "12.7"},
      {"", "", "", "", ""},  // the layout's own place
      {"148.5", "", "両方が必要です", "", ""},
      {"-3", "12", "mm単位の2つの距離ではありません", "", ""},
      {"3,5", "12", "mm単位の2つの距離ではありません", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // The notifier outlives each dialog; without this the second refused row would find two boxes
    // instead of one.
    notifier_.Clear();
    // 7 and 8 appear in no row, so a kept value can't be mistaken for the starting one.
    RegisterDialog dialog({"acme", "top", false, 0, "7", "8"});
    Child<QLineEdit>(dialog, "targetX")->setText(QString::fromUtf8(c.x));
    Child<QLineEdit>(dialog, "targetY")->setText(QString::fromUtf8(c.y));
    dialog.accept();
    // An empty reason starts with the terminating null, so the row takes the accepting branch.
    if (*c.refused) {
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.settings().targetX, "7");  // nothing kept
      ASSERT_EQ(notifier_.Boxes().size(), 1u);
      EXPECT_NE(notifier_.Boxes()[0].find(c.refused), std::string::npos) << notifier_.Boxes()[0];
    } else {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.settings().targetX, c.keptX);
      EXPECT_EQ(dialog.settings().targetY, c.keptY);
      EXPECT_TRUE(notifier_.Events().empty());
    }
  }
  // Registration off: the fields cannot be edited.
  RegisterDialog off({"", "top", false, 0, "", ""});
  EXPECT_FALSE(Child<QLineEdit>(off, "targetX")->isEnabled());
}

TEST_F(RegisterDialogTest, TurnedOffTheLayoutGoesAndTheJobsRegisterNoMore) {
  // Written before the window is built, so that its first job already has registration on and the
  // left edge.
  WriteProfile("[Register]\nLayout=acme\nEdge=left\n");
  MainDialog main(TestServices());
  EXPECT_TRUE(main.MakeJobFromDialog(UniqueDib(), "x.bmp")->registration.enabled);
  EXPECT_EQ(main.MakeJobFromDialog(UniqueDib(), "x.bmp")->registration.edge, SheetEdge::kLeft);

  RegisterDialog dialog(main.settings().registration);
  Child<QCheckBox>(dialog, "register")->setChecked(false);
  EXPECT_FALSE(Child<QComboBox>(dialog, "layout")->isEnabled());
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The test plays the caller here: the dialog's result reaches the window by this assignment, and
  // the next job made must follow it.
  main.settings().registration = dialog.settings();
  EXPECT_FALSE(main.MakeJobFromDialog(UniqueDib(), "x.bmp")->registration.enabled);
  main.reject();  // closing stores the section, now saying off
  // Off is stored as an empty Layout, while the edge keeps its "left".
  EXPECT_NE(ReadProfile().find("[Register]\nLayout=\nEdge=left\n"), std::string::npos)
      << ReadProfile();
}

}  // namespace
}  // namespace fenrik
