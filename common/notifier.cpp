/*
 * Routes cues and message boxes to the notifier in force. One atomic pointer names it; while that
 * is null, callers get a static printer to standard error. Tell and Ask are built on the two
 * virtual calls, the cue going first. The printing and the recording notifier each hold their own
 * mutex while they write or record, so calls from several threads do not mix.
 */
#include "common/notifier.h"

#include <atomic>
#include <cstdio>

namespace fenrik {
namespace {

StderrNotifier& DefaultNotifier() {
  static StderrNotifier n;
  return n;
}

std::atomic<Notifier*> g_current{nullptr};

Answer FirstButton(Buttons b) {
  switch (b) {
    case Buttons::kYesNo:
      return Answer::kYes;
    case Buttons::kOk:
    case Buttons::kOkCancel:
      break;
  }
  return Answer::kOk;
}

}  // namespace

void Notifier::Tell(std::string_view cue, std::string_view text) {
  if (!cue.empty()) PlayCue(cue);
  ShowMessage(text, Buttons::kOk);
}

Answer Notifier::Ask(std::string_view cue, std::string_view text, Buttons buttons) {
  if (!cue.empty()) PlayCue(cue);
  return ShowMessage(text, buttons);
}

Notifier& CurrentNotifier() {
  // Pairs with the release store in InstallNotifier: a thread that sees the pointer also sees the
  // finished object behind it.
  Notifier* n = g_current.load(std::memory_order_acquire);
  return n ? *n : DefaultNotifier();
}

void InstallNotifier(Notifier* n) { g_current.store(n, std::memory_order_release); }

Answer StderrNotifier::ShowMessage(std::string_view text, Buttons buttons) {
  // The whole line is put together before the lock is taken and goes out in one write.
  std::string line = prefix_;
  for (char c : text) line.push_back(c == '\n' ? ' ' : c);
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stderr);
  return FirstButton(buttons);
}

void RecordingNotifier::PlayCue(std::string_view cue) {
  std::lock_guard lock(mutex_);
  events_.push_back({Event::kCue, std::string(cue), Buttons::kOk});
}

Answer RecordingNotifier::ShowMessage(std::string_view text, Buttons buttons) {
  std::lock_guard lock(mutex_);
  events_.push_back({Event::kBox, std::string(text), buttons});
  // Scripted answers are used up oldest first and are not checked against the buttons: with one
  // kNo scripted, two Yes/No boxes get No, then Yes.
  if (script_.empty()) return FirstButton(buttons);
  Answer a = script_.front();
  script_.pop_front();
  return a;
}

void RecordingNotifier::ScriptAnswers(std::initializer_list<Answer> answers) {
  std::lock_guard lock(mutex_);
  script_.insert(script_.end(), answers.begin(), answers.end());
}

std::vector<RecordingNotifier::Event> RecordingNotifier::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingNotifier::Boxes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_)
    if (e.kind == Event::kBox) out.push_back(e.text);
  return out;
}

std::vector<std::string> RecordingNotifier::Cues() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_)
    if (e.kind == Event::kCue) out.push_back(e.text);
  return out;
}

void RecordingNotifier::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  script_.clear();
}

// The raw pointer is kept, null included, so the default comes back as null. Nested scopes must
// end in reverse order.
ScopedNotifier::ScopedNotifier(Notifier& n) : previous_(g_current.load()) { InstallNotifier(&n); }
ScopedNotifier::~ScopedNotifier() { InstallNotifier(previous_); }

}  // namespace fenrik
