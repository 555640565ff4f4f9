// The run buttons pressed for real: "連続処理開始" in both input modes, "テスト" and composite
// mode, scanning from SANE's virtual test and pnm devices.
#include <gtest/gtest.h>

// Scan steps are written with designated initializers, naming only what each step sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "app/scan_dialog.h"
#include "app/translation.h"
#include "batch/batch_engine.h"
#include "common/folder_lock.h"
#include "imaging/bmp_file.h"
#include "imaging/sheet_file.h"
#include "scan/sane_options.h"
#include "scan/sane_session.h"
#include "tests/app/app_test_helpers.h"
#include "tests/app/scan_driver_helpers.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/readers.h"
#include "tests/support/sane_config.h"

namespace fenrik {
namespace {

using Event = RecordingNotifier::Event;
namespace fs = std::filesystem;

constexpr char kEndRun[] = "連続処理を終了しますか";

Event Cue(const char* name) { return {Event::kCue, name, Buttons::kOk}; }
Event Box(const std::string& text, Buttons b = Buttons::kOk) { return {Event::kBox, text, b}; }

// A white sheet with black bars: columns [x0, x0+2) and stored rows [y0, y0+2), each when >= 0.
UniqueDib Sheet(int w, int h, int bits, int x0, int y0) {
  UniqueDib d(CreateDib(w, h, bits));
  RgbQuad* table = bits == 8 ? DibColorTable(d.get()) : nullptr;
  for (int i = 0; table && i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    table[i] = RgbQuad{v, v, v, 0};
  }
  const std::size_t stride = DibStride(w, bits), bytes = std::size_t(bits / 8);
  std::memset(DibPixels(d.get()), 255, stride * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x0 >= 0 && x >= x0 && x < x0 + 2) || (y0 >= 0 && y >= y0 && y < y0 + 2))
        std::memset(DibPixels(d.get()) + std::size_t(y) * stride + bytes * std::size_t(x), 0,
                    bytes);
  return d;
}

// The loader's reason for a file that is not there: ours in the window's language, the
// system's after it.
std::string NoFileReason(const std::string& path) {
  return path + "を開けません: " + std::strerror(ENOENT);
}

// The question after a file that could not be read: the file, why, then whether to go on.
std::string LoadFailedAsk(const std::string& path, const std::string& reason) {
  return "ファイル読み込みに失敗しました\n[" + path + "]\n" + reason + "\n続けますか";
}

class RunsTest : public AppTest {
 protected:
  void SetUp() override {
    support::UsePrivateSaneConfig();
    AppTest::SetUp();
    out_ = TempPath() / "out";
    fs::create_directories(out_);
    script_.scannerAvailable = true;
  }

  void TearDown() override {
    ScanEngine().WaitAll();
    // The devices stay open for the next test in this process: put back what a test changed.
    if (void* test = OpenScanner("test:0").value)
      SetScanOption(test, "read-return-value", "Default");
    SelectScanner("test:0");
    AppTest::TearDown();
  }

  // The window with output into out_, template a???.bmp as BMP 256 colours, no mask.
  std::unique_ptr<MainDialog> Open(bool fileInput) {
    DialogServices s = TestServices();
    s.scanMemory = memory_;
    s.runJob = [this](std::unique_ptr<ProcessJob> job) {
      if (onJob_) onJob_(*job);
      return ProcessSheet(std::move(job));
    };
    s.openFile = [this](const std::string& path) {
      opened_.push_back(path);
      return openable_;
    };
    auto d = std::make_unique<MainDialog>(s);
    d->OnOutputTypeChosen(kBmp256);
    d->Edit(id::kOutputFolder)->setText(QString::fromStdString(out_.string()));
    d->Edit(id::kNameTemplate)->setText(QStringLiteral("a???.bmp"));
    d->UpDown(id::kStartNoUpDown)->setValue(0);
    d->CheckBox(id::kMakeMask)->setChecked(false);
    d->Button(fileInput ? id::kFileInput : id::kScannerInput)->click();
    notifier_.Clear();
    return d;
  }

  std::string Out(const char* name) const { return (out_ / name).string(); }
  bool Exists(const char* name) const { return fs::exists(out_ / name); }

  std::string WriteBmp(const char* name, UniqueDib image) const {
    const std::string path = (TempPath() / name).string();
    EXPECT_TRUE(WriteBmpFile(image.get(), path).ok()) << path;
    return path;
  }

  // The six buttons back; 入力機器選択 as the input mode has it (off in file input while a
  // scanner is there).
  static bool CommandButtonsEnabled(MainDialog& d) {
    for (int b : {id::kTest, id::kOk, id::kClose, id::kReset, id::kComposite})
      if (!d.Button(b)->isEnabled()) return false;
    const bool source =
        !d.Button(id::kFileInput)->isChecked() || !d.Button(id::kScannerInput)->isEnabled();
    return d.Button(id::kSelectSource)->isEnabled() == source;
  }

  fs::path out_;
  std::function<void(const ProcessJob&)> onJob_;
  std::vector<std::string> opened_;
  bool openable_ = true;      // whether the desktop has a program for the test's file
  std::uint64_t memory_ = 0;  // the window's memory limit; 0: its default
};

// --- Continuous scanner capture -------------------------------------------------------------

TEST_F(RunsTest, ThreeSheetsFromStartNumberTenEachOnItsOwnWorker) {
  auto d = Open(false);
  d->UpDown(id::kStartNoUpDown)->setValue(10);
  // Every job waits until all three have arrived: they can only meet if each runs on a thread of
  // its own while the loop goes on scanning.
  std::mutex m;
  std::condition_variable cv;
  std::set<std::thread::id> threads;
  int arrived = 0, met = 0;
  std::vector<std::string> paths;
  onJob_ = [&](const ProcessJob& job) {
    std::unique_lock lock(m);
    threads.insert(std::this_thread::get_id());
    paths.push_back(job.outputPath);
    ++arrived;
    cv.notify_all();
    if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 3; })) ++met;
  };
  const std::thread::id gui = std::this_thread::get_id();
  ScanDriver driver({{.device = "test:0", .resolution = 75},
                     {.resolution = 75},
                     {.resolution = 75},
                     {.kind = ScanStep::kCancel}});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_EQ(driver.Dialogs(), 4);
  EXPECT_EQ(met, 3);
  EXPECT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads.count(gui), 0u);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Out("a010.bmp"), Out("a011.bmp"), Out("a012.bmp")}));
  for (const char* f : {"a010.bmp", "a011.bmp", "a012.bmp"}) EXPECT_TRUE(Exists(f)) << f;
  EXPECT_FALSE(Exists("a013.bmp"));
  EXPECT_EQ(d->UpDown(id::kStartNoUpDown)->value(), 10);
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Cue("haitt.wav"), Cue("tugi.wav"), Cue("tugi.wav"), Cue("tugi.wav"),
                                Cue("aya.wav"), Box(kEndRun, Buttons::kYesNo)}));
  EXPECT_TRUE(CommandButtonsEnabled(*d));
}

