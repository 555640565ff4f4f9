#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/dib.h"
#include "lineart/process_job.h"

namespace fenrik {

// What a run would write for one sheet, kept in memory instead.
struct RenderedSheet {
  SharedDib result;     // the output image in the output type's depth; the sheet for no processing
  SharedDib mask;       // the grey line mask, or null when the run writes none
  std::string failure;  // why nothing could be made (result is then null), in the dialog's words
};

// The settings of one computation: the job record as the dialog fills it, without its sheet.
// Shared and never changed, so a computation reads nothing that changes under it.
using PreviewParams = std::shared_ptr<const ProcessJob>;

// Turns a sheet (only read) into what the job would write with those settings.
using PreviewRenderer = std::function<RenderedSheet(const std::uint8_t* sheet, const ProcessJob&)>;

// The job's own chain.
RenderedSheet RenderForPreview(const std::uint8_t* sheet, const ProcessJob& params);

// True when the result is turned against the sheet (rotate on and the sheet processed).
bool PreviewTurned(const ProcessJob& params);

}  // namespace fenrik
