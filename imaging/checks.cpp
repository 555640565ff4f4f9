#include "imaging/checks.h"

#include <string>

#include "common/limits.h"

namespace fenrik {

Result CheckSheetDepth(int bits) {
  if (bits == 8 || bits == 24) return {};
  return Result::Failure(Status::kBadInput, "depth",
                         "the sheet is " + std::to_string(bits) + " bits, not 8 or 24");
}

Result CheckSheetDepth(const ImageView& sheet) { return CheckSheetDepth(sheet.bits); }

Result CheckSheetDepth(const std::uint8_t* dib) { return CheckSheetDepth(ViewOfDib(dib)); }

Result CheckPixelCeiling(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return {};
  if (width <= kMaxDibDimension && height <= kMaxDibDimension && width * height <= kMaxDibPixels)
    return {};
  return Result::Failure(Status::kBadInput, "size",
                         "image of " + std::to_string(width) + " × " + std::to_string(height) +
                             " pixels is larger than the largest sheet");
}

}  // namespace fenrik
