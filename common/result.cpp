/*
 * Builds and joins the results that steps return, and words and delivers the messages they carry.
 * Tell and Merge gather notices in order without showing them; TellNotices later passes them to a
 * notifier. How WithReason sets off a reason depends on one layout shared by the whole process.
 */
#include "common/result.h"

#include <atomic>

#include "common/notifier.h"

namespace fenrik {
namespace {

std::atomic<ReasonLayout> g_reasonLayout{ReasonLayout::kOwnLine};

}  // namespace

void SetReasonLayout(ReasonLayout layout) { g_reasonLayout.store(layout); }

const char* StatusName(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kRefused:
      return "refused";
    case Status::kBadInput:
      return "bad input";
    case Status::kIoError:
      return "i/o error";
    case Status::kNoMemory:
      return "out of memory";
    case Status::kStopped:
      return "stopped";
  }
  return "unknown";
}

Result Result::Failure(Status status, std::string step, std::string reason) {
  Result r;
  r.status = status;
  r.step = std::move(step);
  r.reason = std::move(reason);
  return r;
}

Result Result::Written(std::string path) {
  Result r;
  r.written.push_back(std::move(path));
  return r;
}

Result& Result::Tell(std::string_view cue, std::string_view text) {
  notices.push_back({std::string(cue), std::string(text)});
  return *this;
}

Result& Result::Merge(Result later) {
  // The first failure stays: a failed load merged with a later failed write still reports the
  // load. Files and notices are taken over either way.
  if (ok() && !later.ok()) {
    status = later.status;
    step = std::move(later.step);
    reason = std::move(later.reason);
  }
  for (auto& w : later.written) written.push_back(std::move(w));
  for (auto& n : later.notices) notices.push_back(std::move(n));
  return *this;
}

std::string WithReason(std::string text, std::string_view reason) {
  if (reason.empty()) return text;
  // A text that ends its own line ("…[a.bmp] ") is not given a second space before the colon.
  if (g_reasonLayout.load() == ReasonLayout::kAfterColon) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    text.append(": ");
  } else {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Trailing breaks were dropped first so that just one stands here: a text ending in two breaks
    // still has its reason on the very next line.
    text.append("\n");
  }
  text.append(reason);
  return text;
}

void TellNotices(const Result& result, Notifier& notifier) {
  for (const Notice& n : result.notices) notifier.Tell(n.cue, n.text);
}

}  // namespace fenrik
