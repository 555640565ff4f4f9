#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_units.h"
#include "app/progress_dialog.h"
#include "app/sheet_sources.h"
#include "batch/batch_engine.h"
#include "batch/memory_budget.h"
#include "batch/naming.h"
#include "batch/process_sheet.h"
#include "batch/profile.h"
#include "batch/settings.h"
#include "common/result.h"
#include "imaging/dib.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace fenrik {

class PreviewWindow;
class SwatchWidget;
class ScanIntake;
class ScanLoopView;

// What the main dialog asks of the desktop, replaceable so that tests answer instead of a person.
struct DialogServices {
  // The colour picker, opened on black; none when cancelled.
  std::function<std::optional<ColorRef>(QWidget* owner)> pickColor;
  // The folder browser; none when cancelled.
  std::function<std::optional<std::string>(QWidget* owner)> pickFolder;
  // The BMP file picker, multiple selection, opened in startFolder; none when cancelled.
  std::function<std::optional<std::vector<std::string>>(QWidget* owner,
                                                        const std::string& startFolder)>
      pickFiles;
  // The picker of composite mode's base file.
  SheetFilePicker pickSheetFile;
  // Whether a scanner can be used.
  std::function<bool()> scannerAvailable;
  // Makes scannerAvailable look at the devices again (one switched on since); may be empty.
  std::function<void()> lookForScanners;
  // Files named on the command line: the list starts with them, in file input.
  std::vector<std::string> givenFiles;
  // Where the settings live.
  std::string profilePath = DefaultProfilePath();
  // Runs one sheet's job (on the thread it is called on); empty: ProcessSheet.
  JobRunner runJob;
  // Bytes the scanned sheets in hand may take together, and the most one sheet of a file batch
  // may need; 0: half of the memory available when the run starts.
  std::uint64_t scanMemory = 0;
  // Opens the test run's file with the desktop's program for it, false when there is none;
  // empty: OpenWithOtherHandler (never this program itself).
  std::function<bool(const std::string& path)> openFile;
};

// The desktop's own pickers, the scanner test and the user's profile.
DialogServices DesktopServices();

// The program's one window, built from dialog template 102. Control numbers are the keys by which
// the code and the tests find controls (each widget's objectName is its number).
class MainDialog : public QDialog {
  Q_OBJECT
 public:
  // Builds the controls and runs the opening (profile, scanner test, working folder, greeting).
  explicit MainDialog(DialogServices services = DesktopServices(), QWidget* parent = nullptr);
  ~MainDialog() override;

  // The control of that number (both numbers of an edit and its up-down give the spin box); null
  // for numbers the template does not hold.
  QWidget* Control(int id) const;
  QAbstractButton* Button(int id) const;
  QCheckBox* CheckBox(int id) const;
  QLineEdit* Edit(int id) const;
  QSpinBox* UpDown(int id) const;
  QComboBox* OutputTypeList() const;
  QListWidget* FileList() const;
  SwatchWidget* Swatch(int id) const;

  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  const WorkingColors& workingColors() const { return working_; }
  const DialogBaseUnits& baseUnits() const { return units_; }

  // Full paths of the file list, in list order.
  std::vector<std::string> FilePaths() const;

  // Buttons 3, 4, 1, 2, 9 and 10 off or on together, around every acquisition window.
  void EnableCommandButtons(bool enable);
  // While a file batch runs its list stays as it is: the list's buttons, and the input-mode radio
  // buttons that would turn them on again, are off; unlocking gives each its state back.
  void LockFileList(bool lock);

  // The two input modes, as the radio buttons, the opening and reset apply them.
  void ApplyScannerInputMode();
  void ApplyFileInputMode();

  // Handlers of the controls, callable directly (tests, other windows).
  void OnOutputTypeChosen(int index);
  void OnPickColor(int buttonId);
  void OnBrowseFolder();
  void OnAddFiles();
  // Files named on the command line, given as absolute paths: added as the picker adds them and
  // the file input chosen; those that are no files are named in one box and left out.
  void AddGivenFiles(std::vector<std::string> paths);
  // Sheet files dropped on the list, added as the picker adds them; what else was dropped is named
  // in a box once the drop is over (the program it came from waits for the drop's end).
  void AddDroppedFiles(std::vector<std::string> sheets, std::vector<std::string> others);
  void OnClearList();
  void OnDeleteSelected();
  void OnReset();
  void OnThresholdEditLeft(int editId);

