/*
 * Passes cues straight to the player and brings each message box to the thread this object lives
 * on. A caller on that thread runs the box directly; another is blocked until the box closes, so
 * that thread must keep serving events while workers may ask.
 */
#include "app/gui_notifier.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <utility>

#include "app/cue_player.h"

namespace fenrik {

GuiNotifier::GuiNotifier(CuePlayer& cues, QObject* parent) : QObject(parent), cues_(cues) {}

void GuiNotifier::PlayCue(std::string_view cue) { cues_.Play(cue); }

Answer GuiNotifier::ShowMessage(std::string_view text, Buttons buttons) {
  const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
  // This test must come first: a blocking queued call to the caller's own thread would deadlock.
  if (QThread::currentThread() == thread()) return ShowHere(qtext, buttons);
  Answer answer = Answer::kOk;
  // Capturing locals by reference works because the caller's frame stays put until the lambda has
  // run.
  QMetaObject::invokeMethod(
      this, [&] { answer = ShowHere(qtext, buttons); }, Qt::BlockingQueuedConnection);
  return answer;
}

Answer GuiNotifier::ShowHere(const QString& text, Buttons buttons) {
  QMessageBox::StandardButtons shown = QMessageBox::Ok;
  if (buttons == Buttons::kYesNo) shown = QMessageBox::Yes | QMessageBox::No;
  if (buttons == Buttons::kOkCancel) shown = QMessageBox::Ok | QMessageBox::Cancel;
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageBoxTitle), text, shown,
                  QApplication::activeWindow());
  // The buttons speak the program's language, as the boxes of a Japanese desktop do.
  const std::pair<QMessageBox::StandardButton, QString> captions[] = {
      {QMessageBox::Yes, tr("はい(&Y)")},
      {QMessageBox::No, tr("いいえ(&N)")},
      {QMessageBox::Ok, QStringLiteral("OK")},
      {QMessageBox::Cancel, tr("キャンセル")}};
  // The table lists all four captions, but button() returns null for those this box does not show.
  for (const auto& [which, caption] : captions)
    if (QAbstractButton* b = box.button(which)) b->setText(caption);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    case QMessageBox::Cancel:
      return Answer::kCancel;
    default:
      break;
  }
  // Escape on a Yes/No box answers No, as the box's close box does.
  return buttons == Buttons::kYesNo && box.clickedButton() == nullptr ? Answer::kNo : Answer::kOk;
}

}  // namespace fenrik
