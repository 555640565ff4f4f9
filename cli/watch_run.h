#pragma once

#include "cli/console.h"
#include "cli/options.h"

namespace fenrik::cli {

// The hot folder: sheets that appear in the watched folder (closed by their writer, or renamed
// in) are run as they arrive, in name order, with the run's naming, budget, lock and report; what
// is done is kept in the output folder, so a restart redoes only a file a stop cut short. Runs
// until a stop signal, which lets the sheets in hand finish. Returns the exit status.
int RunWatch(const Options& options, Console& console);

}  // namespace fenrik::cli
