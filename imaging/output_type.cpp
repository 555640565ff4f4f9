/*
 * Answers what files an output makes, what they are called and how they are coded, from one
 * constant table of output types. FindOutputType gives the row that WritesMask and MaskPathFor
 * consult, while CodecOfName and ImageExtensions scan the whole table. OutputFiles joins the first
 * two questions: it asks WritesMask, then MaskPathFor.
 */
#include "imaging/output_type.h"

#include <algorithm>
#include <array>

#include "common/limits.h"

namespace fenrik {
namespace {

// Row order is part of the contract: FindOutputType indexes by the type's value and never compares
// the type field, so row i must describe type i.
constexpr std::array<OutputTypeInfo, 7> kTypes{{
    {kOrviaPair, 4, ".orp", Codec::kPng, ".orl", true, false},
    {kBmp16, 4, ".bmp", Codec::kBmp, ".bmp", false, true},
    {kBmp256, 8, ".bmp", Codec::kBmp, ".bmp", false, true},
    {kBmpFull, 24, ".bmp", Codec::kBmp, ".bmp", false, true},
    {kPng16, 4, ".png", Codec::kPng, ".png", false, true},
    {kPng256, 8, ".png", Codec::kPng, ".png", false, true},
    {kPngFull, 24, ".png", Codec::kPng, ".png", false, true},
}};

}  // namespace

const OutputTypeInfo* FindOutputType(int outputType) {
  if (outputType < 0 || outputType >= static_cast<int>(kTypes.size())) return nullptr;
  return &kTypes[static_cast<std::size_t>(outputType)];
}

bool WritesMask(int outputType, bool makeMask, bool noProcessing) {
  if (noProcessing) return false;
  const OutputTypeInfo* t = FindOutputType(outputType);
  return makeMask || (t && t->maskAlways);
}

std::optional<std::string> MaskPathFor(std::string_view outputPath, std::string_view maskSuffix,
                                       int outputType) {
  if (outputPath.size() < 4) return std::nullopt;
  std::string mask(outputPath.substr(0, outputPath.size() - 4));
  if (const OutputTypeInfo* t = FindOutputType(outputType)) {
    // With output "a.bmp", suffix "_m" and kBmp256 the stem "a" becomes "a_m.bmp"; kOrviaPair
    // ignores the suffix and gives "a.orl".
    if (t->maskSuffix) mask.append(maskSuffix);
    mask.append(t->maskExtension);
  }
  if (mask.size() > kMaxPathBytes) return std::nullopt;
  return mask;
}

std::optional<Codec> CodecOfName(std::string_view path) {
  if (path.size() < 4) return std::nullopt;
  std::string ext(path.substr(path.size() - 4));
  // Folds ASCII letters only, independent of the locale; the table's extensions must therefore
  // stay lower case to match.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A mask is coded as its type's image is.
  for (const OutputTypeInfo& t : kTypes)
    if (ext == t.extension || ext == t.maskExtension) return t.codec;
  return std::nullopt;
}

std::vector<std::string_view> ImageExtensions() {
  std::vector<std::string_view> out;
  for (const OutputTypeInfo& t : kTypes)
    if (std::find(out.begin(), out.end(), t.extension) == out.end()) out.push_back(t.extension);
  return out;
}

std::vector<std::string> OutputFiles(std::string_view outputPath, const OutputChoices& wanted) {
  std::vector<std::string> files{std::string(outputPath)};
  if (WritesMask(wanted.outputType, wanted.makeMask, wanted.noProcessing))
    if (auto mask = MaskPathFor(outputPath, wanted.maskSuffix, wanted.outputType))
      files.push_back(std::move(*mask));
  return files;
}

}  // namespace fenrik
