#pragma once

#include <QObject>

#include "common/notifier.h"

namespace fenrik {

class CuePlayer;

// The window's notifier: the cue first, then a modal box with no icon titled "fenrik". A box asked
// for on a worker thread is shown on the GUI thread while the worker waits for the answer.
class GuiNotifier : public QObject, public Notifier {
  Q_OBJECT
 public:
  explicit GuiNotifier(CuePlayer& cues, QObject* parent = nullptr);
  void PlayCue(std::string_view cue) override;
  Answer ShowMessage(std::string_view text, Buttons buttons) override;

 private:
  Answer ShowHere(const QString& text, Buttons buttons);
  CuePlayer& cues_;
};

// The title of every box: the program's name.
inline constexpr char kMessageBoxTitle[] = "fenrik";

}  // namespace fenrik
