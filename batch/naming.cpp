/*
 * Forms the output names of a run. A template is split once into a NamePattern, which is then
 * joined with a counter, an input's own name or a fixed test mark. The joining accepts any length;
 * the functions that return an optional pass the joined name through one length check, so a
 * refusal can still show the name in full.
 */
#include "batch/naming.h"

#include <cstdio>

#include "common/limits.h"

namespace fenrik {
namespace {

std::optional<std::string> Fitting(std::string name) {
  if (name.size() > kMaxPathBytes) return std::nullopt;
  return name;
}

}  // namespace

Loaded<NamePattern> ParseNameTemplate(std::string_view folder, std::string_view nameTemplate) {
  const auto first = nameTemplate.find('?');
  if (first == std::string_view::npos) {
    return {{}, Result::Failure(Status::kRefused, kNoDigitPlaceStep, std::string(nameTemplate))};
  }
  // Folder and template are measured separately here; a name that grows too long only once joined
  // is caught by Fitting when it is formed.
  if (folder.size() > kMaxPathBytes || nameTemplate.size() > kMaxPathBytes) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined.append(nameTemplate);
    return {{}, Result::Failure(Status::kRefused, kNameTooLongStep, std::move(joined))};
  }

  // UTF-8 needs no character stepping: no byte of a multibyte character is '/' or '?'.
  const auto last = nameTemplate.rfind('?');
  NamePattern p;
  p.folder = std::string(folder);
  if (!p.folder.empty() && p.folder.back() != '/') p.folder.push_back('/');
  p.prefix = std::string(nameTemplate.substr(0, first));
  p.digits = static_cast<int>(last - first) + 1;
  p.suffix = std::string(nameTemplate.substr(last + 1));
  return {std::move(p), {}};
}

std::string NumberedName(const NamePattern& pattern, int counter) {
  char number[24];
  // The width is capped at 20 so that the text fits the buffer; the zeros beyond that go in front,
  // so 25 digits give five zeros and then a field of 20.
  std::snprintf(number, sizeof number, "%0*d", pattern.digits < 20 ? pattern.digits : 20, counter);
  std::string name = pattern.folder + pattern.prefix;
  if (pattern.digits > 20) name.append(pattern.digits - 20, '0');
  return name + number + pattern.suffix;
}

std::optional<std::string> FormatOutputName(const NamePattern& pattern, int counter) {
  return Fitting(NumberedName(pattern, counter));
}

std::optional<std::string> SameNameOutput(const NamePattern& pattern, std::string_view inputPath) {
  return Fitting(SameNameOf(pattern, inputPath));
}

namespace {

std::string WithPageNumber(const std::string& name, std::size_t page) {
  if (page == 0) return name;
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  // A dot in a folder's name or at the start of the file name begins no extension. Page index 1
  // turns "out/a.tif" into "out/a_2.tif" and ".scan" into ".scan_2".
  if (dot == std::string::npos || dot <= start) dot = name.size();
  return name.substr(0, dot) + "_" + std::to_string(page + 1) + name.substr(dot);
}

}  // namespace

std::string SameNameOf(const NamePattern& pattern, std::string_view inputPath, std::size_t page) {
  const auto slash = inputPath.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? inputPath : inputPath.substr(slash + 1);
  return WithPageNumber(pattern.folder + std::string(base), page);
}

std::optional<std::string> PageOutputName(const std::string& name, std::size_t page) {
  return Fitting(WithPageNumber(name, page));
}

std::optional<std::string> TestOutputName(const NamePattern& pattern) {
  return Fitting(pattern.folder + pattern.prefix + "@@@@@" + pattern.suffix);
}

}  // namespace fenrik
