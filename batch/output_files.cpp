/*
 * Picks out the settings that OutputChoices needs and leaves forming the list to the overload
 * taking it.
 */
#include "batch/output_files.h"

#include "imaging/output_type.h"

namespace fenrik {

std::vector<std::string> OutputFiles(const std::string& outputPath, const Settings& s) {
  return OutputFiles(outputPath,
                     OutputChoices{s.outputType, s.makeMask, s.noProcessing, s.maskSuffix});
}

}  // namespace fenrik
