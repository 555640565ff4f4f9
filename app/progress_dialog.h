#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;

namespace fenrik {

// Dialog 130, the file batch's progress window. The object lives as long as the main window; its
// window exists from Create to Destroy, and nothing reaches a window that is gone. It is a window
// of its owner: stacked above it, and open to input while the owner runs modally.
class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressDialog(QWidget* owner = nullptr);
  ~ProgressDialog() override;

  // Called when the user presses Cancel or closes the window: the batch sets its stop flag there
  // and destroys the window when it has ended. Without a handler the window goes at once.
  void SetCancelHandler(std::function<void()> handler) { onCancel_ = std::move(handler); }

  // Creates the window with empty file names when it does not exist, and shows it.
  void Create();
  void Destroy();
  bool Exists() const { return exists_; }

  void SetProgressRange(int low, int high);
  // Positions past either end show as that end, as the progress bar shows them.
  void SetProgressPos(int pos);
  void SetFileNames(const std::string& input, const std::string& output);

  int ProgressPos() const;  // what the bar shows

 protected:
  // Cancel (button 2), Escape and the close box.
  void reject() override;

 private:
  bool exists_ = false;
  QLabel* input_ = nullptr;
  QLabel* output_ = nullptr;
  QProgressBar* bar_ = nullptr;
  std::function<void()> onCancel_;
};

}  // namespace fenrik