TEST_F(RunsTest, CancelledOrClosedScanAsksWhetherToEnd) {
  auto d = Open(false);
  bool lockedDuringScan = false;
  ScanDriver driver(
      {{.device = "test:0",
        .kind = ScanStep::kCancel,
        .look = [&](ScanDialog&) { lockedDuringScan = !d->Button(id::kClose)->isEnabled(); }},
       {.kind = ScanStep::kCloseBox}});
  notifier_.ScriptAnswers({Answer::kNo, Answer::kYes});
  d->Button(id::kOk)->click();

  EXPECT_EQ(driver.Dialogs(), 2);
  EXPECT_TRUE(lockedDuringScan);
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Cue("haitt.wav"), Cue("aya.wav"), Box(kEndRun, Buttons::kYesNo),
                                Cue("un.wav"), Cue("aya.wav"), Box(kEndRun, Buttons::kYesNo)}));
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_TRUE(CommandButtonsEnabled(*d));
}

TEST_F(RunsTest, OneBitSheetBringsTheDepthQuestionAndOneAcquisitionOfAnyMode) {
  const std::string pbm = (TempPath() / "line.pbm").string();
  std::ofstream(pbm, std::ios::binary) << std::string("P4\n8 2\n\xF0\x0F", 9);
  auto d = Open(false);
  auto modes = [](ScanDialog& s) {
    return s.findChild<QComboBox*>(QStringLiteral("mode"))->count();
  };
  int anyModes = 0, colourModes = 0;
  ScanDriver driver(
      {{.device = "pnm:0", .pnmFile = pbm},
       {.device = "test:0",
        .mode = "Color",
        .resolution = 75,
        .look = [&](ScanDialog& s) { anyModes = modes(s); }},
       {.kind = ScanStep::kCancel, .look = [&](ScanDialog& s) { colourModes = modes(s); }}});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_EQ(anyModes, 2);     // Gray and Color
  EXPECT_EQ(colourModes, 1);  // Color again
  // The refused sheet used no number.
  EXPECT_TRUE(Exists("a000.bmp"));
  EXPECT_FALSE(Exists("a001.bmp"));
  EXPECT_EQ(
      notifier_.Events(),
      (std::vector<Event>{
          Cue("haitt.wav"), Cue("iya.wav"),
          Box("入力画像はフルカラー/256色でなければなりません。\n続けますか", Buttons::kYesNo),
          Cue("un.wav"), Cue("tugi.wav"), Cue("aya.wav"), Box(kEndRun, Buttons::kYesNo)}));
}

TEST_F(RunsTest, ScanDialogOpensOnTheLastScansChoicesAndClosingStoresThem) {
  // The device as something else left it: the profile's choices win over it.
  const Loaded<void*> opened = OpenScanner("test:0");
  void* test = opened.value;
  ASSERT_NE(test, nullptr) << opened.result.reason;
  ASSERT_EQ(SetScanOption(test, "resolution", "300").reason, "");
  ASSERT_EQ(SetScanOption(test, "source", "Automatic Document Feeder").reason, "");
  WriteProfile("[Scan]\nDevice=test:0\nMode=Color\nDepth=8\nResolution=75\nSource=Flatbed\n");
  auto d = Open(false);
  std::string shown;
  const auto combo = [](ScanDialog& s, const char* name) {
    return s.findChild<QComboBox*>(QString::fromLatin1(name))->currentText().toStdString();
  };
  ScanDriver driver({{.resolution = 150}, {.kind = ScanStep::kCancel}});
  driver.onReady = [&] {
    if (!shown.empty()) return;
    auto& s = *qobject_cast<ScanDialog*>(QApplication::activeModalWidget());
    shown = combo(s, "device") + "|" + combo(s, "resolution") + "|" + combo(s, "source");
  };
  notifier_.ScriptAnswers({Answer::kYes});
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();
  EXPECT_EQ(shown, "Noname frontend-tester virtual device (test:0)|75|Flatbed");
  EXPECT_TRUE(Exists("a000.bmp"));

  d->reject();
  const std::string profile = ReadProfile();
  EXPECT_NE(profile.find("[Scan]\nDevice=test:0\nMode=Color\nDepth=8\nResolution=150\n"
                         "Source=Flatbed\n"),
            std::string::npos)
      << profile;
  SetScanOption(test, "source", "Flatbed");
}

TEST_F(RunsTest, FailingDeviceGivesNoImageItsMessageAndTheLoopQuestion) {
  auto d = Open(false);
  ScanDriver driver(
      {{.device = "test:0", .options = {{"read-return-value", "SANE_STATUS_JAMMED"}}}});
  d->Button(id::kOk)->click();

  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{
                Cue("haitt.wav"),
                Box("スキャナーから読み込めませんでした\n" + SaneStatusText(6)),  // jammed
                Cue("aya.wav"), Box(kEndRun, Buttons::kYesNo)}));
}

