#pragma once

#include <string>

#include <functional>

#include "batch/batch_engine.h"
#include "cli/console.h"
#include "cli/options.h"

namespace fenrik::cli {

// Prints the scanners SANE lists, one a line: its name, a tab, vendor, model and type. 0, or 1
// when there is none.
int ListDevices(const std::string& format);

struct ScanRunHooks {
  // On the reading thread before each sheet is started, with the device and the sheet's number in
  // the run (from 1): a device option may be changed there, between sheets.
  std::function<void(void* device, int sheet)> beforeSheet;
  // Where the operator's answers come from (the terminal by default: standard input).
  int answersFd = 0;
  // Runs each sheet's job on its worker in place of the engine's runner (tests watch the jobs).
  JobRunner runJob;
};

// The run from a scanner: the opening checks of a file run, the device set up from the options,
// then sheet after sheet, each named on and processed on a worker as soon as it is read while the
// next one is read; when the sheets in hand fill the memory budget, the next one waits for room.
// The feeder reads until it is empty (or --count); the flatbed asks before each sheet (Enter scans,
// q ends). A sheet the device fails on is told with its number and SANE's reason, and the operator
// goes on (Enter) or ends (q). Returns the exit status: 0 when every sheet read was written, 1 when
// a sheet failed, 2 for a value the device refuses, 128 + N when signal N stopped the run (the
// sheets read are written first).
int RunScan(const Options& options, Console& console, const ScanRunHooks& hooks = {});

}  // namespace fenrik::cli
