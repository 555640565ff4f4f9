#pragma once

#include <memory>
#include <string>

#include "batch/process_sheet.h"
#include "batch/settings.h"
#include "common/result.h"
#include "imaging/dib.h"

namespace fenrik {

// The record a sheet's job gets: every run fills it from the settings (the window first reads its
// controls into them), the working colours and the composite base (null when the mode is off).
std::unique_ptr<ProcessJob> MakeJob(UniqueDib sheet, const std::string& outputPath,
                                    const Settings& settings, const WorkingColors& colors,
                                    SharedDib base);

// Registration's parameters for every job of a run; settings that cannot be used give parameters
// that fail each sheet with the reason.
RegisterParams RegisterJobParams(const RegisterSettings& settings);

// A sheet made into the composite base: 24 bits as it is, 8 bits widened to 24. Otherwise no base,
// and the result holds the cues and boxes that say why and that the mode was not entered.
struct CompositeBase {
  SharedDib base;
  Result result;
};
CompositeBase PrepareCompositeBase(UniqueDib sheet);

}  // namespace fenrik