// The loop hands the sheet over and reopens the scan dialog at once. The first job is held until
// the next dialog stands ready, so a loop that waited for its job would never get there.
TEST_F(RunsTest, CaptureLoopReopensTheScanDialogWithoutWaitingForTheJob) {
  auto d = Open(false);
  d->CheckBox(id::kThinMain)->setChecked(true);
  std::mutex m;
  std::condition_variable cv;
  bool reopened = false;
  int jobs = 0;
  std::vector<double> jobMs;
  onJob_ = [&](const ProcessJob&) {
    std::unique_lock lock(m);
    if (jobs++ == 0) cv.wait_for(lock, std::chrono::seconds(10), [&] { return reopened; });
  };
  ScanDriver driver({{.device = "test:0", .resolution = 300, .options = {{"test-picture", "Grid"}}},
                     {.resolution = 300},
                     {.resolution = 300},
                     {.kind = ScanStep::kCancel}});
  bool heldWhenReady = false;
  driver.onReady = [&] {
    std::lock_guard lock(m);
    if (driver.Dialogs() == 2) {
      heldWhenReady = ScanEngine().Running() == 1;
      reopened = true;
      cv.notify_all();
    }
  };
  d->Button(id::kOk)->click();
  ScanEngine().WaitAll();

  EXPECT_TRUE(heldWhenReady);
  // How soon it reopens is bench_capture's to measure.
  EXPECT_EQ(driver.ReopenTimes().size(), 3u);
  for (const char* f : {"a000.bmp", "a001.bmp", "a002.bmp"}) EXPECT_TRUE(Exists(f)) << f;
}

TEST_F(RunsTest, ClosingWaitsForJobsStillWriting) {
  auto d = Open(false);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  onJob_ = [&](const ProcessJob&) {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
  };
  ScanDriver driver({{.device = "test:0", .resolution = 75}, {.kind = ScanStep::kCancel}});
  d->Button(id::kOk)->click();
  ASSERT_EQ(ScanEngine().Running(), 1);

  // The close button shows the wait with the count, and lets the job finish before the end.
  QString shown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != QStringLiteral("workerWait") || !shown.isEmpty()) return;
    shown = w->findChild<QLabel*>(QStringLiteral("count"))->text();
    std::lock_guard lock(m);
    release = true;
    cv.notify_all();
  });
  watch.start(0);
  d->Button(id::kClose)->click();
  EXPECT_EQ(shown.toStdString(), "処理中の画像を書き込んでいます\n残り 1 枚");
  EXPECT_EQ(ScanEngine().Running(), 0);
  EXPECT_TRUE(Exists("a000.bmp"));
  EXPECT_EQ(d->result(), QDialog::Rejected);
}

// --- File-list batch ------------------------------------------------------------------------

TEST_F(RunsTest, FileBatchOfThreeWithAFailedLoadAnsweredYes) {
  auto d = Open(true);
  const std::string a = WriteBmp("s1.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string missing = (TempPath() / "missing.bmp").string();
  const std::string c = WriteBmp("s3.bmp", Sheet(16, 12, 8, 3, -1));
  for (const auto& p : {a, missing, c}) d->FileList()->addItem(QString::fromStdString(p));
  d->FileList()->item(1)->setSelected(true);
  std::vector<int> barBeforeJob;
  std::vector<bool> locked;
  onJob_ = [&](const ProcessJob&) {
    barBeforeJob.push_back(d->progressDialog().ProgressPos());
    locked.push_back(!d->Button(id::kOk)->isEnabled());
  };
  d->Button(id::kOk)->click();

  EXPECT_TRUE(Exists("a000.bmp"));
  EXPECT_FALSE(Exists("a001.bmp"));
  EXPECT_TRUE(Exists("a002.bmp"));
  EXPECT_EQ(barBeforeJob, (std::vector<int>{0, 66}));
  EXPECT_EQ(locked, (std::vector<bool>{true, true}));
  EXPECT_EQ(d->progressDialog().ProgressPos(), 100);
  EXPECT_FALSE(d->progressDialog().isVisible());
  EXPECT_TRUE(d->FileList()->selectedItems().isEmpty());
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Cue("haitt.wav"), Cue("un.wav"),
                                Box(LoadFailedAsk(missing, NoFileReason(missing)), Buttons::kYesNo),
                                Cue("un.wav"), Cue("tugi.wav")}));
  EXPECT_TRUE(CommandButtonsEnabled(*d));
}

