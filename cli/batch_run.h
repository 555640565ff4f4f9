#pragma once

#include <optional>

#include "common/folder_lock.h"
#include "common/result.h"

#include "batch/batch_engine.h"
#include "batch/naming.h"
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

// Runs the whole batch: opening checks, names in list order, the sheets on their workers. Returns
// the exit status (0 all written, 1 otherwise). Messages go through the installed notifier.
// `runJob` (tests watch the jobs) runs each sheet's job in place of ProcessSheet.
int RunBatch(const Options& options, Console& console, JobRunner runJob = {});

}  // namespace fenrik::cli