  // The run and composite buttons (main_dialog_runs.cpp).
  void OnOK();               // 1 "連続処理開始"
  void OnTestButton();       // 4 "テスト"
  void OnCompositeButton();  // 10 composite mode on or off
  void OnSelectSource();     // 3 "入力機器選択"
  void EndCompositeMode();   // reset ends composite mode without a question

  // The settings with what a job takes read from the controls as they stand.
  Settings JobSettings() const;
  // A job record filled from the controls as they stand, for the sheet and its output name.
  std::unique_ptr<ProcessJob> MakeJobFromDialog(UniqueDib sheet, const std::string& outputPath);
  // How the capture loop dealt with a scanned sheet.
  enum class HandOver { kNothing, kTaken, kDepthRefused, kNameTooLong };
  // The file-list batch: every list entry in order on the batch engine's worker, with the
  // progress window; this thread stays free for its Cancel.
  void RunFileBatch(const NamePattern& pattern, int counter, bool sameName);

  // The composite base while the mode is on (null when off); every job filled meanwhile holds it.
  const SharedDib& compositeBase() const { return compositeBase_; }
  ProgressDialog& progressDialog() { return progress_; }

  // The live preview (context menu, F5): made on first use, then shown again.
  void OpenPreview();
  PreviewWindow* preview() const { return preview_; }
  ScanLoopView* scanLoop() const { return scanLoop_; }
  // Peg-hole registration's dialog (context menu); OK puts its settings in the record.
  void OpenRegisterDialog();
  const std::string& profilePath() const { return services_.profilePath; }

 signals:
  // A working colour or the composite base changed (the controls have signals of their own).
  void jobSettingsChanged();

 public slots:
  // Enter in the dialog: the start button, which leaves the dialog open.
  void accept() override;
  // The close button, Escape and the window's close box: Save, then the dialog ends.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void ConnectControls();
  void OnInitDialog();
  // `opening`: files given on the command line make the box needless.
  void ScannerTest(bool opening);
  void TellNoScanner();
  void ApplyInputModeFromSettings();
  void ApplyOrviaType();
  void RedrawSwatches();
  void SaveOnClose();
  void ShowAbout();
  // Picked, given or dropped files into the list: in name order after what is there; the next
  // picker opens in the last one's folder, which is returned.
  std::string AppendToList(std::vector<std::string> paths);
  // main_dialog_runs.cpp
  std::optional<NamePattern> ReadNamePattern();
  void RunScannerLoop(const NamePattern& pattern, int counter);
  // Hands the sheet to the run's intake (named, held to `hold`, its job started on the scanner's
  // engine); `ended` (may be empty) is called on the worker when the job has ended, with what it
  // did.
  HandOver HandOverSheet(UniqueDib sheet, ScanIntake& intake, MemoryHold hold,
                         std::function<void(const Result&)> ended);

  SharedDib compositeBase_;
  std::string compositeBasePath_;  // the base's file; empty for a scanned base
  DialogServices services_;
  Settings settings_;
  WorkingColors working_;
  DialogBaseUnits units_;
  QIcon icon_;
  std::map<int, QWidget*> controls_;
  bool closed_ = false;
  bool closeAfterRun_ = false;  // the window was closed during a file batch, which then stopped
  bool scannerFound_ = true;    // false: file input is forced, the profile's choice kept
  std::map<int, bool> unlockedStates_;  // what LockFileList turned off
  QPointer<QWidget> focusBeforeLock_;   // where EnableCommandButtons puts the focus back
  ProgressDialog progress_;
  PreviewWindow* preview_ = nullptr;  // a child window, gone with the dialog
  ScanLoopView* scanLoop_;            // the capture loop's dialogs' place and line
};

}  // namespace fenrik
