// The scan dialog's stack in the document feeder: one press reads sheet after sheet, each handed
// to the taker as soon as it is in, until the feeder is empty, Cancel, or a failure the operator
// does not go on from. The dialog then stays open on a line saying what was written.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/scan_dialog.h"
#include "common/cues.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "scan/stack_reader.h"

namespace fenrik {

QString ScanDialog::ReadingLine(int sheet) const {
  return tr("%1枚目を読み込んでいます").arg(sheet);
}

void ScanDialog::StartStack(int dpi) {
  stackDpi_ = dpi;
  refused_ = false;
  StackOptions o;
  o.dpi = dpi;
  o.onSheet = [this](int, UniqueDib sheet) {
    // The reading thread only queues the sheet: the next one starts at once, unless the sheets
    // in hand fill the memory budget.
    std::shared_ptr<void> hold = taker_->MakeRoom(sheet.get());
    std::lock_guard lock(arrivedMutex_);
    arrived_.push_back({std::move(sheet), std::move(hold)});
    return true;
  };
  o.beforeSheet = [this](void* device, int number) {
    if (hook_) hook_(device, sheetsBefore_ + number);
  };
  cancel_->setEnabled(true);
  stack_ = std::make_unique<StackReader>(device_, std::move(o));
  status_->setText(ReadingLine(sheetsBefore_ + 1));
  poll_->start();
}

void ScanDialog::StopStack() {
  stack_->Stop();
  cancel_->setEnabled(false);
  const int reading = stack_->Reading();
  if (reading > 0)
    status_->setText(tr("%1枚目を読み終えたら止めます").arg(sheetsBefore_ + reading));
}

void ScanDialog::HandOverArrived() {
  for (;;) {
    Arrived next;
    {
      std::lock_guard lock(arrivedMutex_);
      if (arrived_.empty()) return;
      next = std::move(arrived_.front());
      arrived_.pop_front();
    }
    // After a refusal the rest of the stack is read only to end it cleanly; it is not taken.
    if (refused_) continue;
    LastScanChoices() = reading_;
    if (!taker_->Take(std::move(next.sheet), std::move(next.hold))) {
      refused_ = true;
      if (stack_) stack_->Stop();
    }
  }
}

void ScanDialog::PollStack() {
  HandOverArrived();
  if (finishing_) return FinishStack();
  if (!stack_->Done()) {
    const int reading = stack_->Reading();
    const int pc = stack_->Percent();
    if (pc >= 0) {
      bar_->setRange(0, 100);
      bar_->setValue(pc);
    } else {
      bar_->setRange(0, 0);
    }
    if (reading > 0 && cancel_->isEnabled()) status_->setText(ReadingLine(sheetsBefore_ + reading));
    return;
  }
  const StackOutcome outcome = stack_->Take();
  stack_.reset();
  HandOverArrived();  // every sheet read is handed over before anything is asked
  StackEnded(outcome);
}

void ScanDialog::StackEnded(const StackOutcome& outcome) {
  const int failedSheet = sheetsBefore_ + outcome.sheets + 1;
  sheetsBefore_ += outcome.sheets;
  if (outcome.end == StackEnd::kFailed && !refused_) {
    poll_->stop();
    Notifier& n = CurrentNotifier();
    const std::string text = SystemText(TextId::kStackSheetFailedAsk,
                                        {std::to_string(failedSheet), outcome.result.reason});
    if (n.Ask(cue::kAya, text, Buttons::kYesNo) == Answer::kYes) {
      // The operator has cleared the feeder: the stack goes on, and so does the numbering.
      n.PlayCue(cue::kUn);
      return StartStack(stackDpi_);
    }
  }
  ++stacks_;
  if (refused_) {
    // The capture loop has its own question for this; it asks once the dialog is gone.
    poll_->stop();
    return QDialog::reject();
  }
  finishing_ = true;
  cancel_->setEnabled(true);
  status_->setText(tr("書き出しています"));
  bar_->setRange(0, 0);
  poll_->start();
  FinishStack();
}

void ScanDialog::FinishStack() {
  if (taker_->Pending() > 0) return;
  poll_->stop();
  finishing_ = false;
  const int taken = sheetsBefore_;
  const int written = taker_->Written();
  sheetsBefore_ = 0;
  bar_->setRange(0, 100);
  bar_->setValue(100);
  CurrentNotifier().PlayCue(cue::kTugi);
  status_->setText(written >= taken ? tr("%1枚を書き出しました").arg(written)
                                    : tr("%1枚を書き出しました\n%2枚は書き出せませんでした")
                                          .arg(written)
                                          .arg(taken - written));
  // Ready for the next stack, whose sheets are numbered on; closing ends the run.
  cancel_->setText(tr("閉じる"));
  cancel_->setEnabled(true);
  LockChoices(false);
}

}  // namespace fenrik
