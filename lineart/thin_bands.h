#pragma once

#include <cstdint>

namespace fenrik {

// Thins the pixels holding `line` of 8-bit pixel rows (width × height, rows DibStride apart) as
// the whole-image run does, each pass's rows shared out in bands among up to `threads` threads:
// the same pixels for any thread count. False, with nothing changed, when the image holds the
// mark value 255 of its own or 255 is the line or the background, which only the whole-image run
// handles.
bool ThinInBands(std::uint8_t* pixels, int width, int height, std::uint8_t line,
                 std::uint8_t ground, int threads);

}  // namespace fenrik
