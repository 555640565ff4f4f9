#pragma once

#include <memory>

#include "batch/registration_summary.h"
#include "common/result.h"
#include "imaging/dib.h"
#include "imaging/output_type.h"
#include "lineart/render_sheet.h"

namespace fenrik {

// One sheet with everything needed to turn it into its output. The job owns the sheet.
struct ProcessJob : RenderParams {
  UniqueDib image;  // the sheet, 8 or 24 bits
  // Where the job tells what registration did, for a caller that keeps it (null: no one asks).
  // The caller's own record of this sheet, written by the job's thread alone.
  RegistrationSummary* registrationOut = nullptr;
};

// The job: RenderSheet, then the output and the mask saved. Tells no one: the result holds the
// files written, the first failure, and every cue and box the user is to be given, in order.
// Frees the sheet, the record and every image it made.
Result ProcessSheet(std::unique_ptr<ProcessJob> job);

// ProcessSheet, its notices told through CurrentNotifier(); its result, for the caller to decide.
Result RunProcessJob(std::unique_ptr<ProcessJob> job);

// Whether the job's record itself was refused: a null record or sheet, a base that is not 24
// bits, or a sheet classification refuses for its depth (a refused name or a failed write is not).
bool RecordRefused(const Result& result);

}  // namespace fenrik
