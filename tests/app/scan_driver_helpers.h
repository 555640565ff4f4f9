#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fenrik {

class ScanDialog;

// What the person at the scanner does in one scan dialog.
struct ScanStep {
  enum Kind { kScan, kCancel, kCloseBox };
  std::string device;  // chosen in the device list first, when not empty
  Kind kind = kScan;
  std::string pnmFile;  // the sheet the pnm device hands over
  std::string mode;     // chosen in the mode list, by the device's name for it, when not empty
  int resolution = 0;   // dpi chosen in the resolution list, when not 0
  std::string source;   // chosen in the source list, by the device's name for it, when not empty
  std::vector<std::pair<std::string, std::string>> options;  // device options set before acting
  std::function<void(ScanDialog&)> look;                     // checks made before acting
  // On the reading thread before each sheet of a stack (its number in the press from 1): device
  // options can be changed there, between sheets.
  std::function<void(ScanDialog&, void* device, int sheet)> beforeSheet;
};

// Presses the dialog's Cancel from the reading thread and returns once the dialog has taken it.
void PressCancelFromReader(ScanDialog& dialog);

// Answers every scan dialog a run opens with the next scripted step (Cancel once the script is
// done), and measures how long after one acquisition ended the next dialog was ready. A dialog
// that stays open after a stack is answered again, with the next step, once it is ready again.
class ScanDriver : public QObject {
 public:
  explicit ScanDriver(std::deque<ScanStep> steps);
  ~ScanDriver() override;

  int Dialogs() const { return dialogs_; }
  // From the end of one acquisition to the next dialog standing ready, per reopening.
  const std::vector<std::chrono::nanoseconds>& ReopenTimes() const { return reopen_; }
  // Runs on the GUI thread right when the next dialog is ready (before the step's checks).
  std::function<void()> onReady;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Poll();

  std::deque<ScanStep> steps_;
  QTimer timer_;
  int dialogs_ = 0;
  bool acquired_ = false;
  std::chrono::steady_clock::time_point ended_;
  std::vector<std::chrono::nanoseconds> reopen_;
};

}  // namespace fenrik