// A sheet whose working set passes the window's memory limit is refused before it is read, told
// with both sizes; its number stays used and the batch goes on.
TEST_F(RunsTest, FileBatchRefusesASheetThatCouldNeverFitTheWindowsMemory) {
  memory_ = 20 << 10;
  auto d = Open(true);
  const std::string small = WriteBmp("s1.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string big = WriteBmp("s2.bmp", Sheet(200, 150, 24, 3, -1));
  for (const auto& p : {big, small}) d->FileList()->addItem(QString::fromStdString(p));
  d->Button(id::kOk)->click();
  EXPECT_FALSE(Exists("a000.bmp"));
  EXPECT_TRUE(Exists("a001.bmp"));
  const std::vector<std::string> boxes = notifier_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("メモリの上限を超えるため処理出来ません\nﾌｧｲﾙ=" + big + "\n必要=", 0),
            0u)
      << boxes[0];
  EXPECT_NE(boxes[0].find(" 上限=20K"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("--max-memory"), std::string::npos) << boxes[0];
  EXPECT_TRUE(CommandButtonsEnabled(*d));
}

// Why a file was not taken is said in the window's language, before the question: a BMP cut
// short, one whose header asks for an absurd size, a file that is not there, and a sheet past the
// window's memory (told, not asked).
TEST_F(RunsTest, FileBatchSaysWhyAFileWasNotTakenInTheWindowsLanguage) {
  memory_ = 20 << 10;
  const std::string good = WriteBmp("good.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string cut = WriteBmp("cut.bmp", Sheet(16, 12, 24, 3, -1));
  const std::uintmax_t left = fs::file_size(cut) - 10 - 54;
  fs::resize_file(cut, fs::file_size(cut) - 10);
  const std::string absurd = WriteBmp("absurd.bmp", Sheet(16, 12, 24, 3, -1));
  {
    std::fstream f(absurd, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(18);
    const char width[4] = {static_cast<char>(0xC0), static_cast<char>(0xC6), 0x2D, 0};  // 3000000
    f.write(width, 4);
  }
  const std::string missing = (TempPath() / "missing.bmp").string();
  const std::string big = WriteBmp("big.bmp", Sheet(200, 150, 24, 3, -1));
  struct Case {
    const char* what;
    std::string file;
    std::string japanese, english;  // the box, whole; or its start where it tells sizes
    bool asked;
  };
  const std::string n = std::to_string(left);
  const Case cases[] = {
      {"cut short", cut,
       LoadFailedAsk(cut, "ﾌｧｲﾙが途中で切れています: 画素に576ﾊﾞｲﾄ必要で残りは" + n + "ﾊﾞｲﾄです"),
       "Reading the file failed\n[" + cut + "]\nfile truncated: the pixel rows need 576 bytes, " +
           n + " are left\nGo on?",
       true},
      {"absurd header", absurd, LoadFailedAsk(absurd, "3000000×12ﾋﾟｸｾﾙの画像は大き過ぎます"),
       "Reading the file failed\n[" + absurd + "]\nimage of 3000000 x 12 pixels is larger than " +
           "the largest sheet\nGo on?",
       true},
      {"not there", missing, LoadFailedAsk(missing, NoFileReason(missing)),
       "Reading the file failed\n[" + missing + "]\ncannot open " + missing + ": " +
           std::strerror(ENOENT) + "\nGo on?",
       true},
      {"past the memory", big, "メモリの上限を超えるため処理出来ません\nﾌｧｲﾙ=" + big + "\n必要=",
       "The sheet needs more memory than the window may use\nFile=" + big + "\nNeeds=", false},
  };
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    UseInterfaceLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (language == Language::kEnglish ? ", English" : ""));
      auto d = Open(true);
      for (const auto& p : {c.file, good}) d->FileList()->addItem(QString::fromStdString(p));
      notifier_.ScriptAnswers({Answer::kYes});
      d->Button(id::kOk)->click();
      const std::string& want = language == Language::kEnglish ? c.english : c.japanese;
      const std::vector<Event> events = notifier_.Events();
      const auto box = std::find_if(events.begin(), events.end(),
                                    [](const Event& e) { return e.kind == Event::kBox; });
      ASSERT_NE(box, events.end());
      if (c.asked)
        EXPECT_EQ(*box, Box(want, Buttons::kYesNo));
      else
        EXPECT_EQ(box->text.rfind(want, 0), 0u) << box->text;
      EXPECT_TRUE(Exists("a001.bmp"));
      fs::remove(out_ / "a001.bmp");
      d.reset();
    }
  }
  UseInterfaceLanguage(Language::kJapanese);
}

// A bad entry in the middle: Yes skips it (its number stays used), No ends the batch there.
TEST_F(RunsTest, FileBatchBadEntryAnsweredYesOrNo) {
  const std::string good = WriteBmp("good.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string mono = (TempPath() / "mono.bmp").string();
  {
    UniqueDib one(CreateDib(8, 8, 1));
    std::memset(DibPixels(one.get()), 0, DibStride(8, 1) * 8);
    ASSERT_TRUE(WriteBmpFile(one.get(), mono).ok());
  }
  const std::string missing = (TempPath() / "missing.bmp").string();
  const Event depthAsk =
      Box("入力画像は16万色/256色でなければなりません\nﾌｧｲﾙ=" + mono + "\n色=1Bit\n続けますか",
          Buttons::kYesNo);
  const Event loadAsk = Box(LoadFailedAsk(missing, NoFileReason(missing)), Buttons::kYesNo);
  struct Case {
    std::string bad;
    Answer answer;
    bool lastWritten;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {mono,
       Answer::kYes,
       true,
       {Cue("haitt.wav"), Cue("un.wav"), Cue("iya.wav"), depthAsk, Cue("un.wav"), Cue("tugi.wav")}},
      {mono,
       Answer::kNo,
       false,
       {Cue("haitt.wav"), Cue("un.wav"), Cue("iya.wav"), depthAsk, Cue("aya.wav"),
        Cue("tugi.wav")}},
      {missing,
       Answer::kNo,
       false,
       {Cue("haitt.wav"), Cue("un.wav"), loadAsk, Cue("aya.wav"), Cue("tugi.wav")}},
  };
  for (const auto& c : cases) {
    fs::remove_all(out_);
    fs::create_directories(out_);
    auto d = Open(true);
    for (const auto& p : {good, c.bad, good}) d->FileList()->addItem(QString::fromStdString(p));
    notifier_.ScriptAnswers({c.answer});
    d->Button(id::kOk)->click();
    const std::string what = c.bad + (c.answer == Answer::kYes ? " yes" : " no");
    EXPECT_TRUE(Exists("a000.bmp")) << what;
    EXPECT_FALSE(Exists("a001.bmp")) << what;
    EXPECT_EQ(Exists("a002.bmp"), c.lastWritten) << what;
    EXPECT_FALSE(d->progressDialog().Exists()) << what;
    EXPECT_EQ(notifier_.Events(), c.events) << what;
    EXPECT_TRUE(CommandButtonsEnabled(*d)) << what;
  }
}

// The bar shows done × 100 / count: long batches end at 100 too.
TEST_F(RunsTest, ProgressEndsAtOneHundredWhateverTheCount) {
  const std::string sheet = WriteBmp("s.bmp", Sheet(8, 8, 24, 2, -1));
  for (int count : {60, 101}) {
    fs::remove_all(out_);
    fs::create_directories(out_);
    auto d = Open(true);
    for (int i = 0; i < count; ++i) d->FileList()->addItem(QString::fromStdString(sheet));
    std::vector<int> bar;
    onJob_ = [&](const ProcessJob&) { bar.push_back(d->progressDialog().ProgressPos()); };
    d->Button(id::kOk)->click();
    ASSERT_EQ(bar.size(), std::size_t(count));
    EXPECT_EQ(bar[std::size_t(count / 2)], count / 2 * 100 / count) << count;
    EXPECT_EQ(d->progressDialog().ProgressPos(), 100) << count;
  }
}

TEST_F(RunsTest, EmptyListRefusesWithoutAProgressWindow) {
  auto d = Open(true);
  d->show();
  QApplication::setActiveWindow(d.get());
  bool shown = false;
  QTimer spy;
  QObject::connect(&spy, &QTimer::timeout,
                   [&] { shown = shown || d->progressDialog().isVisible(); });
  spy.start(0);
  std::ofstream(out_ / "a000.bmp") << "there";  // the first name is taken: still not asked
  d->Button(id::kOk)->click();

  EXPECT_FALSE(shown);
  EXPECT_FALSE(d->progressDialog().Exists());
  EXPECT_EQ(d->focusWidget(), d->Button(id::kAddFiles));
  // Told before the run's opening checks: no cue of a run that starts, no question about a
  // first file that is there.
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Cue("iya.wav"), Box("入力ﾌｧｲﾙを指定して下さい")}));
  // No run took the buttons: they stand as the file input leaves them.
  for (int b : {id::kTest, id::kOk, id::kClose, id::kReset, id::kComposite})
    EXPECT_TRUE(d->Button(b)->isEnabled()) << b;
}

