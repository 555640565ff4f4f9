// The window with an English locale: every text a person reads is English, none left Japanese.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/cue_player.h"
#include "app/gui_notifier.h"
#include "app/main_dialog.h"
#include "app/preview_window.h"
#include "app/progress_dialog.h"
#include "app/scan_dialog.h"
#include "app/source_dialog.h"
#include "app/translation.h"
#include "scan/sane_session.h"
#include "tests/app/app_test_helpers.h"
#include "tests/support/sane_config.h"

namespace fenrik {
namespace {

// Kana, CJK punctuation and ideographs, full- and half-width forms.
bool HasJapanese(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Examples: ス is U+30B9 and 「 is U+300C, both in the first range; half-width ﾊ is U+FF8A, in
    // the last. Latin letters and ASCII punctuation lie below all three.
    if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
        (u >= 0xFF00 && u <= 0xFFEF))
      return true;
  }
  return false;
}

// Every text the window and its children show.
QStringList TextsOf(const QWidget& window) {
  QStringList texts{window.windowTitle()};
  // findChildren goes down through all levels and includes hidden widgets, so texts that appear
  // only in some states are checked too.
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) texts << b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) texts << l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) texts << g->title();
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
      // Takes every entry of the list, not just the one selected.
      for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    }
  }
  return texts;
}

// Switches the interface language around each test. The language outlives a single test and all
// tests share one process, so TearDown must go back to Japanese: other window tests compare
// Japanese texts.
class EnglishInterfaceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    UseInterfaceLanguage(Language::kEnglish);
  }
  void TearDown() override {
    UseInterfaceLanguage(Language::kJapanese);
    AppTest::TearDown();
  }
  static void ExpectEnglish(const QStringList& texts) {
    int nonEmpty = 0;
    for (const QString& t : texts) {
      EXPECT_FALSE(HasJapanese(t)) << t.toStdString();
      nonEmpty += t.isEmpty() ? 0 : 1;
    }
    // Without this an empty list would pass, for example when a popup was never read.
    EXPECT_GT(nonEmpty, 0);
  }
};

TEST_F(EnglishInterfaceTest, MainDialogAndItsMenu) {
  MainDialog dialog(TestServices());
  ExpectEnglish(TextsOf(dialog));
  EXPECT_EQ(dialog.Button(1)->text(), QStringLiteral("Start"));

  QStringList items;
  // Runs while the menu is open and arms itself again until there is a popup. It must be queued
  // before the event is sent, because items is checked as soon as sendEvent returns, and it closes
  // the menu so that the test can go on.
  std::function<void()> read = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return QTimer::singleShot(0, read);
    for (QAction* a : menu->actions()) items << a->text();
    menu->close();
  };
  QTimer::singleShot(0, read);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&dialog, &event);
  ASSERT_EQ(items.size(), 4);
  ExpectEnglish(items);
}

TEST_F(EnglishInterfaceTest, PreviewWindow) {
  MainDialog dialog(TestServices());
  dialog.OpenPreview();
  PreviewWindow* preview = dialog.preview();
  QStringList texts = TextsOf(*preview);
  // TextsOf reads titles, buttons, labels, group boxes and combo boxes; the messages of the two
  // views are none of these and are added by hand.
  texts << preview->View(0)->message() << preview->View(1)->message();
  ExpectEnglish(texts);
  EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview"));
}

// The boxes' texts come from the core's catalogue, in the same language.
TEST_F(EnglishInterfaceTest, BoxesOfTheWindow) {
  script_.scannerAvailable = false;
  MainDialog dialog(TestServices());
  dialog.Button(1)->click();  // file input with an empty list
  // Compares the whole list in order, so an extra box fails the test as surely as a wrong text.
  EXPECT_EQ(notifier_.Boxes(),
            (std::vector<std::string>{"No scanner can be used now\nCheck that the scanner is "
                                      "switched on and its cable is plugged in, then press "
                                      "\"Select source\"",
                                      "Add the input files first"}));
}

// Neither dialog is shown: their texts are already set once they are constructed.
TEST_F(EnglishInterfaceTest, ProgressWindowAndAboutBox) {
  ProgressDialog progress;
  ExpectEnglish(TextsOf(progress));
  AboutDialog about(AppIcon());
  ExpectEnglish(TextsOf(about));
}

TEST_F(EnglishInterfaceTest, ScanDialog) {
  support::UsePrivateSaneConfig();
  // The private configuration and the choice of device must come before the dialog, which is built
  // for the selected scanner.
  SelectScanner("test:0");  // the virtual device with colour and grey modes
  ScanDialog dialog(ScanColorMode::kAny);
  const QStringList texts = TextsOf(dialog);
  ExpectEnglish(texts);
  // SANE's own word for this mode is Gray, so finding Grey shows that the list carries the
  // program's wording and not the device's.
  EXPECT_TRUE(texts.contains(QStringLiteral("Grey"))) << texts.join(u'|').toStdString();
}

TEST_F(EnglishInterfaceTest, DeviceList) {
  support::UsePrivateSaneConfig();
  QStringList texts;
  std::function<void()> read = [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return QTimer::singleShot(0, read);
    // Read inside the callback, while the dialog is up; RunSourceDialog returns only after the
    // reject below, and by then there is no open dialog to look at.
    texts = TextsOf(*dialog);
    dialog->reject();
  };
  QTimer::singleShot(0, read);
  RunSourceDialog();
  ExpectEnglish(texts);
}

TEST_F(EnglishInterfaceTest, MessageBoxButtons) {
  // GuiNotifier needs a cue player; this one ignores each cue, so the test needs no sound files.
  struct NoCues : CuePlayer {
    void Play(std::string_view) override {}
  } cues;
  GuiNotifier notifier(cues);
  for (Buttons buttons : {Buttons::kYesNo, Buttons::kOkCancel}) {
    QStringList captions;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* b : box->buttons()) captions << b->text();
      // Any button would do: the click only ends the box so that ShowMessage returns, and its
      // answer is not looked at.
      box->buttons().front()->click();
    });
    notifier.ShowMessage("x", buttons);
    // captions is new in each turn, so exactly two texts must come from this box: Yes and No, or
    // OK and Cancel.
    ASSERT_EQ(captions.size(), 2);
    ExpectEnglish(captions);
  }
}

}  // namespace
}  // namespace fenrik
