#pragma once

#include <string>
#include <vector>

#include "batch/settings.h"

namespace fenrik {

// Every file a sheet's job writes under these settings for that output name: the image, then the
// mask when one is written.
std::vector<std::string> OutputFiles(const std::string& outputPath, const Settings& settings);

}  // namespace fenrik