TEST_F(RunsTest, FileListIsLockedWhileTheBatchRunsAndComesBackAsItWas) {
  // The list's buttons and the input mode; without a scanner its radio button stays off after.
  const int controls[] = {id::kAddFiles, id::kClear, id::kDelete, id::kScannerInput,
                          id::kFileInput};
  for (const int scanner : {1, 0}) {
    script_.scannerAvailable = scanner;
    fs::remove_all(out_);  // no question about the last round's first file
    fs::create_directories(out_);
    auto d = Open(true);
    const std::string sheet = WriteBmp("s.bmp", Sheet(16, 12, 24, 3, -1));
    for (int i = 0; i < 2; ++i) d->FileList()->addItem(QString::fromStdString(sheet));
    std::vector<bool> during;
    onJob_ = [&](const ProcessJob&) {
      for (int c : controls) during.push_back(d->Control(c)->isEnabled());
    };
    d->Button(id::kOk)->click();

    EXPECT_EQ(during, std::vector<bool>(10, false)) << scanner;
    EXPECT_EQ(d->FileList()->count(), 2);
    for (int c : controls)
      EXPECT_EQ(d->Control(c)->isEnabled(), c != id::kScannerInput || scanner == 1)
          << c << " " << scanner;
  }
}

TEST_F(RunsTest, CancelInTheProgressWindowEndsTheBatchBeforeItsNextSheet) {
  auto d = Open(true);
  const std::string sheet = WriteBmp("s.bmp", Sheet(16, 12, 24, 3, -1));
  for (int i = 0; i < 3; ++i) d->FileList()->addItem(QString::fromStdString(sheet));
  int jobs = 0;
  onJob_ = [&](const ProcessJob&) {
    // Cancel pressed while the first sheet is in hand: the window's thread handles it at once.
    if (jobs++ == 0) {
      QPushButton* cancel = d->progressDialog().findChild<QPushButton*>(QStringLiteral("2"));
      QMetaObject::invokeMethod(
          cancel, [cancel] { cancel->click(); }, Qt::BlockingQueuedConnection);
    }
  };
  d->Button(id::kOk)->click();

  EXPECT_EQ(jobs, 1);
  EXPECT_TRUE(Exists("a000.bmp"));
  EXPECT_FALSE(Exists("a001.bmp"));
  EXPECT_FALSE(d->progressDialog().isVisible());
  EXPECT_FALSE(d->progressDialog().Exists());
  // What the bar showed when the window went, after the sheet in hand, with no update after it.
  EXPECT_EQ(d->progressDialog().ProgressPos(), 33);
  EXPECT_EQ(d->progressDialog().findChild<QLabel*>(QStringLiteral("1033"))->text().toStdString(),
            Out("a000.bmp"));
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Cue("haitt.wav"), Cue("un.wav"), Cue("tugi.wav")}));
  EXPECT_TRUE(CommandButtonsEnabled(*d));

  // The next batch (going on past the question about a000.bmp) opens a fresh window and runs to
  // its end.
  jobs = 1;
  notifier_.ScriptAnswers({Answer::kNo});
  d->Button(id::kOk)->click();
  EXPECT_EQ(jobs, 4);
  EXPECT_EQ(d->progressDialog().ProgressPos(), 100);
}

// --- Test run -------------------------------------------------------------------------------

// Before a batch starts: outputs that would replace listed sheets are named and nothing runs, and
// a folder another run writes into is left to it.
TEST_F(RunsTest, FileBatchNeverWritesOverItsSheetsNorIntoABusyFolder) {
  auto d = Open(true);
  const std::string a = WriteBmp("x.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string b = (out_ / "a001.bmp").string();  // the second sheet's own output name
  ASSERT_TRUE(WriteBmpFile(Sheet(16, 12, 24, 3, -1).get(), b).ok());
  const auto before = testing::ReadFileBytes(b);
  for (const auto& p : {a, b}) d->FileList()->addItem(QString::fromStdString(p));
  int jobs = 0;
  onJob_ = [&](const ProcessJob&) { ++jobs; };
  d->Button(id::kOk)->click();
  EXPECT_EQ(jobs, 0);
  EXPECT_FALSE(d->progressDialog().isVisible());
  EXPECT_EQ(testing::ReadFileBytes(b), before);
  EXPECT_FALSE(Exists("a000.bmp"));
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{
                Cue("haitt.wav"), Cue("un.wav"), Cue("iya.wav"),
                Box("出力ﾌｧｲﾙが入力ﾌｧｲﾙと同じため処理出来ません\n入力=" + b + "\n出力=" + b),
                Cue("tugi.wav")}));
  EXPECT_TRUE(CommandButtonsEnabled(*d));

  d->FileList()->clear();
  d->FileList()->addItem(QString::fromStdString(WriteBmp("s1.bmp", Sheet(16, 12, 24, 3, -1))));
  notifier_.Clear();
  {
    const FolderLock other(out_.string());
    ASSERT_TRUE(other.held());
    d->Button(id::kOk)->click();
  }
  EXPECT_EQ(jobs, 0);
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{
                Cue("iya.wav"),
                Box("ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰは他の処理が使用中です\nﾌｫﾙﾀﾞｰ=" + out_.string() + "/")}));
  d->Button(id::kOk)->click();
  EXPECT_EQ(jobs, 1);
}

