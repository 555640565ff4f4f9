/*
 * Holds the caller back until the scan engine's workers have ended. While some run, a modal dialog
 * keeps the event loop turning and polls their number every 50 ms, closing itself at zero. The
 * engine's own wait then follows in every case.
 */
#include "app/worker_wait.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "batch/batch_engine.h"
#include "common/text.h"
#include "common/texts.h"

namespace fenrik {
namespace {

// No close box, no Escape: leaving early is what the wait is there to prevent.
class WaitDialog : public QDialog {
 public:
  explicit WaitDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("workerWait"));
    setWindowTitle(QStringLiteral("fenrik"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("count"));
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    setMinimumWidth(240);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &WaitDialog::Update);
    timer->start(50);
    // Fills the label before the first tick. Should the count already be zero here, done() comes
    // before exec() and cannot end it; the next tick closes the dialog.
    Update();
  }

  void reject() override {}

 protected:
  // The window manager can still ask for a close, which is turned away here; done() does not pass
  // through this.
  void closeEvent(QCloseEvent* e) override { e->ignore(); }

 private:
  void Update() {
    const int running = ScanEngine().Running();
    if (running == 0) {
      done(Accepted);
      return;
    }
    label_->setText(
        QString::fromStdString(SystemText(TextId::kWaitForWorkers, {std::to_string(running)})));
  }

  QLabel* label_;
};

}  // namespace

void WaitForScanWorkers(QWidget* parent) {
  if (ScanEngine().Running() > 0) {
    WaitDialog wait(parent);
    wait.exec();
  }
  ScanEngine().WaitAll();
}

}  // namespace fenrik
