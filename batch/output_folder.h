#pragma once

#include <string>

namespace fenrik {

// Whether the folder of `firstName` accepts files: an existing file of that name counts as yes
// and is left untouched; otherwise the file is created and deleted again. When it does not,
// `reason` (when given) says why: strerror, so that a folder that is there but refuses files is
// not taken for one that is missing.
bool ProbeOutputFolder(const std::string& firstName, std::string* reason = nullptr);

// Whether the output folder is not there at all (as opposed to there and refusing files): the
// case in which creating it is worth offering.
bool OutputFolderMissing(const std::string& folder);
// Creates the output folder and the folders above it that are missing; `reason` (when given)
// says why not.
bool CreateOutputFolder(const std::string& folder, std::string* reason = nullptr);

// Whether a file of that name can be opened for reading (the first-name question).
bool OutputFileExists(const std::string& name);

// Creates the file or empties an existing one, then closes it (the test run's folder check);
// `reason` (when given) says why not.
bool PrepareEmptyOutput(const std::string& name, std::string* reason = nullptr);

}  // namespace fenrik
