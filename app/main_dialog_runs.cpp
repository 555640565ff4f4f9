// The run and composite buttons of the main dialog: the opening checks, the scanner capture loop,
// the file batch with its progress window, the test run and composite mode.
#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>

#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "batch/job_tracker.h"
#include "batch/naming.h"
#include "common/cues.h"
#include "common/notifier.h"
#include "common/text.h"
#include "imaging/convert.h"
#include "imaging/imaging_service.h"
#include "lineart/process_job.h"
#include "scan/sane_options.h"
#include "scan/scanner_service.h"

#include <atomic>
#include <utility>

namespace fenrik {
namespace {

constexpr char kEndRunText[] = "連続処理を終了しますか";
constexpr char kScanDepthText[] = "入力画像はフルカラー/256色でなければなりません。\n続けますか";
constexpr char kEmptyListText[] = "入力ﾌｧｲﾙを指定して下さい";
constexpr char kLoadFailedAskText[] = "ファイル読み込みに失敗しました\n[%s] 続けますか";
constexpr char kFileDepthAskText[] =
    "入力画像は16万色/256色でなければなりません\nﾌｧｲﾙ=%s\n色=%dBit\n続けますか";
constexpr char kSelectOneText[] = "リストボックスから一つ選択して下さい";
constexpr char kLoadFailedText[] = "ファイル読み込みに失敗しました\n[%s] ";
constexpr char kTestDepthText[] = "入力画像は16万色/256色でなければなりません";
// Our own: the desktop has no program to show the test's file.
constexpr char kTestNotOpenedText[] =
    "テスト結果を書き込みました\n%s\nこのファイルを開くプログラムがありません";
constexpr char kCompositeAskText[] = "合成の元絵を１枚読みます";
constexpr char kCompositeCancelledText[] = "合成はキャンセルされました";
constexpr char kCompositeBaseDepthText[] = "入力画像はフルカラー/256色でなければなりません。";
constexpr char kLeaveCompositeText[] = "合成モードを終了しますか";
// Our own: the 24-bit copy of an 8-bit base could not be made.
constexpr char kCompositeNoMemoryText[] = "メモリが不足しているため合成の元絵を保持出来ません";
constexpr char kCompositeOn[] = "合成ﾓｰﾄﾞ終了";
constexpr char kCompositeOff[] = "合成ﾓｰﾄﾞにする";

bool DepthAccepted(int depth) { return depth == 24 || depth == 8; }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

void TellNameTooLong(const std::string& name) {
  CurrentNotifier().Tell(cue::kIya, FillText(kNameTooLongText, {name}));
}

// The capture loop's side of a stack in the feeder: each sheet is handed over as the loop hands
// over a single one, and the jobs of each press are counted for the dialog's closing line.
class CaptureTaker : public SheetTaker {
 public:
  using HandOver = MainDialog::HandOver;
  // Hands one sheet over; `ended` is called when its job has ended, with whether it was written.
  using HandOverFn = std::function<HandOver(UniqueDib, std::function<void(bool written)> ended)>;

  explicit CaptureTaker(HandOverFn handOver) : handOver_(std::move(handOver)) {}

  void BeginStack() override {
    counts_ = std::make_shared<Counts>();
    refusal_ = HandOver::kNothing;
  }
  bool Take(UniqueDib sheet) override {
    std::shared_ptr<Counts> counts = counts_;
    counts->pending.fetch_add(1);
    const HandOver h = handOver_(std::move(sheet), [counts](bool written) {
      if (written) counts->written.fetch_add(1);
      counts->pending.fetch_sub(1);
    });
    if (h == HandOver::kTaken) return true;
    counts->pending.fetch_sub(1);
    refusal_ = h;
    return false;
  }
  int Pending() const override { return counts_->pending.load(); }
  int Written() const override { return counts_->written.load(); }

  // Why the last stack refused a sheet (kNothing when it did not); asked once.
  HandOver TakeRefusal() { return std::exchange(refusal_, HandOver::kNothing); }

