// Qt's own dialogs (file picker, colour picker) speak the window's language.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "app/translation.h"
#include "tests/app/app_test_helpers.h"

namespace fenrik {
namespace {

// Runs one test body once per interface language and judges the result by script. The visible
// texts of each dialog are gathered from its child widgets, and those holding at least one
// character from U+3040 to U+30FF, the hiragana and katakana blocks, are counted. Japanese must
// give one or more and English none.
bool HasKana(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) return true;
  return false;
}

// The labels and buttons a person reads in a dialog.
QStringList Texts(const QWidget& dialog) {
  QStringList texts;
  for (const QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  for (const QPushButton* b : dialog.findChildren<QPushButton*>()) texts << b->text();
  return texts;
}

class QtDialogsTest : public AppTest, public ::testing::WithParamInterface<Language> {
 protected:
  // The language is set outside the fixture, so it is put back here; otherwise the English case
  // would leave later tests in English.
  void TearDown() override {
    UseInterfaceLanguage(Language::kJapanese);
    AppTest::TearDown();
  }
};

TEST_P(QtDialogsTest, FilePickerAndColourPickerSpeakTheWindowsLanguage) {
  UseInterfaceLanguage(GetParam());
  const bool japanese = GetParam() == Language::kJapanese;
  QFileDialog files;
  // A native picker would leave no Qt labels or buttons for Texts to find.
  files.setOption(QFileDialog::DontUseNativeDialog);
  QColorDialog colours;
  colours.setOption(QColorDialog::DontUseNativeDialog);
  for (const QWidget* dialog : {static_cast<QWidget*>(&files), static_cast<QWidget*>(&colours)}) {
    SCOPED_TRACE(dialog->metaObject()->className());
    const QStringList texts = Texts(*dialog);
    // An empty list has no kana either, so without this the English case would pass on nothing.
    ASSERT_FALSE(texts.isEmpty());
    const auto kana = std::count_if(texts.begin(), texts.end(), HasKana);
    if (japanese)
      EXPECT_GT(kana, 0) << texts.join(QStringLiteral(" | ")).toStdString();
    else
      EXPECT_EQ(kana, 0) << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, QtDialogsTest,
                         ::testing::Values(Language::kJapanese, Language::kEnglish),
                         [](const auto& info) {
                           return info.param == Language::kEnglish ? "English" : "Japanese";
                         });

}  // namespace
}  // namespace fenrik
