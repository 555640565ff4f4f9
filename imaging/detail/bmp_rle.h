#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fenrik {

// Decodes an RLE8 (bits 8) or RLE4 (bits 4) stream into bottom-up rows of `stride` bytes that the
// caller has cleared, so pixels the stream leaves undefined stay index 0. Runs, literal blocks or
// moves that would leave the image, and streams that end before the picture is complete without an
// end-of-bitmap marker, give false with `error` saying why.
bool DecodeBmpRle(std::span<const std::uint8_t> stream, int bits, std::int32_t width,
                  std::int32_t height, std::uint8_t* pixels, std::size_t stride,
                  std::string& error);

}  // namespace fenrik
