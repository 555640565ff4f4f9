// The cue player's look-up and the window's message boxes, from the GUI thread and from workers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/cue_player.h"
#include "app/gui_notifier.h"
#include "common/cues.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

// Keeps the cue names in the order played and makes no sound. The mutex is needed because
// GuiNotifier is also asked from a worker thread; Played returns a copy, so the caller holds no
// reference into the guarded list.
class RecordingCuePlayer : public CuePlayer {
 public:
  void Play(std::string_view name) override {
    std::lock_guard lock(mutex_);
    played_.emplace_back(name);
  }
  std::vector<std::string> Played() {
    std::lock_guard lock(mutex_);
    return played_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> played_;
};

// Both folders hold iya.wav, so the first case shows that the working folder wins; aya.wav is only
// in the data folder and shows the fall-back. A folder, an unknown name and an empty name must
// each give an empty path.
TEST(CueLookup, WorkingFolderFirstThenTheDataFolder) {
  QTemporaryDir dir;
  const fs::path work = fs::path(dir.path().toStdString()) / "work";
  const fs::path data = fs::path(dir.path().toStdString()) / "data";
  fs::create_directories(work);
  fs::create_directories(data);
  std::ofstream(work / "iya.wav") << "w";
  std::ofstream(data / "iya.wav") << "d";
  std::ofstream(data / "aya.wav") << "d";
  fs::create_directories(work / "un.wav");  // a folder of that name is no cue
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"iya.wav", (work / "iya.wav").string()},
      {"aya.wav", (data / "aya.wav").string()},
      {"un.wav", ""},
      {"dame.wav", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindCueFile(c.name, work.string(), data.string()), c.expected) << c.name;
}

TEST(CueFiles, EightShortWaveFilesComeWithTheProgram) {
  for (const char* name : {cue::kKonnitiwa, cue::kHaitt, cue::kUn, cue::kTugi, cue::kEe, cue::kAya,
                           cue::kIya, cue::kDame}) {
    // Names the cue in each failure message of this turn of the loop.
    SCOPED_TRACE(name);
    std::ifstream in(fs::path(FENRIK_APP_DATA_DIR) / name, std::ios::binary);
    char header[12] = {};
    // read fails when fewer than 12 bytes are there, so a missing or cut-off file ends the test
    // before its header is compared. Bytes 0 to 3 hold RIFF, 4 to 7 a size that is not checked,
    // and 8 to 11 WAVE.
    ASSERT_TRUE(in.read(header, sizeof header));
    EXPECT_EQ(std::string(header, 4), "RIFF");
    EXPECT_EQ(std::string(header + 8, 4), "WAVE");
    EXPECT_LT(fs::file_size(fs::path(FENRIK_APP_DATA_DIR) / name), 200000u);
  }
}

// There is nothing to compare here: the test passes when the calls from both threads return and
// the events run without a hang or crash.
TEST(CuePlayer, PlaysFromAnyThreadWithoutASoundServer) {
  // Without a sound server the effects fail quietly; neither that nor a missing file may hang.
  SoundEffectCuePlayer player(FENRIK_APP_DATA_DIR);
  player.Play(cue::kKonnitiwa);
  player.Play("missing.wav");
  std::thread worker([&] { player.Play(cue::kTugi); });
  worker.join();
  // Lets events already queued for this thread run while the player still exists.
  QCoreApplication::processEvents();
  SUCCEED();
}

// Finds the box on screen, checks it and presses the given button.
void AnswerBoxLater(QMessageBox::StandardButton press, QString* seenText, QString* seenTitle,
                    bool* hadIcon, QStringList* seenButtons) {
  // A zero timer fires when the event loop next turns, which for a box opened on the GUI thread is
  // the box's own loop. If no box is up yet, the function arms itself again. The pointers are
  // copied into the lambda, so what they point to must live until the box has been answered.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      AnswerBoxLater(press, seenText, seenTitle, hadIcon, seenButtons);
      return;
    }
    *seenText = box->text();
    *seenTitle = box->windowTitle();
    *hadIcon = box->icon() != QMessageBox::NoIcon;
    for (QAbstractButton* b : box->buttons()) *seenButtons << b->text();
    box->button(press)->click();
  });
}

