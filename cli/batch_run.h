#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "common/result.h"

#include "batch/batch_engine.h"
#include "batch/naming.h"
#include "batch/run_report.h"
#include "batch/settings.h"
#include "cli/console.h"
#include "cli/options.h"

namespace fenrik::cli {

// The record and working colours a run uses: the profile's values overridden by the options, the
// type chosen as the window chooses it, then the suffix as typed.
void ApplyOptions(const Options& o, Settings& s, WorkingColors& w);

// What every run starts from once the opening checks have passed.
struct RunSetup {
  JobSource source;     // the profile's settings with the options over them, the base loaded
  NamePattern pattern;  // the output names
  FolderLock lock;      // on the output folder, for as long as the run writes there
};

// The step of a failure that is the command line's: it asks for what is not there or is not taken
// (a named profile missing, a value the scanner refuses).
inline constexpr char kOptionsStep[] = "options";

// The exit status of a run's opening: 0 when it went through, 2 for the command line's failure
// (kOptionsStep), 1 for any other.
int ExitStatusOf(const Result& result);

// The opening checks of every run: the profile read, the template parsed, the first name formed,
// the folder probed, the composite base loaded. The first that fails, with what to tell; the
// composite base's notices when they pass.
Loaded<RunSetup> SetUpRun(const Options& options);

// The report a run writes as it goes, a line a sheet, so that a pipeline can follow it; the
// totals close it.
class ReportFile {
 public:
  // `append`: after what earlier runs wrote (a restarted watch), each run closed by its totals.
  bool Open(const std::string& path, bool append = false) {
    file_ = std::fopen(path.c_str(), append ? "a" : "w");
    return file_ != nullptr;
  }
  ~ReportFile() {
    if (file_) std::fclose(file_);
  }
  void Add(const SheetRecord& record) {
    std::lock_guard guard(mutex_);
    totals_.Count(record);
    Write(SheetRecordLine(record));
  }
  // The totals, and whether every line reached the file.
  bool Close(long long milliseconds) {
    if (!file_) return true;
    totals_.milliseconds = milliseconds;
    Write(TotalsLine(totals_));
    const bool ok = !failed_ && std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }
  bool open() const { return file_ != nullptr; }

 private:
  void Write(const std::string& line) {
    if (!file_) return;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
      failed_ = true;
  }
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  RunTotals totals_;
  bool failed_ = false;
};

// What one list of files came to.
struct ListOutcome {
  int sheets = 0;   // in the list, pages counted
  int refused = 0;  // sheets whose names were refused
  int failed = 0;   // failed or skipped
  bool stopped = false;
  bool refusedRun = false;  // the plan refused the whole list: nothing was written
  std::vector<std::string> written;
};
using EntryEnded = std::function<void(const SheetEntry&, const SheetEnd&)>;

// Plans and runs one list of files into the run's folder, numbered from `firstNumber`, each
// sheet's end (a refused name's as failed; none for a sheet not started) told to `ended` (may be
// empty) and to the report; `planned` (when given) is set to
// the list's sheets before the first one starts; `runJob` (may be empty) runs each sheet's job in
// place of ProcessSheet.
ListOutcome RunFileList(const Options& options, const RunSetup& setup,
                        const std::vector<std::string>& files, int firstNumber, Console& console,
                        ReportFile& report, const EntryEnded& ended, int* planned = nullptr,
                        const JobRunner& runJob = {});

// The input as a message names it: a page of a multi-page file with its number.
std::string SheetName(const SheetEntry& e);

// A signal's name for the closing lines.
std::string SignalName(int signo);

// Runs the whole batch: opening checks, names in list order, the sheets on their workers. Returns
// the exit status (0 all written, 1 otherwise). Messages go through the installed notifier.
// `runJob` (tests watch the jobs) runs each sheet's job in place of ProcessSheet.
int RunBatch(const Options& options, Console& console, JobRunner runJob = {});

}  // namespace fenrik::cli