// A template that numbers folders would write into folders the run neither locks nor cleans:
// refused by its template, for a run and a test run alike, before any sheet is read.
TEST_F(RunsTest, ATemplateThatNumbersItsFoldersIsRefused) {
  auto d = Open(true);
  fs::create_directories(out_ / "x0");
  fs::create_directories(out_ / "x1");
  d->Edit(id::kNameTemplate)->setText(QStringLiteral("x?/a.bmp"));
  for (const char* name : {"s1.bmp", "s2.bmp"})
    d->FileList()->addItem(QString::fromStdString(WriteBmp(name, Sheet(16, 12, 24, 3, -1))));
  d->FileList()->setCurrentRow(0);
  int jobs = 0;
  onJob_ = [&](const ProcessJob&) { ++jobs; };
  for (int button : {id::kOk, id::kTest}) {
    SCOPED_TRACE(button);
    notifier_.Clear();
    d->Button(button)->click();
    EXPECT_EQ(jobs, 0);
    EXPECT_EQ(
        notifier_.Events(),
        (std::vector<Event>{
            Cue("iya.wav"),
            Box("ファイル名テンプレートの'？'はフォルダー名には使えません\nﾃﾝﾌﾟﾚｰﾄ=x?/a.bmp")}));
  }
  EXPECT_TRUE(fs::is_empty(out_ / "x0"));
  EXPECT_TRUE(fs::is_empty(out_ / "x1"));
  EXPECT_TRUE(CommandButtonsEnabled(*d));
}

// Under the same name, two sheets of one name from two folders would leave one result: refused
// before any is written. A name too long is told in its turn as it would have been formed.
TEST_F(RunsTest, FileBatchRefusesTwoSheetsOfOneNameAndTellsARefusedNameAsFormed) {
  auto d = Open(true);
  d->CheckBox(id::kSameName)->setChecked(true);
  fs::create_directories(TempPath() / "d1");
  fs::create_directories(TempPath() / "d2");
  const std::string x1 = WriteBmp("d1/x.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string x2 = WriteBmp("d2/x.bmp", Sheet(16, 12, 24, 3, -1));
  for (const auto& p : {x1, x2}) d->FileList()->addItem(QString::fromStdString(p));
  int jobs = 0;
  onJob_ = [&](const ProcessJob&) { ++jobs; };
  d->Button(id::kOk)->click();
  EXPECT_EQ(jobs, 0);
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Cue("haitt.wav"), Cue("un.wav"), Cue("iya.wav"),
                                Box("出力ﾌｧｲﾙが他の入力ﾌｧｲﾙの出力と同じため処理出来ません\n入力=" +
                                    x1 + "\n入力=" + x2 + "\n出力=" + Out("x.bmp")),
                                Cue("tugi.wav")}));

  d->FileList()->clear();
  notifier_.Clear();
  const std::string longName = std::string(255 - out_.string().size(), 'l') + ".bmp";
  const std::string sheet = (TempPath() / longName).string();
  d->FileList()->addItem(QString::fromStdString(sheet));  // never read: its name is refused
  d->Button(id::kOk)->click();
  EXPECT_EQ(jobs, 0);
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Cue("haitt.wav"), Cue("un.wav"), Cue("iya.wav"),
                                Box("ファイル名が259バイトを超えるため処理出来ません\nﾌｧｲﾙ=" +
                                    (out_ / longName).string()),
                                Cue("tugi.wav")}));
}

// The test run's file is emptied before the sheet is read: a sheet of that name is refused.
TEST_F(RunsTest, TestRunRefusesASheetThatIsItsOwnTestFile) {
  auto d = Open(true);
  const std::string test = Out("a@@@@@.bmp");
  ASSERT_TRUE(WriteBmpFile(Sheet(16, 12, 24, 3, -1).get(), test).ok());
  const auto before = testing::ReadFileBytes(test);
  d->FileList()->addItem(QString::fromStdString(test));
  d->FileList()->item(0)->setSelected(true);
  d->Button(id::kTest)->click();
  EXPECT_EQ(testing::ReadFileBytes(test), before);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(
      notifier_.Events(),
      (std::vector<Event>{Cue("iya.wav"), Box("出力ﾌｧｲﾙが入力ﾌｧｲﾙと同じため処理出来ません\n入力=" +
                                              test + "\n出力=" + test)}));
}

TEST_F(RunsTest, TestRunFromTheFileList) {
  auto d = Open(true);
  d->CheckBox(id::kMakeMask)->setChecked(true);
  const std::string a = WriteBmp("s1.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string b = WriteBmp("s2.bmp", Sheet(16, 12, 8, -1, 4));
  for (const auto& p : {a, b}) d->FileList()->addItem(QString::fromStdString(p));

  // Two selected: refused, and nothing stays selected.
  d->FileList()->selectAll();
  d->Button(id::kTest)->click();
  EXPECT_TRUE(d->FileList()->selectedItems().isEmpty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{Cue("un.wav"), Cue("iya.wav"),
                                                    Box("リストボックスから一つ選択して下さい")}));

  // One selected: that one is processed, unselected, written without its mask and opened.
  notifier_.Clear();
  bool maskAsked = true;
  onJob_ = [&](const ProcessJob& job) {
    maskAsked = job.makeMask != 0 || job.maskOnBlack != 0 || !job.maskSuffix.empty();
  };
  d->FileList()->item(1)->setSelected(true);
  d->Button(id::kTest)->click();
  EXPECT_FALSE(maskAsked);
  EXPECT_TRUE(d->FileList()->selectedItems().isEmpty());
  EXPECT_EQ(opened_, std::vector<std::string>{Out("a@@@@@.bmp")});
  EXPECT_GT(fs::file_size(out_ / "a@@@@@.bmp"), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{Cue("un.wav")}));

  // Orvia Paint: the image and its mask, and the image is opened.
  opened_.clear();
  d->OnOutputTypeChosen(kOrviaPair);
  d->Edit(id::kNameTemplate)->setText(QStringLiteral("a???.orp"));
  d->FileList()->item(0)->setSelected(true);
  d->Button(id::kTest)->click();
  EXPECT_EQ(opened_, std::vector<std::string>{Out("a@@@@@.orp")});
  EXPECT_GT(fs::file_size(out_ / "a@@@@@.orp"), 0u);
  EXPECT_GT(fs::file_size(out_ / "a@@@@@.orl"), 0u);

  // A file that cannot be loaded: its message, and the emptied test file stays.
  opened_.clear();
  notifier_.Clear();
  fs::remove(b);
  d->FileList()->item(1)->setSelected(true);
  d->Button(id::kTest)->click();
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(fs::file_size(out_ / "a@@@@@.orp"), 0u);
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{Cue("un.wav"), Cue("aya.wav"),
                                                    Box("ファイル読み込みに失敗しました\n[" + b +
                                                        "] \n" + NoFileReason(b))}));
}

