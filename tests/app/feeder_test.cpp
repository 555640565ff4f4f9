// A stack in the document feeder, one press of スキャン: the capture loop of the real window on
// SANE's virtual test device, whose feeder is empty after ten sheets.
#include <gtest/gtest.h>

// Scan steps are written with designated initializers, naming only what each step sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "app/scan_dialog.h"
#include "batch/batch_engine.h"
#include "scan/sane_options.h"
#include "scan/sane_session.h"
#include "tests/app/app_test_helpers.h"
#include "tests/app/scan_driver_helpers.h"
#include "tests/support/sane_config.h"
#include "tests/support/watched_jobs.h"

namespace fenrik {
namespace {

using Event = RecordingNotifier::Event;
namespace fs = std::filesystem;

constexpr char kFeeder[] = "Automatic Document Feeder";

Event Cue(const char* name) { return {Event::kCue, name, Buttons::kOk}; }
Event Ask(const std::string& text) { return {Event::kBox, text, Buttons::kYesNo}; }

// The dialog's status line, read on the GUI thread from the reading thread.
std::string StatusFromReader(ScanDialog& dialog) {
  std::string text;
  QMetaObject::invokeMethod(
      &dialog,
      [&] { text = dialog.findChild<QLabel*>(QStringLiteral("status"))->text().toStdString(); },
      Qt::BlockingQueuedConnection);
  return text;
}

// Waits (from the reading thread) until the dialog's status line says `text`.
bool StatusShows(ScanDialog& dialog, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (StatusFromReader(dialog) != text) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string Status(ScanDialog& dialog) {
  return dialog.findChild<QLabel*>(QStringLiteral("status"))->text().toStdString();
}

class FeederTest : public AppTest {
 protected:
  void SetUp() override {
    support::UsePrivateSaneConfig();
    AppTest::SetUp();
    out_ = TempPath() / "out";
    fs::create_directories(out_);
    script_.scannerAvailable = true;
    // A fresh device: its feeder holds ten sheets again.
    CloseScanner();
    SelectScanner("test:0");
  }

  void TearDown() override {
    ScanEngine().WaitAll();
    // The test device keeps its string options past closing: put back what a test changed.
    if (void* test = OpenScanner("test:0").value) {
      SetScanOption(test, "read-return-value", "Default");
      SetScanOption(test, "source", "Flatbed");
    }
    CloseScanner();
    AppTest::TearDown();
  }

  // The window with output into out_, template a???.bmp as BMP 256 colours, no mask.
  std::unique_ptr<MainDialog> Open(DialogServices services) {
    auto d = std::make_unique<MainDialog>(std::move(services));
    d->OnOutputTypeChosen(kBmp256);
    d->Edit(id::kOutputFolder)->setText(QString::fromStdString(out_.string()));
    d->Edit(id::kNameTemplate)->setText(QStringLiteral("a???.bmp"));
    d->UpDown(id::kStartNoUpDown)->setValue(0);
    d->CheckBox(id::kMakeMask)->setChecked(false);
    d->Button(id::kScannerInput)->click();
    notifier_.Clear();
    return d;
  }
  std::unique_ptr<MainDialog> Open() { return Open(TestServices()); }

  // The files written, sorted.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<std::string> Names(int from, int to) {
    std::vector<std::string> v;
    char name[16];
    for (int i = from; i <= to; ++i) {
      std::snprintf(name, sizeof name, "a%03d.bmp", i);
      v.push_back(name);
    }
    return v;
  }

  static std::vector<Event> Tugi(int n) { return std::vector<Event>(n, Cue("tugi.wav")); }

  static std::vector<Event> Then(std::vector<Event> a, const std::vector<Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  fs::path out_;
};

// The stack's first step: the feeder at 75 dpi colour, with `hook` between sheets.
ScanStep FeederStep(std::function<void(ScanDialog&, void*, int)> hook = {},
                    std::vector<std::pair<std::string, std::string>> options = {}) {
  return {.device = "test:0",
          .resolution = 75,
          .source = kFeeder,
          .options = std::move(options),
          .beforeSheet = std::move(hook)};
}

TEST_F(FeederTest, OnePressReadsTheWholeStackAndEndsWithoutABox) {
  auto d = Open();
  d->UpDown(id::kStartNoUpDown)->setValue(5);
  bool shownEach = true;
  auto hook = [&](ScanDialog& s, void*, int sheet) {
    shownEach = StatusShows(s, std::to_string(sheet) + "枚目を読み込んでいます") && shownEach;
  };
  std::string closing;
  ScanDriver driver({FeederStep(hook), {.kind = ScanStep::kCancel, .look = [&](ScanDialog& s) {
                                          closing = Status(s);
                                        }}});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_EQ(driver.Dialogs(), 1);
  EXPECT_TRUE(shownEach);
  EXPECT_EQ(Written(), Names(5, 14));
  EXPECT_EQ(closing, "10枚を書き出しました");
  // A cue per sheet handed over and one at the end; closing after it asks nothing.
  EXPECT_EQ(notifier_.Events(), Then(Then({Cue("haitt.wav")}, Tugi(10)), {Cue("tugi.wav")}));
  EXPECT_EQ(d->UpDown(id::kStartNoUpDown)->value(), 5);
}

TEST_F(FeederTest, CancelStopsOnceTheSheetBeingReadIsIn) {
  auto d = Open();
  std::string stopping;
  auto hook = [&](ScanDialog& s, void*, int sheet) {
    if (sheet != 3) return;
    PressCancelFromReader(s);
    stopping = StatusFromReader(s);
  };
  std::string closing;
  ScanDriver driver({FeederStep(hook), {.kind = ScanStep::kCancel, .look = [&](ScanDialog& s) {
                                          closing = Status(s);
                                        }}});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_EQ(stopping, "3枚目を読み終えたら止めます");
  EXPECT_EQ(Written(), Names(0, 2));
  EXPECT_EQ(closing, "3枚を書き出しました");
  EXPECT_EQ(notifier_.Events(), Then(Then({Cue("haitt.wav")}, Tugi(3)), {Cue("tugi.wav")}));
}

TEST_F(FeederTest, AnEmptyFeederIsANormalEnd) {
  auto d = Open();
  std::string closing;
  ScanDriver driver(
      {FeederStep({}, {{"read-return-value", "SANE_STATUS_NO_DOCS"}}),
       {.kind = ScanStep::kCancel, .look = [&](ScanDialog& s) { closing = Status(s); }}});
  d->Button(id::kOk)->click();

  EXPECT_EQ(driver.Dialogs(), 1);
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(closing, "0枚を書き出しました");
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{Cue("haitt.wav"), Cue("tugi.wav")}));
}

// A failure on a sheet: every sheet before it is written, the box names the sheet and SANE's
// reason, and the operator goes on (numbering on) or ends there.
TEST_F(FeederTest, AFailedSheetIsAskedAboutAndTheStackGoesOnOrEnds) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> failures;  // sheet of the press, status to give
    std::initializer_list<Answer> answers;
    std::vector<std::string> written;
    std::vector<Event> events;
  };
  const std::string jammed = SaneStatusText(6), ioError = SaneStatusText(9);
  auto ask = [](int sheet, const std::string& reason) {
    return Ask(std::to_string(sheet) + "枚目を読み込めませんでした\n" + reason + "\n続けますか");
  };
  const Case cases[] = {
      // Jammed at sheet 4, cleared and continued: the device's six remaining sheets become 4 to
      // 9; jammed again at 7 and ended there.
      {"jam continued, then ended",
       {{4, "SANE_STATUS_JAMMED"}, {7, "SANE_STATUS_JAMMED"}},
       {Answer::kYes, Answer::kNo},
       Names(0, 5),
       Then(Then(Then(Then({Cue("haitt.wav")}, Tugi(3)),
                      {Cue("aya.wav"), ask(4, jammed), Cue("un.wav")}),
                 Tugi(3)),
            {Cue("aya.wav"), ask(7, jammed), Cue("tugi.wav")})},
      {"i/o error ended",
       {{2, "SANE_STATUS_IO_ERROR"}},
       {Answer::kNo},
       Names(0, 0),
       Then(Then({Cue("haitt.wav")}, Tugi(1)), {Cue("aya.wav"), ask(2, ioError), Cue("tugi.wav")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto d = Open();
    // Each failure happens once: the sheet that follows (the same number) reads as usual.
    std::vector<std::pair<int, const char*>> pending = c.failures;
    auto hook = [&](ScanDialog&, void* device, int sheet) {
      const bool fail = !pending.empty() && pending.front().first == sheet;
      SetScanOption(device, "read-return-value", fail ? pending.front().second : "Default");
      if (fail) pending.erase(pending.begin());
    };
    std::string closing;
    ScanDriver driver({FeederStep(hook), {.kind = ScanStep::kCancel, .look = [&](ScanDialog& s) {
                                            closing = Status(s);
                                          }}});
    notifier_.ScriptAnswers(c.answers);
    d->Button(id::kOk)->click();
    ScanEngine().WaitAll();

    EXPECT_EQ(driver.Dialogs(), 1);
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(closing, std::to_string(c.written.size()) + "枚を書き出しました");
    EXPECT_EQ(notifier_.Events(), c.events);
  }
}

TEST_F(FeederTest, ANextStackInTheSameDialogIsNumberedOn) {
  auto d = Open();
  // The first stack stops at its second sheet; the second is read to the device's end.
  auto hook = [](ScanDialog& s, void*, int sheet) {
    if (sheet == 2) PressCancelFromReader(s);
  };
  ScanDriver driver({FeederStep(hook),
                     {.beforeSheet = [](ScanDialog&, void*, int) {}},
                     {.kind = ScanStep::kCancel}});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_EQ(driver.Dialogs(), 1);
  EXPECT_EQ(Written(), Names(0, 9));
  EXPECT_EQ(notifier_.Boxes(), std::vector<std::string>{});
}

// A sheet of a depth the jobs refuse ends the stack; the loop asks about it as it asks about a
// single sheet, once the dialog is gone.
TEST_F(FeederTest, ASheetOfAnotherDepthEndsTheStackWithTheDepthQuestion) {
  const std::string pbm = (TempPath() / "line.pbm").string();
  std::ofstream(pbm, std::ios::binary) << std::string("P4\n8 2\n\xF0\x0F", 9);
  auto d = Open();
  // A refused sheet from the flatbed first, so that the next dialog offers every mode.
  ScanDriver driver({{.device = "pnm:0", .pnmFile = pbm},
                     {.device = "test:0",
                      .mode = "Gray",
                      .resolution = 75,
                      .source = kFeeder,
                      .look = [](ScanDialog& s) {
                        auto* depth = s.findChild<QComboBox*>(QStringLiteral("depth"));
                        depth->setCurrentIndex(depth->findText(QStringLiteral("1")));
                      }}});
  notifier_.ScriptAnswers({Answer::kYes, Answer::kNo});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_EQ(driver.Dialogs(), 2);
  EXPECT_TRUE(Written().empty());
  const Event depth = {Event::kBox, "入力画像はフルカラー/256色でなければなりません。\n続けますか",
                       Buttons::kYesNo};
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{Cue("haitt.wav"), Cue("iya.wav"), depth,
                                                    Cue("un.wav"), Cue("iya.wav"), depth}));
}

// A feeder faster than the jobs: the sheets in hand are held to the memory budget, the reading
// thread waiting for room, and every sheet is still written.
TEST_F(FeederTest, TheSheetsInHandAreHeldToTheMemoryBudget) {
  DialogServices services = TestServices();
  services.scanMemory = 1;  // smaller than any sheet: one in hand at a time
  // Jobs slower than the device reads, so that sheets would pile up if nothing held them.
  testing::WatchedJobs jobs(std::chrono::milliseconds(50));
  services.runJob = jobs.Runner();
  auto d = Open(std::move(services));
  std::string closing;
  ScanDriver driver({FeederStep(), {.kind = ScanStep::kCancel, .look = [&](ScanDialog& s) {
                                      closing = Status(s);
                                    }}});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_EQ(Written(), Names(0, 9));
  EXPECT_EQ(closing, "10枚を書き出しました");
  EXPECT_EQ(jobs.Most(), 1);
}

}  // namespace
}  // namespace fenrik
