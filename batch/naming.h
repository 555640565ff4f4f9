#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/limits.h"

namespace fenrik {

// Output folder and template split at the run of '?', from which every output name of a run is
// formed.
struct NamePattern {
  std::string folder;  // empty, or ending in '/'
  std::string prefix;  // the template before its first '?'
  int digits = 1;      // first '?' to last '?', inclusive
  std::string suffix;  // the template after its last '?'
};

// Why no pattern or name could be formed.
enum class NameRefusal {
  kNone,
  kNoDigitPlace,  // the template holds no '?'
  kTooLong,       // folder, template or the name formed passes kMaxPathBytes
};

// A folder text of more than kMaxPathBytes or a template without '?' (or longer than
// kMaxPathBytes) gives no pattern; `why` (when given) says which.
std::optional<NamePattern> ParseNameTemplate(std::string_view folder, std::string_view nameTemplate,
                                             NameRefusal* why = nullptr);

// folder + prefix + counter padded with '0' to digits + suffix; none when it passes kMaxPathBytes.
std::optional<std::string> FormatOutputName(const NamePattern& pattern, int counter);
// folder + the input path's part after its last '/'; none when it passes kMaxPathBytes.
std::optional<std::string> SameNameOutput(const NamePattern& pattern, std::string_view inputPath);
// folder + prefix + "@@@@@" + suffix; none when it passes kMaxPathBytes.
std::optional<std::string> TestOutputName(const NamePattern& pattern);

// Whether the folder of `firstName` accepts files: an existing file of that name counts as yes
// and is left untouched; otherwise the file is created and deleted again. When it does not,
// `reason` (when given) says why: strerror, so that a folder that is there but refuses files is
// not taken for one that is missing.
bool ProbeOutputFolder(const std::string& firstName, std::string* reason = nullptr);

// Whether a file of that name can be opened for reading (the first-name question).
bool OutputFileExists(const std::string& name);

// Creates the file or empties an existing one, then closes it (the test run's folder check);
// `reason` (when given) says why not.
bool PrepareEmptyOutput(const std::string& name, std::string* reason = nullptr);

}  // namespace fenrik
