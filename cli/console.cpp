/*
 * Writes messages, prompts and a progress bar to standard error so that they do not run into each
 * other. Each public method takes the mutex before it calls DrawLocked or ClearLocked, which
 * expect it held. drawn_ says whether a bar stands on the current line, and SetProgressLineShown
 * is told of each change.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

#include "cli/control_bytes.h"
#include "cli/stop_signals.h"

namespace fenrik::cli {

Console::Console(bool bar, int total) : bar_(bar && ::isatty(STDERR_FILENO)), total_(total) {}

void Console::Message(std::string_view text) {
  std::string line = "fenrik-batch: ";
  // Names in the text are the user's files: shown escaped, they cannot drive the terminal.
  for (char c : EscapeControlBytes(text)) line.push_back(c == '\n' ? ' ' : c);
  // The loop has turned inner newlines into spaces, so this is the message's only line end.
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  ClearLocked();
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (bar_) DrawLocked();
}

void Console::Prompt(std::string_view text) {
  std::lock_guard lock(mutex_);
  ClearLocked();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void Console::SetTotal(int total) {
  std::lock_guard lock(mutex_);
  total_ = total;
}

void Console::Progress(int done) {
  std::lock_guard lock(mutex_);
  // A count lower than one already reported is ignored, so calls arriving out of order cannot move
  // the bar back.
  if (done > done_) done_ = done;
  if (bar_) DrawLocked();
}

void Console::Finish() {
  std::lock_guard lock(mutex_);
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
  SetProgressLineShown(false);
  // With bar_ off, later messages are still printed but bring no bar back.
  bar_ = false;
}

void Console::DrawLocked() {
  const std::string line = ProgressLine(done_, total_, 40);
  std::fputc('\r', stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  drawn_ = true;
  SetProgressLineShown(true);
}

void Console::ClearLocked() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
  SetProgressLineShown(false);
}

Answer ConsoleNotifier::ShowMessage(std::string_view text, Buttons buttons) {
  console_.Message(text);
  return buttons == Buttons::kYesNo ? Answer::kYes : Answer::kOk;
}

std::string ProgressLine(int done, int total, int width) {
  // A scan's length is not known beforehand: the count alone.
  if (total <= 0) return std::to_string(done) + " done";
  // For 3 of 8 at width 40, 3 * 40 / 8 gives 15 '#' and 25 '.'.
  const int filled = total > 0 ? done * width / total : width;
  std::string line = "[";
  line.append(filled, '#');
  line.append(width - filled, '.');
  char tail[48];
  std::snprintf(tail, sizeof tail, "] %d/%d", done, total);
  return line + tail;
}

}  // namespace fenrik::cli
