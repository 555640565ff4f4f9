#pragma once

#include <string>

#include "common/result.h"

namespace fenrik {

// Whether the folder of `firstName` accepts files: an existing file of that name counts as yes
// and is left untouched; otherwise the file is created and deleted again. When it does not, an
// i/o error (step "probe") whose reason is the strerror, so that a folder that is there but
// refuses files is not taken for one that is missing.
Result ProbeOutputFolder(const std::string& firstName);

// Whether the output folder is not there at all (as opposed to there and refusing files): the
// case in which creating it is worth offering.
bool OutputFolderMissing(const std::string& folder);
// Creates the output folder and the folders above it that are missing (an i/o error, step
// "create", with the reason when it cannot).
Result CreateOutputFolder(const std::string& folder);

// Whether a file of that name can be opened for reading (the first-name question).
bool OutputFileExists(const std::string& name);

// Creates the file or empties an existing one, then closes it (the test run's folder check); an
// i/o error (step "probe") with why not.
Result PrepareEmptyOutput(const std::string& name);

}  // namespace fenrik
