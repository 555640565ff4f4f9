#pragma once

#include <cstddef>
#include <cstdint>

namespace fenrik {

// One sweep in place: a line pixel touching no pixel of its own class goes to the background (4 or
// more background neighbours) or to the other line class. Up to `threads` threads (the calling one
// included) share a large image's rows, for the same pixels as one thread gives.
void CleanStrayPixels(std::uint8_t* image, int boundary, int background, int main, int threads = 1);

// The sweep of 8-bit pixel rows (width × height, rows DibStride apart) in `bands` bands of rows,
// shared among up to `threads` threads, each band noting at most `mostChanges` changes before it
// is swept again on its own: the same pixels for any band count, thread count and limit.
void CleanInBands(std::uint8_t* pixels, int width, int height, int boundary, int background,
                  int main, int bands, int threads, std::size_t mostChanges);

}  // namespace fenrik
