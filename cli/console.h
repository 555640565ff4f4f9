#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "common/notifier.h"

namespace fenrik::cli {

// Standard error shared by the messages and the progress bar: a message first clears the bar's
// line, and the bar is drawn again after it.
class Console {
 public:
  // The bar is drawn only when `bar` is set and standard error is a terminal.
  Console(bool bar, int total);
  void Message(std::string_view text);
  // A question on the terminal: the text with no line end, the bar's line cleared first and not
  // drawn again until the next message or progress.
  void Prompt(std::string_view text);
  void Progress(int done);
  void SetTotal(int total);  // once the run knows its sheets (a file may hold several)
  void Finish();             // ends the bar's line

 private:
  void DrawLocked();
  void ClearLocked();
  std::mutex mutex_;
  bool bar_;
  int total_;
  int done_ = 0;
  bool drawn_ = false;
};

// "fenrik-batch: " and the text on one line; questions are answered Yes.
class ConsoleNotifier : public Notifier {
 public:
  explicit ConsoleNotifier(Console& console) : console_(console) {}
  void PlayCue(std::string_view) override {}
  Answer ShowMessage(std::string_view text, Buttons buttons) override;

 private:
  Console& console_;
};

// The progress line for `done` of `total` sheets, `width` columns of bar; the count alone when
// the total is not known (0).
std::string ProgressLine(int done, int total, int width);

}  // namespace fenrik::cli
