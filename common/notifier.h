#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fenrik {

enum class Buttons { kOk, kYesNo, kOkCancel };
enum class Answer { kOk, kCancel, kYes, kNo };

// Everything the system tells the user goes through one Notifier: a cue, then a modal box. The
// window shows real boxes (blocking a worker until the GUI thread has an answer), the batch tool
// prints, tests record. Implementations must be callable from any thread.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Starts a cue and returns at once; a new cue cuts off the one still playing.
  virtual void PlayCue(std::string_view cue) = 0;
  // Shows a modal box and returns the button pressed.
  virtual Answer ShowMessage(std::string_view text, Buttons buttons) = 0;

  // A cue (none when empty), then an OK box.
  void Tell(std::string_view cue, std::string_view text);
  // A cue (none when empty), then a box with the given buttons.
  Answer Ask(std::string_view cue, std::string_view text, Buttons buttons);
};

// The notifier in force. Installed once at start (or by a test), read from any thread.
Notifier& CurrentNotifier();
// Installs n (not owned); null puts back the default, which prints to standard error.
void InstallNotifier(Notifier* n);

// Prints every box to standard error behind a prefix and answers it with `answer` (Yes or OK);
// cues are dropped. The default notifier, and the batch tool's.
class StderrNotifier : public Notifier {
 public:
  explicit StderrNotifier(std::string prefix = "fenrik: ") : prefix_(std::move(prefix)) {}
  void PlayCue(std::string_view) override {}
  Answer ShowMessage(std::string_view text, Buttons buttons) override;

 private:
  std::string prefix_;
  std::mutex mutex_;
};

// Records every cue and box in order; answers boxes from a script, else with the first button
// (OK, Yes, OK). Thread-safe.
class RecordingNotifier : public Notifier {
 public:
  struct Event {
    enum Kind { kCue, kBox } kind;
    std::string text;  // the cue's file name, or the box's text
    Buttons buttons = Buttons::kOk;
    bool operator==(const Event&) const = default;
  };

  void PlayCue(std::string_view cue) override;
  Answer ShowMessage(std::string_view text, Buttons buttons) override;

  void ScriptAnswers(std::initializer_list<Answer> answers);
  std::vector<Event> Events() const;
  std::vector<std::string> Boxes() const;  // texts of the boxes only
  std::vector<std::string> Cues() const;   // cue names only
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::deque<Answer> script_;
};

// Installs a notifier for one scope (tests), putting the previous one back afterwards.
class ScopedNotifier {
 public:
  explicit ScopedNotifier(Notifier& n);
  ~ScopedNotifier();
  ScopedNotifier(const ScopedNotifier&) = delete;
  ScopedNotifier& operator=(const ScopedNotifier&) = delete;

 private:
  Notifier* previous_;
};

}  // namespace fenrik
