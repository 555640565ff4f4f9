#pragma once

#include <cstddef>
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

// A same-name output for a page after a file's first: "_2", "_3", ... before the extension, so the
// pages of one file do not write over each other; the first page keeps the name. None when the
// name would pass kMaxPathBytes.
std::optional<std::string> PageOutputName(const std::string& name, std::size_t page);

// The names above as they would be formed whatever their length: what a refusal shows.
std::string NumberedName(const NamePattern& pattern, int counter);
std::string SameNameOf(const NamePattern& pattern, std::string_view inputPath,
                       std::size_t page = 0);

}  // namespace fenrik
