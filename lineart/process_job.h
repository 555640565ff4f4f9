#pragma once

#include <memory>

#include "common/result.h"
#include "imaging/dib.h"
#include "lineart/render_sheet.h"
#include "output/output_type.h"

namespace fenrik {

// One sheet with everything needed to turn it into its output. The job owns the sheet.
struct ProcessJob : RenderParams {
  UniqueDib image;  // the sheet, 8 or 24 bits
};

// The job: RenderSheet, then the output and the mask saved. Tells no one: the result holds the
// files written, the first failure, and every cue and box the user is to be given, in order.
// Frees the sheet, the record and every image it made.
Result ProcessSheet(std::unique_ptr<ProcessJob> job);

// ProcessSheet, its notices told through CurrentNotifier(). 1 for a null record or sheet, a base
// that is not 24 bits, or a sheet classification refuses for its depth; 0 otherwise, written or
// not.
unsigned RunProcessJob(std::unique_ptr<ProcessJob> job);

// Whether a result is one RunProcessJob answers 1 for.
bool RecordRefused(const Result& result);

}  // namespace fenrik
