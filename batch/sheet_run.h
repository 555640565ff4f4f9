#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/settings.h"
#include "imaging/dib.h"
#include "lineart/process_job.h"

namespace fenrik {

inline constexpr char kLoadFailedQuestion[] = "ファイル読み込みに失敗しました\n[%s] 続けますか";
inline constexpr char kInputDepthQuestion[] =
    "入力画像は16万色/256色でなければなりません\nﾌｧｲﾙ=%s\n色=%dBit\n続けますか";

// One input file and the output name given to it before the run started.
struct SheetEntry {
  std::string input;
  std::string output;
};

// What every sheet's job is filled from: the record, the working colours and the composite base.
struct JobSource {
  Settings settings;
  WorkingColors colors;
  SharedDib base;
};

struct SheetRunResult {
  int written = 0;       // sheets whose output (and mask) appeared
  int failed = 0;        // skipped, refused or not written
  bool stopped = false;  // a question was answered No
};

// Loads and processes the entries on `threads` workers at once (each sheet's load and job on one
// worker). A load failure or a sheet of another depth asks whether to go on: Yes skips the sheet,
// anything else stops the run (sheets already started finish). `progress` (may be empty) is
// called after each sheet with the number done, from the worker that finished it.
SheetRunResult RunSheets(const std::vector<SheetEntry>& entries, const JobSource& source,
                         int threads, const std::function<void(int done)>& progress = {});

// The record a sheet's job gets, as the window fills it from its controls.
std::unique_ptr<ProcessJob> MakeJob(UniqueDib sheet, const std::string& outputPath,
                                    const JobSource& source);

}  // namespace fenrik
