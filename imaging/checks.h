#pragma once

#include <cstdint>

#include "common/result.h"
#include "imaging/image_view.h"

// The rules a sheet meets before image work takes it, each checked by one function with one text,
// wherever the rule applies. A failure is kBadInput with the rule's step and the text as reason.
namespace fenrik {

// A sheet is 8 bits (a colour table) or 24 bits (BGR). Step "depth": "the sheet is N bits, not 8
// or 24".
Result CheckSheetDepth(int bits);
Result CheckSheetDepth(const ImageView& sheet);
Result CheckSheetDepth(const std::uint8_t* dib);

// No side past kMaxDibDimension and no more than kMaxDibPixels pixels (common/limits.h), so that
// an absurd header never drives an allocation. Sides of zero or less are another rule, the
// caller's. Step "size": "image of W × H pixels is larger than the largest sheet".
Result CheckPixelCeiling(std::int64_t width, std::int64_t height);

}  // namespace fenrik