TEST_F(RunsTest, TestRunFromTheScanner) {
  auto d = Open(false);
  ScanDriver driver({{.device = "test:0", .resolution = 75}, {.kind = ScanStep::kCancel}});
  d->Button(id::kTest)->click();
  EXPECT_EQ(opened_, std::vector<std::string>{Out("a@@@@@.bmp")});
  EXPECT_GT(fs::file_size(out_ / "a@@@@@.bmp"), 0u);

  // Nothing scanned: the test ends without a word, the buttons live again.
  opened_.clear();
  notifier_.Clear();
  d->Button(id::kTest)->click();
  EXPECT_EQ(driver.Dialogs(), 2);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(notifier_.Events(), (std::vector<Event>{Cue("un.wav")}));
  EXPECT_TRUE(CommandButtonsEnabled(*d));
}

TEST_F(RunsTest, TestRunWithNoProgramToShowItSaysWhereTheFileIs) {
  auto d = Open(true);
  d->FileList()->addItem(QString::fromStdString(WriteBmp("s.bmp", Sheet(16, 12, 24, 3, -1))));
  d->FileList()->item(0)->setSelected(true);
  openable_ = false;
  d->Button(id::kTest)->click();
  EXPECT_GT(fs::file_size(out_ / "a@@@@@.bmp"), 0u);
  EXPECT_EQ(
      notifier_.Events(),
      (std::vector<Event>{Cue("un.wav"), Box("テスト結果を書き込みました\n" + Out("a@@@@@.bmp") +
                                             "\nこのファイルを開くプログラムがありません")}));
}

// --- Composite mode -------------------------------------------------------------------------

TEST_F(RunsTest, CompositeModeWithAnEightBitBase) {
  auto d = Open(true);
  const std::string base = WriteBmp("base.bmp", Sheet(16, 12, 8, 3, -1));
  const std::string sheet = WriteBmp("sheet.bmp", Sheet(16, 12, 8, -1, 6));
  const std::string small = WriteBmp("small.bmp", Sheet(8, 8, 24, -1, 2));
  script_.sheetFile = [&] { return base; };
  const QString off = QString::fromUtf8("合成ﾓｰﾄﾞにする"), on = QString::fromUtf8("合成ﾓｰﾄﾞ終了");

  // Cancel in the first question: nothing happens.
  notifier_.ScriptAnswers({Answer::kCancel});
  d->Button(id::kComposite)->click();
  EXPECT_EQ(d->Button(id::kComposite)->text(), off);
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Box("合成の元絵を１枚読みます", Buttons::kOkCancel)}));

  notifier_.Clear();
  d->Button(id::kComposite)->click();
  EXPECT_EQ(d->Button(id::kComposite)->text(), on);
  ASSERT_TRUE(d->compositeBase());
  EXPECT_EQ(DibDepth(d->compositeBase().get()), 24);
  EXPECT_EQ(
      notifier_.Events(),
      (std::vector<Event>{Box("合成の元絵を１枚読みます", Buttons::kOkCancel), Cue("haitt.wav")}));

  // A sheet of the base's size carries the base's bar; one of another size is refused.
  d->FileList()->addItem(QString::fromStdString(sheet));
  d->FileList()->addItem(QString::fromStdString(small));
  notifier_.Clear();
  d->Button(id::kOk)->click();
  UniqueDib out = LoadSheetFile(Out("a000.bmp")).dib;
  ASSERT_TRUE(out);
  const std::uint8_t* px = DibPixels(out.get());
  const std::size_t stride = DibStride(16, 8);
  EXPECT_EQ(px[8 * stride + 3], 12);   // the base's column
  EXPECT_EQ(px[6 * stride + 10], 12);  // the sheet's row
  EXPECT_EQ(px[9 * stride + 10], 11);  // neither
  EXPECT_FALSE(Exists("a001.bmp"));
  const auto boxes = notifier_.Boxes();
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "合成する２枚の画像の大きさが異なります\n 元画像=(16,12) 今回の画像=(8,8)"});
  EXPECT_EQ(d->Button(id::kComposite)->text(), on);

  // Leaving: No keeps the base, Yes lets it go.
  std::weak_ptr<const std::uint8_t> held = d->compositeBase();
  notifier_.Clear();
  notifier_.ScriptAnswers({Answer::kNo});
  d->Button(id::kComposite)->click();
  EXPECT_EQ(d->Button(id::kComposite)->text(), on);
  EXPECT_FALSE(held.expired());
  notifier_.ScriptAnswers({Answer::kYes});
  d->Button(id::kComposite)->click();
  EXPECT_EQ(d->Button(id::kComposite)->text(), off);
  EXPECT_FALSE(d->compositeBase());
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(notifier_.Events(),
            (std::vector<Event>{Box("合成モードを終了しますか", Buttons::kYesNo),
                                Box("合成モードを終了しますか", Buttons::kYesNo)}));

  // Reset while on ends the mode without a question.
  d->Button(id::kComposite)->click();
  ASSERT_EQ(d->Button(id::kComposite)->text(), on);
  notifier_.Clear();
  d->Button(id::kReset)->click();
  EXPECT_EQ(d->Button(id::kComposite)->text(), off);
  EXPECT_FALSE(d->compositeBase());
  for (const auto& box : notifier_.Boxes()) EXPECT_EQ(box.find("合成"), std::string::npos) << box;
}

