#pragma once

#include <cstdint>

namespace fenrik {

// One sweep in place: a line pixel touching no pixel of its own class goes to the background (4 or
// more background neighbours) or to the other line class.
void CleanStrayPixels(std::uint8_t* image, int boundary, int background, int main);

}  // namespace fenrik
