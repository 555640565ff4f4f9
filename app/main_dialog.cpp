#include "app/main_dialog.h"
#include "app/worker_wait.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/main_dialog_template.h"
#include "app/main_dialog_widgets.h"
#include "app/preview_window.h"
#include "app/scan_dialog.h"
#include "app/sheet_sources.h"
#include "app/working_folder.h"
#include "batch/name_order.h"
#include "batch/profile.h"
#include "batch/up_down_position.h"
#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "common/text.h"
#include "common/texts.h"
#include "common/version.h"
#include "scan/sane_session.h"

namespace fenrik {
namespace {

constexpr char kAboutItemText[] =
    QT_TRANSLATE_NOOP("MainDialog", "ﾊﾞｰｼﾞｮﾝ情報(%1) (&A)...");  // string 101
constexpr char kPreviewItemText[] = QT_TRANSLATE_NOOP("MainDialog", "ﾌﾟﾚﾋﾞｭｰ (&P)");
constexpr char kRegisterItemText[] = QT_TRANSLATE_NOOP("MainDialog", "位置合わせ... (&R)");

std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }
QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

DialogServices DesktopServices() {
  DialogServices s;
  s.pickColor = [](QWidget* owner) -> std::optional<ColorRef> {
    const QColor c = QColorDialog::getColor(QColor(0, 0, 0), owner);
    if (!c.isValid()) return std::nullopt;
    return MakeColorRef(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
  };
  s.pickFolder = [](QWidget* owner) -> std::optional<std::string> {
    const QString dir = QFileDialog::getExistingDirectory(
        owner, QString::fromUtf8(SystemText(TextId::kBrowseFolderTitle).data()));
    if (dir.isEmpty()) return std::nullopt;
    return ToUtf8(QDir::toNativeSeparators(dir));
  };
  s.pickFiles = [](QWidget* owner,
                   const std::string& startFolder) -> std::optional<std::vector<std::string>> {
    const QString start = startFolder.empty() ? QDir::currentPath() : FromUtf8(startFolder);
    const std::optional<QStringList> names = PickSheetFiles(owner, start, true);
    if (!names) return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& n : *names) paths.push_back(ToUtf8(n));
    return paths;
  };
  s.pickSheetFile = PickSheetFileOnDesktop;
  s.scannerAvailable = ScannerAvailable;
  s.lookForScanners = LookForScannersAgain;
  return s;
}

MainDialog::MainDialog(DialogServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      progress_(this),
      scanLoop_(new ScanLoopView(this)) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  BuildControls();
  ConnectControls();
  OnInitDialog();
  new QShortcut(QKeySequence(Qt::Key_F5), this, this, &MainDialog::OpenPreview);
  connect(scanLoop_, &ScanLoopView::previewWanted, this, &MainDialog::OpenPreview);
  AddGivenFiles(services_.givenFiles);
}

MainDialog::~MainDialog() = default;

void MainDialog::OnInitDialog() {
  icon_ = AppIcon();
  setWindowIcon(icon_);

  Profile profile;
  if (!profile.Load(services_.profilePath).ok()) {
    // The defaults stand in; closing tries to write the file again and says so if it cannot.
    CurrentNotifier().Tell("", SystemText(TextId::kProfileUnreadable, {services_.profilePath}));
  }
  settings_ = LoadSettings(profile);
  // The scan dialog opens on the last scan's device and choices.
  LastScanChoices() = settings_.lastScan;
  if (!settings_.lastScan.device.empty()) SelectScanner(settings_.lastScan.device);
  // A type the format list does not hold would leave the list without a choice and hand the
  // jobs a type they cannot write: it counts as missing.
  if (settings_.outputType < 0 || settings_.outputType >= OutputTypeList()->count())
    settings_.outputType = DefaultSettings().outputType;
  working_ = {settings_.mainLineColor, settings_.boundaryLineColor, settings_.backgroundColor};

  Edit(id::kOutputFolder)->setText(FromUtf8(settings_.outputFolder));
  Edit(id::kNameTemplate)->setText(FromUtf8(settings_.nameTemplate));
  Edit(id::kMaskSuffix)->setText(FromUtf8(settings_.maskSuffix));
  OutputTypeList()->setCurrentIndex(settings_.outputType);
  UpDown(id::kStartNoEdit)->setRange(0, 32000);
  UpDown(id::kStartNoEdit)->setValue(UpDownPosition(settings_.startNo, 0, 32000));
  CheckBox(id::kNoProcessing)->setChecked(settings_.noProcessing);
  CheckBox(id::kThinMain)->setChecked(settings_.thinMainLine);
  CheckBox(id::kThinBoundary)->setChecked(settings_.thinBoundaryLine);
  CheckBox(id::kRotate)->setChecked(settings_.rotate);
  const int thresholds[] = {settings_.thresholdRed, settings_.thresholdGreen,
                            settings_.thresholdBlue};
  const int edits[] = {id::kRedEdit, id::kGreenEdit, id::kBlueEdit};
  for (int i = 0; i < 3; ++i) {
    UpDown(edits[i])->setRange(0, 255);
    UpDown(edits[i])->setValue(UpDownPosition(thresholds[i], 0, 255));
  }
  working_ = {settings_.mainLineColor, settings_.boundaryLineColor, settings_.backgroundColor};
  CheckBox(id::kSameName)->setChecked(settings_.sameNameAsInput);
  CheckBox(id::kMakeMask)->setChecked(settings_.makeMask);
  CheckBox(id::kMaskOnBlack)->setChecked(settings_.maskOnBlack);
  ScannerTest(true);
  ApplyInputModeFromSettings();
  if (settings_.outputType == 0) ApplyOrviaType();
  EnterWorkingFolder(LoadWorkingFolder(profile));  // a folder that is gone is passed over
  CurrentNotifier().PlayCue(cue::kKonnitiwa);
  Button(id::kOk)->setFocus();
  RedrawSwatches();
}

void MainDialog::showEvent(QShowEvent* event) {
  // The focus is shown from the start, not only once a key has moved it.
  setAttribute(Qt::WA_KeyboardFocusChange);
  QDialog::showEvent(event);
  if (!focusWidget()) Button(id::kOk)->setFocus();
}

void MainDialog::ScannerTest(bool opening) {
  scannerFound_ = services_.scannerAvailable && services_.scannerAvailable();
  Button(id::kScannerInput)->setEnabled(scannerFound_);
  if (scannerFound_) return;
  // Said only where the scanner was to be used; the user's choice stays for the next start.
  if (!settings_.inputFromFiles && !(opening && !services_.givenFiles.empty())) TellNoScanner();
}

void MainDialog::TellNoScanner() {
  CurrentNotifier().Tell(cue::kAya, std::string(SystemText(TextId::kScannerUnavailable)) + "\n" +
                                        std::string(SystemText(TextId::kScannerCheck)));
}

void MainDialog::ApplyInputModeFromSettings() {
  const bool files = settings_.inputFromFiles || !scannerFound_;
  Button(id::kFileInput)->setChecked(files);
  Button(id::kScannerInput)->setChecked(!files);
  if (files)
    ApplyFileInputMode();
  else
    ApplyScannerInputMode();
}

void MainDialog::ApplyScannerInputMode() {
  Button(id::kSelectSource)->setEnabled(true);
  for (int number : {id::kAddFiles, id::kClear, id::kDelete, id::kSameName})
    Control(number)->setEnabled(false);
}

void MainDialog::ApplyFileInputMode() {
  // With no scanner found it is the way to look for one again.
  Button(id::kSelectSource)->setEnabled(!scannerFound_);
  for (int number : {id::kAddFiles, id::kClear, id::kDelete, id::kSameName})
    Control(number)->setEnabled(true);
}

void MainDialog::EnableCommandButtons(bool enable) {
  // Disabling the focused button would send the focus on to whatever follows it; the run over,
  // it goes back, so that Enter and Space do what they did before.
  if (!enable && !focusBeforeLock_) focusBeforeLock_ = focusWidget();
  for (int number : {id::kSelectSource, id::kTest, id::kOk, id::kClose, id::kReset, id::kComposite})
    Button(number)->setEnabled(enable);
  if (!enable) return;
  // 入力機器選択 comes back as the input mode has it: off in file input while a scanner is there.
  if (Button(id::kFileInput)->isChecked()) Button(id::kSelectSource)->setEnabled(!scannerFound_);
  if (QWidget* back = focusBeforeLock_.data(); back && back->isEnabled()) back->setFocus();
  focusBeforeLock_.clear();
}

void MainDialog::LockFileList(bool lock) {
  if (lock) {
    if (!unlockedStates_.empty()) return;
    for (int number : {id::kAddFiles, id::kClear, id::kDelete, id::kScannerInput, id::kFileInput}) {
      unlockedStates_[number] = Control(number)->isEnabled();
      Control(number)->setEnabled(false);
    }
    return;
  }
  for (const auto& [number, enabled] : unlockedStates_) Control(number)->setEnabled(enabled);
  unlockedStates_.clear();
}

void MainDialog::RedrawSwatches() {
  Swatch(id::kSwatchMain)->SetColor(working_.mainLine);
  Swatch(id::kSwatchBoundary)->SetColor(working_.boundaryLine);
  Swatch(id::kSwatchBackground)->SetColor(working_.background);
  emit jobSettingsChanged();
}

void MainDialog::OnOutputTypeChosen(int index) {
  settings_.outputType = index;
  if (index == 0) {
    ApplyOrviaType();
  } else if (index >= 1 && index <= 6) {
    for (int number : {id::kNoProcessing, id::kMakeMask, id::kMaskOnBlack})
      CheckBox(number)->setEnabled(true);
    SwapOutputTypeColors(index, settings_, working_);
    RedrawSwatches();
    Edit(id::kMaskSuffix)->setText(QString::fromUtf8(kDefaultMaskSuffix));
    const std::string rewritten =
        RewriteTemplateExtension(ToUtf8(Edit(id::kNameTemplate)->text()), index);
    Edit(id::kNameTemplate)->setText(FromUtf8(rewritten));
  } else {
    CurrentNotifier().Tell("", SystemText(TextId::kInternalError, {std::to_string(index)}));
  }
}

void MainDialog::ApplyOrviaType() {
  // The Orvia Paint pair always carries its mask and has fixed colours.
  CheckBox(id::kNoProcessing)->setChecked(false);
  CheckBox(id::kMakeMask)->setChecked(true);
  CheckBox(id::kMaskOnBlack)->setChecked(false);
  for (int number : {id::kNoProcessing, id::kMakeMask, id::kMaskOnBlack})
    CheckBox(number)->setEnabled(false);
  Edit(id::kMaskSuffix)->clear();
  SwapOutputTypeColors(0, settings_, working_);
  RedrawSwatches();
  Edit(id::kNameTemplate)
      ->setText(FromUtf8(OrviaTemplate(ToUtf8(Edit(id::kNameTemplate)->text()))));
}

void MainDialog::OnPickColor(int buttonId) {
  if (!services_.pickColor) return;
  const std::optional<ColorRef> color = services_.pickColor(this);
  if (!color) return;
  switch (buttonId) {
    case id::kPickMain:
      working_.mainLine = *color;
      break;
    case id::kPickBoundary:
      working_.boundaryLine = *color;
      break;
    case id::kPickBackground:
      working_.background = *color;
      break;
    default:
      return;
  }
  RedrawSwatches();
}

void MainDialog::OnBrowseFolder() {
  if (services_.pickFolder) {
    if (std::optional<std::string> folder = services_.pickFolder(this))
      Edit(id::kOutputFolder)->setText(FromUtf8(*folder));
  }
  // Chosen or cancelled, a new folder starts its numbering again.
  UpDown(id::kStartNoEdit)->setValue(0);
}

void MainDialog::OnAddFiles() {
  if (!services_.pickFiles) return;
  std::optional<std::vector<std::string>> paths =
      services_.pickFiles(this, settings_.filePickerFolder);
  if (!paths || paths->empty()) return;
  const std::string folder = AppendToList(std::move(*paths));
  // The picker leaves the process in the chosen files' folder, which closing stores.
  if (!folder.empty()) QDir::setCurrent(FromUtf8(folder));
}

std::string MainDialog::AppendToList(std::vector<std::string> paths) {
  if (paths.empty()) return settings_.filePickerFolder;
  // The list's order becomes the output numbering: ascending names, whatever the order they came
  // in.
  SortByNameOrder(paths);
  for (const std::string& p : paths) FileList()->addItem(FromUtf8(p));
  const std::string& last = paths.back();
  const std::size_t slash = last.rfind('/');
  settings_.filePickerFolder = slash == std::string::npos ? std::string() : last.substr(0, slash);
  return settings_.filePickerFolder;
}

void MainDialog::AddDroppedFiles(std::vector<std::string> sheets, std::vector<std::string> others) {
  if (!Button(id::kAddFiles)->isEnabled()) return;
  AppendToList(std::move(sheets));
  if (others.empty()) return;
  std::string names;
  for (const std::string& o : others) names.append(names.empty() ? "" : "\n").append(o);
  QMetaObject::invokeMethod(
      this, [names] { CurrentNotifier().Tell("", SystemText(TextId::kDroppedNotSheets, {names})); },
      Qt::QueuedConnection);
}

void MainDialog::AddGivenFiles(std::vector<std::string> paths) {
  if (paths.empty()) return;
  std::vector<std::string> files;
  std::string missing;
  for (std::string& p : paths) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) {
      files.push_back(std::move(p));
    } else {
      missing.append(missing.empty() ? "" : "\n").append(p);
    }
  }
  if (!missing.empty())
    CurrentNotifier().Tell("", SystemText(TextId::kGivenFilesMissing, {missing}));
  if (files.empty()) return;
  AppendToList(std::move(files));
  // Files to work on mean a file run, whatever the last run used.
  if (!Button(id::kFileInput)->isChecked()) {
    Button(id::kFileInput)->setChecked(true);
    ApplyFileInputMode();
  }
}

