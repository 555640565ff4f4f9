#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/dib.h"
#include "lineart/render_sheet.h"

namespace fenrik {

// What a run would write for one sheet, kept for showing.
struct PreviewImages {
  SharedDib result;     // the output image in the output type's depth; the sheet for no processing
  SharedDib mask;       // the grey line mask, or null when the run writes none
  std::string failure;  // why the result (or the mask) is missing, in the run's own words
  Registration registration;  // the peg holes found and the move made, when registration is on
};

// The settings of one computation, as the dialog fills a job's record. Shared and never changed,
// so a computation reads nothing that changes under it.
using PreviewParams = std::shared_ptr<const RenderParams>;

// Turns a sheet (only read) into what the job would write with those settings.
using PreviewRenderer =
    std::function<PreviewImages(const std::uint8_t* sheet, const RenderParams& params)>;

// The job's own chain (RenderSheet) on a copy of the sheet, which the chain takes as its own.
PreviewImages RenderForPreview(const std::uint8_t* sheet, const RenderParams& params);

// True when the result is turned against the sheet (rotate on and the sheet processed).
bool PreviewTurned(const RenderParams& params);

}  // namespace fenrik