// The worker blocks in Ask while this thread runs the event loop that shows and answers the box.
// Joining before the loop would deadlock, since the box needs this thread. answer needs no lock:
// it is written before done is set and read after the join.
TEST(GuiNotifier, AWorkerWaitsForTheBoxShownOnTheGuiThread) {
  RecordingCuePlayer cues;
  GuiNotifier notifier(cues);
  QString text, title;
  // Starts as true, so the later EXPECT_FALSE also proves that a box was seen and looked at.
  bool icon = true;
  QStringList buttons;
  AnswerBoxLater(QMessageBox::No, &text, &title, &icon, &buttons);
  std::atomic<bool> done{false};
  Answer answer = Answer::kOk;
  std::thread worker([&] {
    answer = notifier.Ask(cue::kAya, "続けますか", Buttons::kYesNo);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(answer, Answer::kNo);
  EXPECT_EQ(text, QString::fromUtf8("続けますか"));
  EXPECT_EQ(title, QStringLiteral("fenrik"));
  EXPECT_FALSE(icon);
  EXPECT_EQ(buttons, QStringList({QString::fromUtf8("はい(&Y)"), QString::fromUtf8("いいえ(&N)")}));
  EXPECT_EQ(cues.Played(), std::vector<std::string>{"aya.wav"});
}

// Runs each button set on the GUI thread, where the call returns only after the box is answered.
// Neither ShowMessage nor a Tell with an empty cue name may play anything, which the last check
// covers for all four boxes.
TEST(GuiNotifier, OnTheGuiThreadTheBoxesHaveTheButtonsAskedFor) {
  RecordingCuePlayer cues;
  GuiNotifier notifier(cues);
  struct Case {
    Buttons buttons;
    QMessageBox::StandardButton press;
    Answer expected;
    int count;
  } cases[] = {
      {Buttons::kOk, QMessageBox::Ok, Answer::kOk, 1},
      {Buttons::kOkCancel, QMessageBox::Cancel, Answer::kCancel, 2},
      {Buttons::kYesNo, QMessageBox::Yes, Answer::kYes, 2},
  };
  for (const Case& c : cases) {
    QString text, title;
    bool icon = true;
    QStringList buttons;
    // Must be armed before ShowMessage, which does not return until a button is pressed.
    AnswerBoxLater(c.press, &text, &title, &icon, &buttons);
    EXPECT_EQ(notifier.ShowMessage("x", c.buttons), c.expected);
    EXPECT_EQ(buttons.size(), c.count);
    EXPECT_FALSE(icon);
  }
  QString text, title;
  bool icon = true;
  QStringList buttons;
  AnswerBoxLater(QMessageBox::Ok, &text, &title, &icon, &buttons);
  notifier.Tell("", "no cue");
  EXPECT_EQ(text, QStringLiteral("no cue"));
  EXPECT_TRUE(cues.Played().empty());
}

// Finds the picture and the button by their object names, "128" and "1", so renaming either breaks
// the look-up. The dialog is opened with show, not exec, so the test keeps control and can click
// OK itself.
TEST(AboutDialog, TemplateHundredWithIconNameAndOk) {
  AboutDialog about(AppIcon());
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報 Fenrik"));
  EXPECT_EQ(about.size(), QSize(380, 89));  // 217 x 55 dialog units
  auto* picture = about.findChild<QLabel*>(QStringLiteral("128"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixmap().size(), QSize(32, 32));
  EXPECT_EQ(picture->pos(), QPoint(19, 28));
  auto* ok = about.findChild<QPushButton*>(QStringLiteral("1"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  bool named = false;
  for (auto* l : about.findChildren<QLabel*>()) {
    if (l->text() == QStringLiteral("Fenrik Version 3.00")) named = true;
    // Labels without text, such as one that holds only a picture, are skipped; the others must be
    // at least as wide as their size hint, or their text would be cut off.
    if (!l->text().isEmpty()) {
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
  }
  EXPECT_TRUE(named);
  about.show();
  ok->click();
  // The click must both close the dialog and leave Accepted as its result.
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace fenrik