 private:
  // Shared with the jobs, which may end after the press (or the loop) is over.
  struct Counts {
    std::atomic<int> pending{0};
    std::atomic<int> written{0};
  };
  HandOverFn handOver_;
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
  HandOver refusal_ = HandOver::kNothing;
};

}  // namespace

std::optional<NamePattern> MainDialog::ReadNamePattern() {
  NameRefusal why = NameRefusal::kNone;
  const std::string folder = Text(Edit(id::kOutputFolder));
  const std::string nameTemplate = Text(Edit(id::kNameTemplate));
  auto pattern = ParseNameTemplate(folder, nameTemplate, &why);
  if (!pattern) {
    if (why == NameRefusal::kNoDigitPlace)
      CurrentNotifier().Tell(cue::kIya, kNoDigitPlaceText);
    else
      TellNameTooLong(folder.size() > nameTemplate.size() ? folder : nameTemplate);
  }
  return pattern;
}

std::unique_ptr<ProcessJob> MainDialog::MakeJobFromDialog(UniqueDib sheet,
                                                          const std::string& outputPath) {
  auto job = std::make_unique<ProcessJob>();
  job->image = std::move(sheet);
  job->base = compositeBase_;
  job->outputPath = outputPath;
  job->maskSuffix = Text(Edit(id::kMaskSuffix));
  job->classifiedBits = 8;
  job->thresholdBlue = static_cast<std::uint8_t>(UpDown(id::kBlueUpDown)->value() & 0xFF);
  job->thresholdGreen = static_cast<std::uint8_t>(UpDown(id::kGreenUpDown)->value() & 0xFF);
  job->thresholdRed = static_cast<std::uint8_t>(UpDown(id::kRedUpDown)->value() & 0xFF);
  job->mainLineColor = working_.mainLine;
  job->boundaryLineColor = working_.boundaryLine;
  job->backgroundColor = working_.background;
  const auto state = [this](int id) { return CheckBox(id)->isChecked() ? 1 : 0; };
  job->rotate = state(id::kRotate);
  job->noProcessing = state(id::kNoProcessing);
  job->thinBoundaryLine = state(id::kThinBoundary);
  job->thinMainLine = state(id::kThinMain);
  job->makeMask = state(id::kMakeMask);
  job->maskOnBlack = state(id::kMaskOnBlack);
  job->outputType = settings_.outputType;
  return job;
}

void MainDialog::RunJob(std::unique_ptr<ProcessJob> job) {
  if (services_.runJob)
    services_.runJob(std::move(job));
  else
    RunProcessJob(std::move(job));
}

void MainDialog::OnOK() {
  Notifier& n = CurrentNotifier();
  const bool sameName = CheckBox(id::kSameName)->isChecked();
  const auto pattern = ReadNamePattern();
  if (!pattern) return;
  const int counter = UpDown(id::kStartNoUpDown)->value();
  const auto first = FormatOutputName(*pattern, counter);
  if (!first) {
    TellNameTooLong(pattern->folder + pattern->prefix + pattern->suffix);
    return;
  }
  if (!sameName && OutputFileExists(*first) &&
      n.Ask(cue::kEe, kFirstNameExistsText, Buttons::kYesNo) == Answer::kYes)
    return;
  if (!ProbeOutputFolder(*first)) {
    n.Tell(cue::kIya, kFolderUnusableText);
    Edit(id::kOutputFolder)->setFocus();
    return;
  }
  n.PlayCue(cue::kHaitt);

  if (Button(id::kFileInput)->isChecked()) {
    EnableCommandButtons(false);
    n.PlayCue(cue::kUn);
    RunFileBatch(*pattern, counter, sameName);
    n.PlayCue(cue::kTugi);
    LockFileList(false);
    EnableCommandButtons(true);
    return;
  }
  RunScannerLoop(*pattern, counter);
}

void MainDialog::RunScannerLoop(const NamePattern& pattern, int counter) {
  Notifier& n = CurrentNotifier();
  unsigned mask = kPixelTypeColor;
  CaptureTaker taker([&](UniqueDib sheet, std::function<void(bool)> ended) {
    return HandOverSheet(std::move(sheet), pattern, counter, std::move(ended));
  });
  for (;;) {
    EnableCommandButtons(false);
    Acquisition got = AcquireSheets(mask, &taker);
    EnableCommandButtons(true);
    mask = kPixelTypeColor;
    // A stack that a refused sheet ended is answered here, as a single sheet is.
    HandOver handed = taker.TakeRefusal();
    if (got.sheet) handed = HandOverSheet(std::move(got.sheet), pattern, counter, {});
    if (handed == HandOver::kDepthRefused) {
      if (n.Ask(cue::kIya, kScanDepthText, Buttons::kYesNo) != Answer::kYes) break;
      n.PlayCue(cue::kUn);
      mask = kPixelTypeAny;
      continue;
    }
    // The counter has outgrown the name's 259 bytes: no later sheet can be named either.
    if (handed == HandOver::kNameTooLong) break;
    if (handed == HandOver::kTaken) continue;
    // The feeder was read to its end and the dialog said what was written: the run is over.
    if (got.stacks > 0) break;
    if (n.Ask(cue::kAya, kEndRunText, Buttons::kYesNo) == Answer::kYes) break;
    n.PlayCue(cue::kUn);
  }
}

MainDialog::HandOver MainDialog::HandOverSheet(UniqueDib sheet, const NamePattern& pattern,
                                               int& counter, std::function<void(bool)> ended) {
  if (!sheet) return HandOver::kNothing;
  if (!DepthAccepted(TWAIN_DibDepth(sheet.get()))) return HandOver::kDepthRefused;
  emit sheetAcquired(sheet.get());
  const auto name = FormatOutputName(pattern, counter);
  if (!name) {
    TellNameTooLong(pattern.folder + pattern.prefix + std::to_string(counter) + pattern.suffix);
    return HandOver::kNameTooLong;
  }
  // std::function wants a copyable callable: the job travels in a shared holder.
  auto holder =
      std::make_shared<std::unique_ptr<ProcessJob>>(MakeJobFromDialog(std::move(sheet), *name));
  auto run = services_.runJob;
  ScanWorkers().Start([holder, run, ended = std::move(ended)] {
    if (run)
      run(std::move(*holder));
    else
      RunProcessJob(std::move(*holder));
    if (ended) ended(true);
  });
  ++counter;
  CurrentNotifier().PlayCue(cue::kTugi);
  return HandOver::kTaken;
}

void MainDialog::RunFileBatch(const NamePattern& pattern, int counter, bool sameName) {
  Notifier& n = CurrentNotifier();
  QListWidget* list = FileList();
  // The list as it stands now (it is locked while the batch runs).
  const std::vector<std::string> inputs = FilePaths();
  const int count = static_cast<int>(inputs.size());
  if (count == 0) {
    n.Tell(cue::kIya, kEmptyListText);
    Button(id::kAddFiles)->setFocus();
    return;
  }
  LockFileList(true);  // OnOK unlocks it, however the batch ends
  list->clearSelection();
  // Cancel (or closing the window) ends the batch before its next sheet.
  progress_.SetCancelHandler([this] { stopFlag_ = 1; });
  progress_.Create();
  progress_.SetProgressRange(0, 100);
  progress_.SetProgressPos(0);

  stopFlag_ = 0;
  int index = 0;
  int remaining = count;
  while (stopFlag_ != 1) {
    const std::string& input = inputs[std::size_t(index)];
    const auto name =
        sameName ? SameNameOutput(pattern, input) : FormatOutputName(pattern, counter++);
    if (name) {
      progress_.SetFileNames(input, *name);
      UniqueDib image(TWAIN_LoadNativeFromFilename(input.c_str()));
      if (!image) {
        if (n.Ask("", FillText(kLoadFailedAskText, {input}), Buttons::kYesNo) != Answer::kYes) {
          n.PlayCue(cue::kAya);
          progress_.Destroy();
          return;
        }
        n.PlayCue(cue::kUn);
      } else if (const int depth = TWAIN_DibDepth(image.get()); !DepthAccepted(depth)) {
        n.PlayCue(cue::kIya);
        const Answer a = n.ShowMessage(FillText(kFileDepthAskText, {input, std::to_string(depth)}),
                                       Buttons::kYesNo);
        image.reset();
        if (a != Answer::kYes) {
          n.PlayCue(cue::kAya);
          progress_.Destroy();
          return;
        }
        n.PlayCue(cue::kUn);
      } else {
        RunJob(MakeJobFromDialog(std::move(image), *name));
      }
    } else {
      TellNameTooLong(sameName ? input : pattern.folder + pattern.prefix + pattern.suffix);
    }
    --remaining;
    ++index;
    // done × 100 / count, so every batch ends at 100 whatever its length.
    progress_.SetProgressPos(index * 100 / count);
    if (remaining == 0) break;
    // Lets the window paint and its Cancel be pressed between sheets.
    QCoreApplication::processEvents();
  }
  progress_.SetProgressPos(index * 100 / count);
  if (progress_.Exists()) {
    QEventLoop pause;
    QTimer::singleShot(500, &pause, &QEventLoop::quit);
    pause.exec();
  }
  progress_.Destroy();
}

void MainDialog::OnTestButton() {
  Notifier& n = CurrentNotifier();
  const auto pattern = ReadNamePattern();
  if (!pattern) return;
  const auto name = TestOutputName(*pattern);
  if (!name) {
    TellNameTooLong(pattern->folder + pattern->prefix + "@@@@@" + pattern->suffix);
    return;
  }
  if (!PrepareEmptyOutput(*name)) {
    n.Tell(cue::kIya, kFolderUnusableText);
    Edit(id::kOutputFolder)->setFocus();
    return;
  }
  n.PlayCue(cue::kUn);

  UniqueDib sheet;
  if (Button(id::kFileInput)->isChecked()) {
    QListWidget* list = FileList();
    const auto selected = list->selectedItems();
    if (selected.size() != 1) {
      n.Tell(cue::kIya, kSelectOneText);
      list->clearSelection();
      return;
    }
    const std::string path = selected.front()->text().toStdString();
    list->clearSelection();
    sheet.reset(TWAIN_LoadNativeFromFilename(path.c_str()));
    if (!sheet) {
      n.Tell(cue::kAya, FillText(kLoadFailedText, {path}));
      return;
    }
  } else {
    EnableCommandButtons(false);
    sheet.reset(TWAIN_AcquireNative(kPixelTypeColor));
    EnableCommandButtons(true);
    if (!sheet) return;
  }
  if (!DepthAccepted(TWAIN_DibDepth(sheet.get()))) {
    n.Tell(cue::kIya, kTestDepthText);
    return;
  }
  auto job = MakeJobFromDialog(std::move(sheet), *name);
  job->makeMask = 0;
  job->maskOnBlack = 0;
  job->maskSuffix.clear();
  RunJob(std::move(job));
  const bool opened =
      services_.openFile
          ? services_.openFile(*name)
          : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(*name)));
  if (!opened) n.Tell("", FillText(kTestNotOpenedText, {*name}));
}