void MainDialog::OnClearList() { FileList()->clear(); }

void MainDialog::OnDeleteSelected() {
  QListWidget* list = FileList();
  std::vector<int> rows;
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->isSelected()) rows.push_back(row);
  }
  // From the highest index down, so the indices still to go stay valid.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete list->takeItem(*it);
}

std::vector<std::string> MainDialog::FilePaths() const {
  std::vector<std::string> paths;
  const QListWidget* list = FileList();
  for (int row = 0; row < list->count(); ++row) paths.push_back(ToUtf8(list->item(row)->text()));
  return paths;
}

void MainDialog::OnThresholdEditLeft(int editId) {
  // A number within the range becomes the position; anything else shows the last position again.
  if (QSpinBox* spin = UpDown(editId)) spin->interpretText();
}

void MainDialog::OnReset() {
  ResetSettings(settings_, working_);
  Edit(id::kNameTemplate)->setText(FromUtf8(settings_.nameTemplate));
  Edit(id::kMaskSuffix)->setText(FromUtf8(settings_.maskSuffix));
  // The output-type change is not run: the steps below do what it would.
  OutputTypeList()->setCurrentIndex(settings_.outputType);
  UpDown(id::kStartNoEdit)->setRange(0, 32000);
  UpDown(id::kStartNoEdit)->setValue(0);
  CheckBox(id::kNoProcessing)->setChecked(false);
  CheckBox(id::kNoProcessing)->setEnabled(true);
  CheckBox(id::kThinMain)->setChecked(false);
  CheckBox(id::kThinBoundary)->setChecked(true);
  CheckBox(id::kRotate)->setChecked(false);
  for (int number : {id::kRedEdit, id::kGreenEdit, id::kBlueEdit}) {
    UpDown(number)->setRange(0, 255);
    UpDown(number)->setValue(200);
  }
  RedrawSwatches();
  CheckBox(id::kSameName)->setChecked(false);
  for (int number : {id::kMakeMask, id::kMaskOnBlack}) {
    CheckBox(number)->setChecked(false);
    CheckBox(number)->setEnabled(true);
  }
  ScannerTest(false);
  ApplyInputModeFromSettings();
  EndCompositeMode();
}