TEST_F(RunsTest, CompositeBaseOfAnotherDepthOrNoneIsCancelled) {
  auto d = Open(true);
  std::string pick;
  script_.sheetFile = [&] { return pick; };
  struct Case {
    std::string file;  // empty: the picker is cancelled
    std::vector<Event> events;
  };
  const std::string mono = (TempPath() / "mono.bmp").string();
  {
    UniqueDib one(CreateDib(8, 8, 1));
    std::memset(DibPixels(one.get()), 0, DibStride(8, 1) * 8);
    ASSERT_TRUE(WriteBmpFile(one.get(), mono).ok());
  }
  const Event ask = Box("合成の元絵を１枚読みます", Buttons::kOkCancel);
  const Event cancelled = Box("合成はキャンセルされました");
  const Case cases[] = {
      {"", {ask, Cue("haitt.wav"), Cue("aya.wav"), cancelled}},
      {mono,
       {ask, Cue("haitt.wav"), Cue("iya.wav"),
        Box("入力画像はフルカラー/256色でなければなりません。"), cancelled}},
  };
  for (const auto& c : cases) {
    pick = c.file;
    notifier_.Clear();
    d->Button(id::kComposite)->click();
    EXPECT_EQ(notifier_.Events(), c.events) << c.file;
    EXPECT_FALSE(d->compositeBase());
    EXPECT_EQ(d->Button(id::kComposite)->text(), QString::fromUtf8("合成ﾓｰﾄﾞにする"));
    EXPECT_TRUE(CommandButtonsEnabled(*d));
  }
}

// The base's file is one of the run's own: no run, scanned or from files, nor the test run, may
// write over it.
TEST_F(RunsTest, NoRunWritesOverTheCompositeBasesFile) {
  struct Case {
    const char* name;
    const char* baseName;  // in the output folder
    bool fileInput;
    int button;
  };
  const Case cases[] = {
      {"the file batch", "a001.bmp", true, id::kOk},
      {"the scanner loop, numbered onto it", "a004.bmp", false, id::kOk},
      {"the test run", "a@@@@@.bmp", true, id::kTest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    auto d = Open(true);
    const std::string base = Out(c.baseName);
    ASSERT_TRUE(WriteBmpFile(Sheet(16, 12, 24, 3, -1).get(), base).ok());
    const auto before = fs::last_write_time(base);
    script_.sheetFile = [&] { return base; };
    d->Button(id::kComposite)->click();
    ASSERT_TRUE(d->compositeBase());
    const std::string sheet = WriteBmp("sheet.bmp", Sheet(16, 12, 24, -1, 6));
    d->FileList()->addItem(QString::fromStdString(sheet));
    d->FileList()->addItem(QString::fromStdString(sheet));
    d->FileList()->item(0)->setSelected(true);
    if (!c.fileInput) d->Button(id::kScannerInput)->click();
    notifier_.Clear();
    d->Button(c.button)->click();
    ScanEngine().WaitAll();

    const auto boxes = notifier_.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(),
              "出力ﾌｧｲﾙが入力ﾌｧｲﾙと同じため処理出来ません\n入力=" + base + "\n出力=" + base);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out_)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{c.baseName});
    EXPECT_EQ(fs::last_write_time(base), before);
  }
}

// PNG and TIFF sheets go wherever BMP ones go: the file batch (each page of a stack a sheet of
// its own, numbered on and counted in the progress bar), the test run and the composite base.
TEST_F(RunsTest, EverySheetFormatAndEachPageOfAStack) {
  auto d = Open(true);
  const std::string a = WriteBmp("s1.bmp", Sheet(16, 12, 24, 3, -1));
  const std::string p0 = WriteBmp("p0.bmp", Sheet(16, 12, 24, 5, -1));
  const std::string p1 = WriteBmp("p1.bmp", Sheet(16, 12, 8, -1, 4));
  const std::string stack = (TempPath() / "stack.tif").string();
  const std::string png = (TempPath() / "s1.png").string();
  ASSERT_EQ(fenrik::testing::RunProgram({"convert", p0, p1, a, "-compress", "LZW", stack}).exitCode,
            0);
  ASSERT_EQ(fenrik::testing::RunProgram({"convert", a, png}).exitCode, 0);
  const auto ReadAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const auto& p : {a, stack, png}) d->FileList()->addItem(QString::fromStdString(p));
  std::vector<int> barBeforeJob;
  onJob_ = [&](const ProcessJob&) { barBeforeJob.push_back(d->progressDialog().ProgressPos()); };
  d->Button(id::kOk)->click();
  EXPECT_EQ(barBeforeJob, (std::vector<int>{0, 20, 40, 60, 80}));
  EXPECT_EQ(d->progressDialog().ProgressPos(), 100);
  for (const char* name : {"a000.bmp", "a001.bmp", "a002.bmp", "a003.bmp", "a004.bmp"})
    EXPECT_TRUE(Exists(name)) << name;
  EXPECT_FALSE(Exists("a005.bmp"));
  EXPECT_EQ(ReadAll(Out("a003.bmp")), ReadAll(Out("a000.bmp")));  // the stack's last page is s1
  EXPECT_EQ(ReadAll(Out("a004.bmp")), ReadAll(Out("a000.bmp")));  // s1 as PNG
  EXPECT_NE(ReadAll(Out("a001.bmp")), ReadAll(Out("a000.bmp")));

  d->FileList()->item(2)->setSelected(true);
  d->Button(id::kTest)->click();
  EXPECT_EQ(opened_, std::vector<std::string>{Out("a@@@@@.bmp")});
  EXPECT_EQ(ReadAll(Out("a@@@@@.bmp")), ReadAll(Out("a000.bmp")));

  script_.sheetFile = [&] { return stack; };  // its first page, 24 bits
  notifier_.Clear();
  d->Button(id::kComposite)->click();
  ASSERT_TRUE(d->compositeBase());
  EXPECT_EQ(DibDepth(d->compositeBase().get()), 24);
  EXPECT_EQ(DibWidth(d->compositeBase().get()), 16);
}

}  // namespace
}  // namespace fenrik
