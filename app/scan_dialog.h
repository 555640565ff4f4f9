#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/sheet_taker.h"
#include "batch/settings.h"
#include "imaging/dib.h"
#include "scan/sane_options.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace fenrik {

class SheetReader;
class StackReader;
struct StackOutcome;

// What the scan dialogs of one capture loop share from sheet to sheet: the place the dialog stood
// (or was moved to), so that スキャン stays under the operator's hand, and the line saying what
// was written last. GUI thread only.
class ScanLoopView : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // A new loop: its lines start empty; the place is kept.
  void Begin() {
    ++serial_;
    status_.clear();
  }
  int serial() const { return serial_; }
  // The loop is over (its last jobs may still run); its last sheet goes.
  void End() { lastSheet_.reset(); }
  // The line of that loop's sheet; lines of an earlier loop are dropped.
  void SetStatus(int serial, const QString& line);
  const QString& status() const { return status_; }
  std::optional<QPoint> place;
  // The sheet just handed to its job, copied (the job owns and frees it), so that a preview
  // opened or reopened while the loop runs shows it. Only the last one is kept.
  void KeepSheet(const std::uint8_t* sheet);
  const SharedDib& lastSheet() const { return lastSheet_; }

  // The lines for a single sheet's job that has ended: its number in the run, the file written.
  static QString WrittenLine(int sheet, const QString& file);
  static QString NotWrittenLine(int sheet);

 signals:
  void statusChanged(const QString& line);
  // F5 in one of the loop's dialogs: the preview, beside the dialog.
  void previewWanted();
  // KeepSheet took a sheet (null when there was no room for its copy).
  void sheetKept(const SharedDib& sheet);

 private:
  int serial_ = 0;
  QString status_;
  SharedDib lastSheet_;
};

// Our stand-in for the scanner driver's own window: device, mode (as the colour mode allows),
// bit depth and resolution, source where the device has one, Scan and Cancel. The sheet is read on
// a thread of its own while a progress bar runs, so the window never freezes. Given a taker, the
// document feeder reads a whole stack on one press, each sheet handed over as it arrives.
class ScanDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ScanDialog(ScanColorMode colorMode, QWidget* parent = nullptr);
  ~ScanDialog() override;

  // The sheet after the dialog was accepted (null otherwise); the caller owns it.
  UniqueDib TakeImage() { return std::move(image_); }
  // The device's words when reading failed, or why the device could not be used.
  const std::string& Error() const { return error_; }
  // Whether a read is running (tests wait on it).
  bool Reading() const { return reader_ != nullptr || stack_ != nullptr; }
  // Where the sheets of a stack go; without one the feeder gives one sheet as the flatbed does.
  void SetTaker(SheetTaker* taker) { taker_ = taker; }
  // Stacks read to their end (their last sheets' jobs may still run).
  int Stacks() const { return stacks_; }
  // Runs on the reading thread before each sheet of a stack, with the device and the sheet's
  // number in this press: the one place a device option can change while a stack runs.
  void SetSheetHook(std::function<void(void* device, int sheet)> hook) { hook_ = std::move(hook); }
  // The device and choices the dialog shows now (the last scan's when no device is open).
  ScanMemory Shown() const;
  // Opens where the loop's last dialog stood and shows its last line, and follows its lines;
  // F5 asks the loop for the preview.
  void FollowLoop(ScanLoopView& loop);

 protected:
  void reject() override;  // Cancel, Escape, the close box
  void closeEvent(QCloseEvent* e) override;

 private:
  void OpenDevice(const std::string& name);
  void ApplyLastScan();
  void FillChoices();
  ScanChoices Chosen() const;
  void Scan();
  void Poll();
  void Fail(const std::string& error);
  void LockChoices(bool locked);
  // The stack (scan_dialog_stack.cpp).
  void StartStack(int dpi);
  void StopStack();
  void PollStack();
  void HandOverArrived();
  void StackEnded(const StackOutcome& outcome);
  void FinishStack();
  QString ReadingLine(int sheet) const;

  ScanColorMode colorMode_;
  void* device_ = nullptr;
  ScanChoices choices_;
  QComboBox* deviceBox_;
  QComboBox* modeBox_;
  QComboBox* depthBox_;
  QComboBox* resolutionBox_;
  QComboBox* sourceBox_;
  QLabel* depthLabel_;
  QLabel* sourceLabel_;
  QLabel* status_;
  QProgressBar* bar_;
  QPushButton* scan_;
  QPushButton* cancel_;
  QTimer* poll_;
  std::unique_ptr<SheetReader> reader_;
  bool cancelAsked_ = false;
  UniqueDib image_;
  std::string error_;

  SheetTaker* taker_ = nullptr;
  std::function<void(void*, int)> hook_;
  int stackDpi_ = 0;
  int sheetsBefore_ = 0;  // sheets of this press read by stacks before the one running
  int stacks_ = 0;
  bool refused_ = false;    // the taker wanted no further sheet
  bool finishing_ = false;  // the stack has ended; its last jobs are being written
  std::mutex arrivedMutex_;
  struct Arrived {
    UniqueDib sheet;
    std::shared_ptr<void> hold;  // its room in the taker's memory budget
  };
  std::deque<Arrived> arrived_;         // read whole, not yet handed over
  std::unique_ptr<StackReader> stack_;  // after the queue it fills, so it goes first
  ScanMemory reading_;                  // the choices of the sheet being read
};

// The choices of the last sheet scanned, which a scan dialog opens on where its device offers
// them. The main window fills it from the profile at opening and stores it at closing; scanning
// a sheet replaces it. GUI thread only.
ScanMemory& LastScanChoices();

// Runs the scan dialog modally: one sheet, or null when cancelled, closed or failed (a failure
// shows the device's message first); with a taker, the feeder's stacks go to it. With a loop
// view, the dialog opens where the loop's last one stood and leaves its place there.
// The dialog stands over `owner` (the active window when none).
Acquisition RunScanDialog(ScanColorMode colorMode, SheetTaker* taker, ScanLoopView* loop = nullptr,
                          QWidget* owner = nullptr);

}  // namespace fenrik
