// The run and composite buttons of the main dialog: the opening checks, the scanner capture loop,
// the file batch with its progress window, the test run and composite mode. The runs themselves
// are the batch engine's; this file reads the controls, asks, and shows.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "app/other_handler.h"
#include "app/scan_dialog.h"
#include "app/sheet_sources.h"
#include "app/sheet_taker.h"
#include "app/source_dialog.h"
#include "batch/batch_engine.h"
#include "batch/make_job.h"
#include "batch/memory_budget.h"
#include "batch/naming.h"
#include "batch/output_folder.h"
#include "batch/overwrite_check.h"
#include "batch/process_sheet.h"
#include "batch/run_plan.h"
#include "batch/scan_intake.h"
#include "batch/sheet_cost.h"
#include "batch/sheet_threads.h"
#include "common/cues.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "imaging/checks.h"
#include "imaging/sheet_file.h"
#include "scan/sane_options.h"

namespace fenrik {
namespace {

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

QString Caption(TextId id) {
  const std::string_view t = SystemText(id);
  return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

void TellNameTooLong(const std::string& name) {
  CurrentNotifier().Tell(cue::kIya, SystemText(TextId::kNameTooLong, {name}));
}

// Runs `fn` on the thread `owner` lives in (the GUI thread) and waits for it.
template <typename Fn>
void OnThreadOf(QObject* owner, Fn fn) {
  if (QThread::currentThread() == owner->thread())
    fn();
  else
    QMetaObject::invokeMethod(owner, fn, Qt::BlockingQueuedConnection);
}

// The capture loop's side of a stack in the feeder: each sheet is handed over as the loop hands
// over a single one, and the jobs of each press are counted for the dialog's closing line. The
// sheets read and not yet written are held to the intake's memory budget, so that a feeder faster
// than the jobs cannot fill the memory.
class CaptureTaker : public SheetTaker {
 public:
  using HandOver = MainDialog::HandOver;
  // Hands one sheet over with its room in the budget; `ended` is called when its job has ended,
  // with whether it was written.
  using HandOverFn =
      std::function<HandOver(UniqueDib, MemoryHold, std::function<void(const Result&)> ended)>;

  // `work` tells, at each press, what the jobs will make of a sheet.
  CaptureTaker(HandOverFn handOver, ScanIntake& intake, std::function<SheetWork()> work)
      : handOver_(std::move(handOver)), intake_(intake), work_(std::move(work)) {}

  void BeginStack() override {
    counts_ = std::make_shared<Counts>();
    refusal_ = HandOver::kNothing;
    intake_.SetWork(work_());
  }
  std::shared_ptr<void> MakeRoom(const std::uint8_t* sheet) override {
    return intake_.MakeRoom(sheet);
  }
  bool Take(UniqueDib sheet, std::shared_ptr<void> hold) override {
    std::shared_ptr<Counts> counts = counts_;
    counts->pending.fetch_add(1);
    const HandOver h = handOver_(std::move(sheet), std::move(hold), [counts](const Result& r) {
      if (r.ok()) counts->written.fetch_add(1);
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
  ScanIntake& intake_;
  std::function<SheetWork()> work_;
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
  HandOver refusal_ = HandOver::kNothing;
};

// A folder that cannot take the run's files is told by its name; one that is not there is
// offered to be made. True once it has been made, so that the caller can look again.
bool MadeAfterAsking(const std::string& folder, const std::string& reason) {
  Notifier& n = CurrentNotifier();
  if (!OutputFolderMissing(folder)) {
    n.Tell(cue::kIya, WithReason(SystemText(TextId::kFolderNotWritable, {folder}), reason));
    return false;
  }
  if (n.Ask(cue::kIya, SystemText(TextId::kFolderMissingAsk, {folder}), Buttons::kYesNo) !=
      Answer::kYes)
    return false;
  const Result made = CreateOutputFolder(folder);
  if (made.ok()) return true;
  n.Tell(cue::kDame, WithReason(SystemText(TextId::kFolderNotCreated, {folder}), made.reason));
  return false;
}

}  // namespace

std::optional<NamePattern> MainDialog::ReadNamePattern() {
  PatternPlan plan = PlanNamePattern(Text(Edit(id::kOutputFolder)), Text(Edit(id::kNameTemplate)));
  if (plan.refusal) CurrentNotifier().Tell(cue::kIya, plan.refusal->text);
  return std::move(plan.pattern);
}

Settings MainDialog::JobSettings() const {
  Settings s = settings_;
  s.maskSuffix = Text(Edit(id::kMaskSuffix));
  s.thresholdBlue = UpDown(id::kBlueUpDown)->value();
  s.thresholdGreen = UpDown(id::kGreenUpDown)->value();
  s.thresholdRed = UpDown(id::kRedUpDown)->value();
  s.rotate = CheckBox(id::kRotate)->isChecked();
  s.noProcessing = CheckBox(id::kNoProcessing)->isChecked();
  s.thinBoundaryLine = CheckBox(id::kThinBoundary)->isChecked();
  s.thinMainLine = CheckBox(id::kThinMain)->isChecked();
  s.makeMask = CheckBox(id::kMakeMask)->isChecked();
  s.maskOnBlack = CheckBox(id::kMaskOnBlack)->isChecked();
  return s;
}

std::unique_ptr<ProcessJob> MainDialog::MakeJobFromDialog(UniqueDib sheet,
                                                          const std::string& outputPath) {
  return MakeJob(std::move(sheet), outputPath, JobSettings(), working_, compositeBase_);
}

void MainDialog::OnOK() {
  Notifier& n = CurrentNotifier();
  // Nothing to run is said before anything about the names the run would write.
  if (Button(id::kFileInput)->isChecked() && FileList()->count() == 0) {
    n.Tell(cue::kIya, SystemText(TextId::kEmptyList));
    Button(id::kAddFiles)->setFocus();
    return;
  }
  const bool sameName = CheckBox(id::kSameName)->isChecked();
  const OpeningPlan plan =
      PlanRunOpening(Text(Edit(id::kOutputFolder)), Text(Edit(id::kNameTemplate)),
                     UpDown(id::kStartNoUpDown)->value());
  if (!plan.opening) {
    n.Tell(cue::kIya, plan.refusal->text);
    return;
  }
  const RunOpening& opening = *plan.opening;
  if (!sameName && opening.firstNameExists &&
      n.Ask(cue::kEe, SystemText(TextId::kFirstNameExistsAsk, {opening.firstName}),
            Buttons::kYesNo) == Answer::kYes)
    return;
  // Held for the whole run, this window's or the tool's.
  OutputFolder probed = TakeOutputFolder(opening);
  const bool unusable =
      probed.refusal && probed.refusal->kind == PlanRefusal::Kind::kFolderUnusable;
  if (unusable && !MadeAfterAsking(probed.folder, probed.reason)) {
    Edit(id::kOutputFolder)->setFocus();
    return;
  }
  const OutputFolder folder = unusable ? TakeOutputFolder(opening) : std::move(probed);
  if (folder.refusal) {
    n.Tell(cue::kIya, folder.refusal->text);
    if (folder.refusal->kind == PlanRefusal::Kind::kFolderUnusable)
      Edit(id::kOutputFolder)->setFocus();
    return;
  }
  n.PlayCue(cue::kHaitt);

  if (Button(id::kFileInput)->isChecked()) {
    EnableCommandButtons(false);
    n.PlayCue(cue::kUn);
    RunFileBatch(opening.pattern, opening.firstNumber, sameName);
    n.PlayCue(cue::kTugi);
    LockFileList(false);
    EnableCommandButtons(true);
    if (closeAfterRun_) QMetaObject::invokeMethod(this, &MainDialog::reject, Qt::QueuedConnection);
    return;
  }
  RunScannerLoop(opening.pattern, opening.firstNumber);
}

void MainDialog::RunScannerLoop(const NamePattern& pattern, int counter) {
  Notifier& n = CurrentNotifier();
  // The sheets' names are not known yet: a run whose numbering would come to the base's file
  // does not start.
  if (const auto refused =
          PlanScanRun(pattern, counter, 0, compositeBase_ ? compositeBasePath_ : std::string(),
                      JobSettings())) {
    n.Tell(cue::kIya, refused->text);
    return;
  }
  ScanColorMode mode = ScanColorMode::kColor;
  ScanIntake intake(ScanEngine(), pattern, counter,
                    services_.scanMemory ? services_.scanMemory : DefaultMemoryLimit());
  CaptureTaker taker(
      [&](UniqueDib sheet, MemoryHold hold, std::function<void(const Result&)> ended) {
        return HandOverSheet(std::move(sheet), intake, std::move(hold), std::move(ended));
      },
      intake, [this] { return WorkOfSettings(JobSettings(), compositeBase_ != nullptr); });
  scanLoop_->Begin();
  for (;;) {
    EnableCommandButtons(false);
    Acquisition got = RunScanDialog(mode, &taker, scanLoop_, this);
    EnableCommandButtons(true);
    mode = ScanColorMode::kColor;
    // A stack that a refused sheet ended is answered here, as a single sheet is.
    HandOver handed = taker.TakeRefusal();
    // A single sheet is not held to the budget: it is the only one read until the next press.
    // The next dialog says what became of it once its job has ended.
    if (got.sheet) {
      const int number = intake.Taken() + 1;
      auto told = [loop = QPointer<ScanLoopView>(scanLoop_), serial = scanLoop_->serial(),
                   number](const Result& r) {
        const QString line =
            r.ok() && !r.written.empty()
                ? ScanLoopView::WrittenLine(number, QString::fromStdString(r.written.front()))
                : ScanLoopView::NotWrittenLine(number);
        QMetaObject::invokeMethod(
            qApp,
            [loop, serial, line] {
              if (loop) loop->SetStatus(serial, line);
            },
            Qt::QueuedConnection);
      };
      handed = HandOverSheet(std::move(got.sheet), intake, MemoryHold(), std::move(told));
    }
    if (handed == HandOver::kDepthRefused) {
      if (n.Ask(cue::kIya, SystemText(TextId::kScanDepthAsk), Buttons::kYesNo) != Answer::kYes)
        break;
      n.PlayCue(cue::kUn);
      mode = ScanColorMode::kAny;
      continue;
    }
    // The counter has outgrown the name's 259 bytes: no later sheet can be named either.
    if (handed == HandOver::kNameTooLong) break;
    if (handed == HandOver::kTaken) continue;
    // The feeder was read to its end and the dialog said what was written: the run is over.
    if (got.stacks > 0) break;
    if (n.Ask(cue::kAya, SystemText(TextId::kEndRunAsk), Buttons::kYesNo) == Answer::kYes) break;
    n.PlayCue(cue::kUn);
  }
  scanLoop_->End();
}

MainDialog::HandOver MainDialog::HandOverSheet(UniqueDib sheet, ScanIntake& intake, MemoryHold hold,
                                               std::function<void(const Result&)> ended) {
  if (!sheet) return HandOver::kNothing;
  if (!CheckSheetDepth(sheet.get()).ok()) return HandOver::kDepthRefused;
  scanLoop_->KeepSheet(sheet.get());
  // Each sheet gets the controls as they stand when it was acquired.
  const Intake in = intake.Take(
      std::move(sheet), JobSource{JobSettings(), working_, compositeBase_}, services_.runJob,
      [ended = std::move(ended)](const Result& r) {
        if (ended) ended(r);
      },
      std::move(hold));
  if (in.end == Intake::End::kNameTooLong) {
    TellNameTooLong(in.name);
    return HandOver::kNameTooLong;
  }
  CurrentNotifier().PlayCue(cue::kTugi);
  return HandOver::kTaken;
}

void MainDialog::RunFileBatch(const NamePattern& pattern, int counter, bool sameName) {
  Notifier& n = CurrentNotifier();
  // The list as it stands now (it is locked while the batch runs).
  const std::vector<std::string> inputs = FilePaths();
  if (inputs.empty()) {
    n.Tell(cue::kIya, SystemText(TextId::kEmptyList));
    Button(id::kAddFiles)->setFocus();
    focusBeforeLock_ = Button(id::kAddFiles);  // and there it stays once the buttons are back
    return;
  }
  LockFileList(true);  // OnOK unlocks it, however the batch ends
  FileList()->clearSelection();

  const JobSource source{JobSettings(), working_, compositeBase_};
  // A refused name is told in its turn; a refusal of the run before any sheet is written.
  const FileRunPlan plan =
      PlanFileRun(pattern, counter, sameName, inputs,
                  compositeBase_ ? compositeBasePath_ : std::string(), source.settings);
  if (!plan.refusals.empty()) {
    for (const PlanRefusal& r : plan.refusals) n.Tell(cue::kIya, r.text);
    return;
  }
  const std::vector<SheetEntry>& entries = plan.entries;
  const int sheets = static_cast<int>(entries.size());

  EngineHooks hooks;
  hooks.runJob = services_.runJob;
  // One sheet at a time: the window's limit refuses only a sheet that could never fit.
  const std::uint64_t memoryLimit =
      services_.scanMemory ? services_.scanMemory : DefaultMemoryLimit();
  const SheetWork work = WorkOfSettings(source.settings, compositeBase_ != nullptr);
  hooks.admit = [memoryLimit, work](const SheetTicket& t) {
    const auto shape = ShapeOfPage(*t.probe, t.page);
    return CheckSheetMemory(*t.input, t.page, t.pages, shape ? SheetWorkingSet(*shape, work) : 0,
                            memoryLimit, TextId::kSheetOverWindowMemory);
  };
  hooks.starting = [this](const SheetEntry& e) {
    OnThreadOf(&progress_, [&] { progress_.SetFileNames(e.input, e.output); });
  };
  // done × 100 / sheets, so every batch ends at 100 whatever its length.
  hooks.finished = [this, sheets](int done, SheetOutcome) {
    OnThreadOf(&progress_, [&] { progress_.SetProgressPos(done * 100 / sheets); });
  };
  BatchEngine engine(std::move(hooks));
  // Cancel (or closing the window) lets no later sheet start; the one in hand ends, and then the
  // window goes.
  progress_.SetCancelHandler([&engine] { engine.Stop(); });
  progress_.Create();
  progress_.SetProgressRange(0, 100);
  progress_.SetProgressPos(0);

  // One worker, so that sheets, questions and boxes keep the list's order, while this thread
  // stays free for the progress window's Cancel and the boxes the worker asks for.
  BatchReport report;
  QEventLoop running;
  std::thread worker;
  try {
    worker = std::thread([&] {
      report = engine.RunFiles(entries, source, 1);
      QMetaObject::invokeMethod(&running, &QEventLoop::quit, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the batch runs here, the window frozen meanwhile.
  }
  if (worker.joinable()) {
    running.exec();
    worker.join();
  } else {
    report = engine.RunFiles(entries, source, 1);
  }
  progress_.SetCancelHandler({});
  if (report.stopped || report.cancelled) {  // No to a question, or Cancel: the window goes now
    progress_.Destroy();
    return;
  }
  progress_.SetProgressPos((report.written + report.failed) * 100 / sheets);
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
  // The test file must not be the sheet it is made from, nor the base: emptying it would lose
  // the scan.
  std::vector<std::string> read;
  if (Button(id::kFileInput)->isChecked() && FileList()->selectedItems().size() == 1)
    read.push_back(FileList()->selectedItems().front()->text().toStdString());
  if (compositeBase_ && !compositeBasePath_.empty()) read.push_back(compositeBasePath_);
  if (const auto found = FindOverwrittenInputs(read, {*name}); !found.empty()) {
    n.Tell(cue::kIya, SystemText(TextId::kOverwritesInput, {found[0].input, *name}));
    return;
  }
  if (Result prepared = PrepareEmptyOutput(*name); !prepared.ok()) {
    const std::string folder = FolderOfName(*name);
    std::string reason = prepared.reason;
    const bool made = MadeAfterAsking(folder, reason);
    if (made) prepared = PrepareEmptyOutput(*name);
    if (!made || !prepared.ok()) {
      if (made)
        n.Tell(cue::kIya,
               WithReason(SystemText(TextId::kFolderNotWritable, {folder}), prepared.reason));
      Edit(id::kOutputFolder)->setFocus();
      return;
    }
  }
  n.PlayCue(cue::kUn);

  UniqueDib sheet;
  if (Button(id::kFileInput)->isChecked()) {
    QListWidget* list = FileList();
    const auto selected = list->selectedItems();
    if (selected.size() != 1) {
      n.Tell(cue::kIya, SystemText(TextId::kSelectOne));
      list->clearSelection();
      return;
    }
    const std::string path = selected.front()->text().toStdString();
    list->clearSelection();
    SheetLoadResult loaded = LoadSheetFile(path);  // a multi-page file's first page
    if (!loaded.dib) {
      n.Tell(cue::kAya, WithReason(SystemText(TextId::kLoadFailed, {path}), loaded.result.reason));
      return;
    }
    sheet = std::move(loaded.dib);
  } else {
    EnableCommandButtons(false);
    sheet = RunScanDialog(ScanColorMode::kColor, nullptr, nullptr, this).sheet;
    EnableCommandButtons(true);
    if (!sheet) return;
  }
  if (!CheckSheetDepth(sheet.get()).ok()) {
    n.Tell(cue::kIya, SystemText(TextId::kTestDepth));
    return;
  }
  auto job = MakeJobFromDialog(std::move(sheet), *name);
  job->makeMask = false;
  job->maskOnBlack = false;
  job->maskSuffix.clear();
  job->thinThreads = LoneSheetThreads();
  TellNotices(services_.runJob ? services_.runJob(std::move(job)) : ProcessSheet(std::move(job)),
              n);
  const bool opened = services_.openFile ? services_.openFile(*name) : OpenWithOtherHandler(*name);
  if (!opened) n.Tell("", SystemText(TextId::kTestNotOpened, {*name}));
}

void MainDialog::OnCompositeButton() {
  Notifier& n = CurrentNotifier();
  if (compositeBase_) {
    if (n.Ask("", SystemText(TextId::kLeaveCompositeAsk), Buttons::kYesNo) != Answer::kYes) return;
    EndCompositeMode();
    return;
  }
  if (n.Ask("", SystemText(TextId::kCompositeAsk), Buttons::kOkCancel) != Answer::kOk) return;
  n.PlayCue(cue::kHaitt);
  EnableCommandButtons(false);
  std::string path;
  UniqueDib image = Button(id::kFileInput)->isChecked()
                        ? LoadSheetFromPicker(services_.pickSheetFile, this, &path)
                        : RunScanDialog(ScanColorMode::kColor, nullptr, nullptr, this).sheet;
  EnableCommandButtons(true);
  if (!image) {
    n.Tell(cue::kAya, SystemText(TextId::kCompositeCancelled));
    return;
  }
  CompositeBase prepared = PrepareCompositeBase(std::move(image));
  TellNotices(prepared.result, n);
  if (!prepared.base) return;
  compositeBase_ = std::move(prepared.base);
  compositeBasePath_ = path;
  Button(id::kComposite)->setText(Caption(TextId::kCompositeOn));
  emit jobSettingsChanged();
}

void MainDialog::OnSelectSource() {
  if (!scannerFound_) {
    // One switched on since the start is found now; the user's own input choice then applies.
    if (services_.lookForScanners) services_.lookForScanners();
    scannerFound_ = services_.scannerAvailable && services_.scannerAvailable();
    if (!scannerFound_) {
      TellNoScanner();
      return;
    }
    Button(id::kScannerInput)->setEnabled(true);
    ApplyInputModeFromSettings();
  }
  RunSourceDialog();
}

void MainDialog::EndCompositeMode() {
  // Jobs that received the base keep their own reference: it is freed when the last one ends.
  compositeBase_.reset();
  compositeBasePath_.clear();
  Button(id::kComposite)->setText(Caption(TextId::kCompositeOff));
  emit jobSettingsChanged();
}

}  // namespace fenrik
