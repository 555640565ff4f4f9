#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "imaging/dib.h"
#include "scan/sane_options.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace fenrik {

class SheetReader;

// Our stand-in for the scanner driver's own window: device, mode (as the pixel-type mask allows),
// bit depth and resolution, source where the device has one, Scan and Cancel. The sheet is read on
// a thread of its own while a progress bar runs, so the window never freezes.
class ScanDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ScanDialog(unsigned pixelTypeMask, QWidget* parent = nullptr);
  ~ScanDialog() override;

  // The sheet after the dialog was accepted (null otherwise); the caller owns it.
  UniqueDib TakeImage() { return std::move(image_); }
  // The device's words when reading failed, or why the device could not be used.
  const std::string& Error() const { return error_; }
  // Whether a read is running (tests wait on it).
  bool Reading() const { return reader_ != nullptr; }

 protected:
  void reject() override;  // Cancel, Escape, the close box
  void closeEvent(QCloseEvent* e) override;

 private:
  void OpenDevice(const std::string& name);
  void FillChoices();
  void Scan();
  void Poll();
  void Fail(const std::string& error);

  unsigned mask_;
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
};

// Runs the scan dialog modally: the sheet, or null when cancelled, closed or failed (a failure
// shows the device's message first). Installed as the imaging service's scan dialog.
DibHandle RunScanDialog(unsigned pixelTypeMask);

}  // namespace fenrik
