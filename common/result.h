#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fenrik {

class Notifier;

// How a step ended. One code for every step, named by StatusName.
enum class Status {
  kOk = 0,
  kRefused,   // a name or a sheet refused as it stands; nothing was touched
  kBadInput,  // the record, the image or the file cannot be used
  kIoError,   // the file system refused (the reason holds its strerror)
  kNoMemory,  // an image could not be allocated
  kStopped,   // the user ended the run
};

// "ok", "refused", "bad input", "i/o error", "out of memory", "stopped".
const char* StatusName(Status status);

// One cue (none when empty) and the OK box that follows it.
struct Notice {
  std::string cue;
  std::string text;
  bool operator==(const Notice&) const = default;
};

// What a step did: the files it wrote; when it failed, the first step that failed and why; and
// every cue and box the user is to be given, in order. Steps return it and say nothing themselves,
// so callers decide from it and the shells tell it.
struct Result {
  Status status = Status::kOk;
  std::string step;                  // the failed step: "load", "classify", "write", ...
  std::string reason;                // the decoder's text, strerror(errno), "out of memory"
  std::vector<std::string> written;  // files written, in order
  std::vector<Notice> notices;

  bool ok() const { return status == Status::kOk; }

  // A failure with nothing told yet.
  static Result Failure(Status status, std::string step, std::string reason = {});
  static Result Written(std::string path);

  // Appends a notice; returns *this.
  Result& Tell(std::string_view cue, std::string_view text);
  // Takes over what `later` did and told; its failure counts when this one has none yet.
  Result& Merge(Result later);
};

// What a loader gives: the value, and how the loading ended (the value is its default when the
// result failed).
template <class T>
struct Loaded {
  T value{};
  Result result;

  bool ok() const { return result.ok(); }
};

// How a reason is set off from the text it explains: on a line of its own in the window's boxes,
// after ": " in the tool, whose messages are one line each. Fixed once at the program start.
enum class ReasonLayout { kOwnLine, kAfterColon };
void SetReasonLayout(ReasonLayout layout);

// The text of a message that carries a reason: the system's text, then the reason as the layout
// in force sets it off (nothing added when there is no reason).
std::string WithReason(std::string text, std::string_view reason);

// Gives the user every notice of the result, in order.
void TellNotices(const Result& result, Notifier& notifier);

}  // namespace fenrik
