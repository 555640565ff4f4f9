#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch/job_tracker.h"
#include "batch/process_sheet.h"
#include "batch/registration_summary.h"
#include "batch/settings.h"
#include "common/result.h"
#include "imaging/dib.h"
#include "imaging/sheet_file.h"

namespace fenrik {

// One input sheet (a file, or a page of a multi-page file) and the output name given to it before
// the run started. An entry whose name was refused has no output: when its turn comes the user is
// told, with refusedName as the name shown.
struct SheetEntry {
  std::string input;
  std::string output;
  std::string refusedName;
  std::size_t page = 0;   // of the input file, from 0
  std::size_t pages = 1;  // in the input file
  // The input's headers as the plan read them; none: read when the entry's turn comes.
  std::shared_ptr<const SheetProbe> probe = nullptr;
};

// What every sheet of a file list is filled from.
struct JobSource {
  Settings settings;
  WorkingColors colors;
  SharedDib base;
};

// How one sheet ended.
enum class SheetOutcome {
  kWritten,     // the job's result was whole
  kFailed,      // skipped, refused or not (all) written; the user was told
  kStopped,     // a question was answered No: no sheet starts after it
  kNotStarted,  // the run was stopped while the sheet waited for admission: nothing was done
  kSkipped,     // not loaded, or of another depth, and passed over with no question (the tool)
};

// How one entry of a file list ended, for a report: its outcome, what the job did (the files
// written; the failed step and its reason) and how long it took from its admission.
struct SheetEnd {
  SheetOutcome outcome = SheetOutcome::kWritten;
  Result result;
  long long milliseconds = 0;
  RegistrationSummary registration{};  // not attempted unless the job registered the sheet
};

struct BatchReport {
  int written = 0;
  int failed = 0;
  bool stopped = false;    // a question was answered No
  bool cancelled = false;  // Stop() was called
};

// A sheet about to start: the file it is loaded from, or the image pushed in. In `release` the
// pointers only tell which sheet it was: the sheet is gone by then.
struct SheetTicket {
  const std::string* input = nullptr;
  const std::uint8_t* sheet = nullptr;
  std::size_t page = 0;               // of the input file
  const SheetProbe* probe = nullptr;  // of the input file, when its headers were read
  std::size_t pages = 1;              // in the input file
};

// Runs a sheet's job; ProcessSheet unless a caller (the window's tests) puts its own.
using JobRunner = std::function<Result(std::unique_ptr<ProcessJob>)>;

struct EngineHooks {
  JobRunner runJob;
  // Before an entry's file is loaded, on the worker that loads it.
  std::function<void(const SheetEntry&)> starting;
  // After each sheet, with the number of sheets done so far, on the worker that finished it.
  std::function<void(int done, SheetOutcome outcome)> finished;
  // Admission: called on the worker before a sheet starts and may wait there (a memory budget
  // estimated from the sheet's header); `release` follows when that sheet has ended. A failed
  // result refuses the sheet: its notices are told and it counts as failed, nothing loaded.
  // Empty: every sheet starts at once.
  std::function<Result(const SheetTicket&)> admit;
  std::function<void(const SheetTicket&)> release;
  // Set by a shell that asks no one: a sheet that cannot be loaded, or is of another depth, is
  // passed over with no question and this is called with the reason, on the sheet's worker.
  std::function<void(const SheetEntry&, const std::string& reason)> skip;
  // After each entry of a file list has ended (not for one never started), on its worker.
  std::function<void(const SheetEntry&, const SheetEnd&)> ended;
};

// The batch engine under every run: the tool's file list, the window's file batch and the
// scanner loop's sheets. The cancel flag is read before each sheet starts; a sheet that has
// started runs to its end. Outcomes are decided from each job's result. Questions and boxes go
// through CurrentNotifier() on the worker that meets them.
class BatchEngine {
 public:
  explicit BatchEngine(EngineHooks hooks = {});
  ~BatchEngine();  // waits for every pushed sheet
  BatchEngine(const BatchEngine&) = delete;
  BatchEngine& operator=(const BatchEngine&) = delete;

  // A fixed list, loaded and processed on up to `threads` workers, the calling thread one of
  // them (fewer when threads cannot be had). A load failure or a sheet of another depth asks
  // whether to go on: Yes skips the sheet, No stops the run. With more than one worker, entries
  // that write the same files run one after another in list order; with one, the list runs in its
  // order. Returns when every started sheet has ended.
  BatchReport RunFiles(const std::vector<SheetEntry>& entries, const JobSource& source,
                       int threads);

  // A sheet that has just arrived (the scanner loop): it starts at once on a worker of its own,
  // or waits in line while `maxWorkers` are busy. When no thread can be had it runs here.
  // `run` (may be empty) runs its job in place of the engine's runner; `ended` (may be empty) is
  // called on the worker with the job's result once its notices have been told.
  using Ended = std::function<void(const Result&)>;
  void Push(std::unique_ptr<ProcessJob> job, JobRunner run = {}, Ended ended = {});
  // No sheet starts after this (the window's Cancel, a signal); those running end.
  void Stop();
  bool Stopping() const { return stop_.load(); }

  // Workers of pushed sheets still running, and waiting for them all.
  int Running() const { return workers_.Running(); }
  void WaitAll() { workers_.WaitAll(); }

  // Pushed sheets running at once at most (0: no limit, a worker per sheet).
  void SetMaxWorkers(int n);

 private:
  SheetEnd RunEntry(const SheetEntry& entry, const JobSource& source);
  Result RunJob(std::unique_ptr<ProcessJob> job, const JobRunner& run);
  void DrainPushed();

  struct Pushed {
    std::unique_ptr<ProcessJob> job;
    JobRunner run;
    Ended ended;
  };

  EngineHooks hooks_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<Pushed> pushed_;
  int draining_ = 0;
  int maxWorkers_ = 0;
  JobTracker workers_;  // last: its destructor waits while the rest is still whole
};

// The scanner loop's engine: one for the program, so that its end can wait for sheets still
// being written.
BatchEngine& ScanEngine();

}  // namespace fenrik