void MainDialog::OnCompositeButton() {
  Notifier& n = CurrentNotifier();
  if (compositeBase_) {
    if (n.Ask("", kLeaveCompositeText, Buttons::kYesNo) != Answer::kYes) return;
    EndCompositeMode();
    return;
  }
  if (n.Ask("", kCompositeAskText, Buttons::kOkCancel) != Answer::kOk) return;
  n.PlayCue(cue::kHaitt);
  EnableCommandButtons(false);
  UniqueDib image(Button(id::kFileInput)->isChecked() ? TWAIN_LoadNativeFromFilename(nullptr)
                                                      : TWAIN_AcquireNative(kPixelTypeColor));
  EnableCommandButtons(true);
  if (!image) {
    n.Tell(cue::kAya, kCompositeCancelledText);
    return;
  }
  const int depth = TWAIN_DibDepth(image.get());
  if (depth == 8) {
    UniqueDib wide(CreateDib(TWAIN_DibWidth(image.get()), TWAIN_DibHeight(image.get()), 24));
    if (!wide) {
      n.Tell(cue::kDame, kCompositeNoMemoryText);
      n.Tell("", kCompositeCancelledText);
      return;
    }
    ExpandTo24Bit(image.get(), wide.get());
    image = std::move(wide);
  } else if (depth != 24) {
    n.Tell(cue::kIya, kCompositeBaseDepthText);
    n.Tell("", kCompositeCancelledText);
    return;
  }
  compositeBase_ = ShareDib(std::move(image));
  Button(id::kComposite)->setText(QString::fromUtf8(kCompositeOn));
  emit jobSettingsChanged();
}

void MainDialog::OnSelectSource() { TWAIN_SelectImageSource(); }

void MainDialog::EndCompositeMode() {
  // Jobs that received the base keep their own reference: it is freed when the last one ends.
  compositeBase_.reset();
  Button(id::kComposite)->setText(QString::fromUtf8(kCompositeOff));
  emit jobSettingsChanged();
}

}  // namespace fenrik
