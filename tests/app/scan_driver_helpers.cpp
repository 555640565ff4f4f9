#include "tests/app/scan_driver_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>

#include "app/scan_dialog.h"
#include "scan/sane_options.h"
#include "scan/sane_session.h"

namespace fenrik {

ScanDriver::ScanDriver(std::deque<ScanStep> steps) : steps_(std::move(steps)) {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &ScanDriver::Poll);
  timer_.start();
}

ScanDriver::~ScanDriver() = default;

// A stack can end, and スキャン come back, between two polls (an empty feeder, a failure on the
// first sheets): the button's going off is caught as it happens, so that no ready state is
// taken for one already answered.
bool ScanDriver::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    auto* scan = qobject_cast<QPushButton*>(watched);
    if (scan && !scan->isEnabled())
      if (QWidget* dialog = scan->window()) dialog->setProperty("driven", false);
  }
  return QObject::eventFilter(watched, event);
}

void ScanDriver::Poll() {
  auto* dialog = qobject_cast<ScanDialog*>(QApplication::activeModalWidget());
  if (!dialog || !dialog->isVisible()) return;
  auto* scan = dialog->findChild<QPushButton*>(QStringLiteral("scan"));
  if (!scan) return;
  if (!scan->property("watched").toBool()) {
    scan->installEventFilter(this);
    scan->setProperty("watched", true);
  }
  // Each ready state is answered once (dialogs can reuse one address, so they are marked); a
  // dialog busy with a stack is ready for the next step once it is done.
  if (!scan->isEnabled()) {
    dialog->setProperty("driven", false);
    return;
  }
  if (dialog->property("driven").toBool()) return;
  const bool again = dialog->property("answered").toBool();
  if (acquired_) reopen_.push_back(std::chrono::steady_clock::now() - ended_);
  acquired_ = false;
  dialog->setProperty("driven", true);
  dialog->setProperty("answered", true);
  if (!again) {
    ++dialogs_;
    // The window's scan dialog lives for one acquisition: it is gone once the window has it.
    connect(dialog, &QObject::destroyed, this, [this] {
      ended_ = std::chrono::steady_clock::now();
      acquired_ = true;
    });
  }
  if (onReady) onReady();

  ScanStep step;
  if (steps_.empty()) {
    step.kind = ScanStep::kCancel;
  } else {
    step = std::move(steps_.front());
    steps_.pop_front();
  }
  if (!step.device.empty()) {
    auto* devices = dialog->findChild<QComboBox*>(QStringLiteral("device"));
    const int i = devices->findData(QString::fromStdString(step.device));
    EXPECT_GE(i, 0) << step.device;
    devices->setCurrentIndex(i);
  }
  void* device = OpenScanner(SelectedScanner()).value;
  if (!step.pnmFile.empty()) {
    EXPECT_EQ(SetScanOption(device, "filename", step.pnmFile).reason, "");
  }
  for (const auto& [name, value] : step.options)
    EXPECT_EQ(SetScanOption(device, name.c_str(), value).reason, "") << name;
  if (step.resolution) {
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("resolution"));
    const int i = box->findText(QString::number(step.resolution));
    EXPECT_GE(i, 0) << step.resolution;
    box->setCurrentIndex(i);
  }
  if (!step.mode.empty()) {
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("mode"));
    const int i = box->findData(QString::fromStdString(step.mode));
    EXPECT_GE(i, 0) << step.mode;
    box->setCurrentIndex(i);
  }
  if (!step.source.empty()) {
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("source"));
    const int i = box->findText(QString::fromStdString(step.source));
    EXPECT_GE(i, 0) << step.source;
    box->setCurrentIndex(i);
  }
  if (step.look) step.look(*dialog);
  if (step.beforeSheet)
    dialog->SetSheetHook([dialog, hook = step.beforeSheet](void* device, int sheet) {
      hook(*dialog, device, sheet);
    });
  switch (step.kind) {
    case ScanStep::kScan:
      scan->click();
      break;
    case ScanStep::kCancel:
      dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
      break;
    case ScanStep::kCloseBox:
      dialog->close();
      break;
  }
}

}  // namespace fenrik

namespace fenrik {

void PressCancelFromReader(ScanDialog& dialog) {
  auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancel"));
  QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::BlockingQueuedConnection);
}

}  // namespace fenrik
