#pragma once

#include <array>
#include <cstdint>

namespace fenrik {

// The 8-connectivity number of the nine line flags (slot 8 repeats slot 0): 0..4.
int ConnectivityNumber(const std::array<std::uint8_t, 9>& f);

// Thins the pixels holding `line` of an 8-bit image in place to one-pixel lines; removed pixels
// take `background`. Only the low bytes of line and background count. Up to `threads` threads
// (the calling one included) share a large image's work, for the same pixels as one thread gives.
void ThinLine(std::uint8_t* image, int line, int background, int threads = 1);

}  // namespace fenrik
