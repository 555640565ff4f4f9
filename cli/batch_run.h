#pragma once

#include "batch/settings.h"
#include "cli/console.h"
#include "cli/options.h"

namespace fenrik::cli {

// The record and working colours a run uses: the profile's values overridden by the options, the
// type chosen as the window chooses it, then the suffix as typed.
void ApplyOptions(const Options& o, Settings& s, WorkingColors& w);

// Runs the whole batch: opening checks, names in list order, the sheets on their workers. Returns
// the exit status (0 all written, 1 otherwise). Messages go through the installed notifier.
int RunBatch(const Options& options, Console& console);

}  // namespace fenrik::cli
