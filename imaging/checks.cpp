/*
 * Turns an unsupported depth or an oversized image into a kBadInput result; the depth overloads
 * all end in the int one.
 */
#include "imaging/checks.h"

#include <string>

#include "common/limits.h"
#include "common/texts.h"

namespace fenrik {

Result CheckSheetDepth(int bits) {
  if (bits == 8 || bits == 24) return {};
  return Result::Failure(Status::kBadInput, "depth",
                         SystemText(TextId::kNotSheetDepth, {std::to_string(bits)}));
}

Result CheckSheetDepth(const ImageView& sheet) { return CheckSheetDepth(sheet.bits); }

// Null yields an empty view, so it fails as depth 0.
Result CheckSheetDepth(const std::uint8_t* dib) { return CheckSheetDepth(ViewOfDib(dib)); }

Result CheckPixelCeiling(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return {};
  // Short-circuiting multiplies only sides already within kMaxDibDimension.
  if (width <= kMaxDibDimension && height <= kMaxDibDimension && width * height <= kMaxDibPixels)
    return {};
  return Result::Failure(
      Status::kBadInput, "size",
      SystemText(TextId::kOverPixelCeiling, {std::to_string(width), std::to_string(height)}));
}

}  // namespace fenrik