void MainDialog::accept() { OnOK(); }

void MainDialog::reject() {
  // While an acquisition window is up the dialog cannot be closed. A file batch is asked about:
  // stopped, it lets the window close once its sheet in hand is written.
  if (!Button(id::kClose)->isEnabled()) {
    if (progress_.Exists() && !closeAfterRun_ &&
        CurrentNotifier().Ask("", SystemText(TextId::kStopRunToCloseAsk), Buttons::kYesNo) ==
            Answer::kYes) {
      closeAfterRun_ = true;
      static_cast<QDialog&>(progress_).reject();
    }
    return;
  }
  SaveOnClose();
  // Scanner workers still writing finish before the program can end.
  WaitForScanWorkers(this);
  QDialog::reject();
}

void MainDialog::SaveOnClose() {
  if (closed_) return;
  closed_ = true;
  // Escape and the close box leave the focus in place: a number still being typed is read now,
  // as the up-down reads its buddy, and a text out of range keeps the last valid position.
  for (int number : {id::kStartNoEdit, id::kRedEdit, id::kGreenEdit, id::kBlueEdit})
    UpDown(number)->interpretText();
  settings_.outputFolder = CutAtCharacter(ToUtf8(Edit(id::kOutputFolder)->text()), kMaxPathBytes);
  settings_.nameTemplate = CutAtCharacter(ToUtf8(Edit(id::kNameTemplate)->text()), kMaxPathBytes);
  settings_.startNo = UpDown(id::kStartNoEdit)->value();
  settings_.sameNameAsInput = CheckBox(id::kSameName)->isChecked();
  settings_.outputType = OutputTypeList()->currentIndex();
  // File input forced for want of a scanner is no choice of the user's.
  if (scannerFound_) settings_.inputFromFiles = Button(id::kFileInput)->isChecked();
  settings_.noProcessing = CheckBox(id::kNoProcessing)->isChecked();
  settings_.rotate = CheckBox(id::kRotate)->isChecked();
  settings_.thinMainLine = CheckBox(id::kThinMain)->isChecked();
  settings_.thinBoundaryLine = CheckBox(id::kThinBoundary)->isChecked();
  settings_.makeMask = CheckBox(id::kMakeMask)->isChecked();
  settings_.maskOnBlack = CheckBox(id::kMaskOnBlack)->isChecked();
  settings_.maskSuffix = CutAtCharacter(ToUtf8(Edit(id::kMaskSuffix)->text()), kMaxPathBytes);
  settings_.thresholdRed = UpDown(id::kRedEdit)->value();
  settings_.thresholdGreen = UpDown(id::kGreenEdit)->value();
  settings_.thresholdBlue = UpDown(id::kBlueEdit)->value();
  settings_.lastScan = LastScanChoices();
  if (!SaveSettings(services_.profilePath, settings_, working_, CurrentWorkingFolder()).ok()) {
    CurrentNotifier().Tell(cue::kDame,
                           SystemText(TextId::kProfileUnwritable, {services_.profilePath}));
  }
  if (preview_) preview_->SavePlacement();
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  // The window manager's system menu is out of reach, so its About item lives here.
  QMenu menu(this);
  menu.addSeparator();
  QAction* preview = menu.addAction(QCoreApplication::translate("MainDialog", kPreviewItemText),
                                    this, [this] { OpenPreview(); });
  preview->setShortcut(QKeySequence(Qt::Key_F5));
  menu.addAction(QCoreApplication::translate("MainDialog", kRegisterItemText), this,
                 [this] { OpenRegisterDialog(); });
  menu.addAction(QCoreApplication::translate("MainDialog", kAboutItemText)
                     .arg(QStringLiteral(FENRIK_PRODUCT_NAME)),
                 this, [this] { ShowAbout(); });
  menu.exec(event->globalPos());
}

void MainDialog::ShowAbout() {
  AboutDialog about(icon_, this);
  about.exec();
}

}  // namespace fenrik
