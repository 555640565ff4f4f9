#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch/registration_summary.h"

namespace fenrik {

// One sheet of a run (a file, or a page of one) as a report tells it.
struct SheetRecord {
  std::string input;
  std::size_t page = 1;              // from 1
  std::vector<std::string> outputs;  // the files in place, image first
  // "written", "failed" (the job failed), "skipped" (not loaded, or of another depth), "refused"
  // (its name), "not started" (the run was stopped first)
  std::string status;
  std::string reason;  // empty when written
  long long milliseconds = 0;
  RegistrationSummary registration{};  // told only when attempted
};

struct RunTotals {
  int sheets = 0, written = 0, failed = 0, skipped = 0, refused = 0, notStarted = 0;
  int files = 0;  // outputs and masks in place
  long long milliseconds = 0;
  void Count(const SheetRecord& record);
};

// A record as one line of JSON (JSON Lines), with its line end: {"type":"sheet",...}. Names are
// the file system's bytes: valid UTF-8 is kept, control characters are escaped, and any other
// byte is given as U+FFFD so that the line stays valid JSON.
std::string SheetRecordLine(const SheetRecord& record);
// The run's last record: {"type":"totals",...}.
std::string TotalsLine(const RunTotals& totals);

// The text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace fenrik
