#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/limits.h"
#include "common/result.h"

namespace fenrik {

// Output folder and template split at the run of '?', from which every output name of a run is
// formed.
struct NamePattern {
  std::string folder;  // empty, or ending in '/'
  std::string prefix;  // the template before its first '?'
  int digits = 1;      // first '?' to last '?', inclusive
  std::string suffix;  // the template after its last '?'
};

// The steps of a template's refusal (kRefused), each with the text that was refused as reason.
inline constexpr char kNoDigitPlaceStep[] = "digit place";  // the template holds no '?'
inline constexpr char kNameTooLongStep[] = "name";  // folder, template or name past kMaxPathBytes

// The pattern of folder and template. A template without '?' is refused with the template as
// reason; a folder or template of more than kMaxPathBytes with folder and template joined as
// they would have formed the names.
Loaded<NamePattern> ParseNameTemplate(std::string_view folder, std::string_view nameTemplate);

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
