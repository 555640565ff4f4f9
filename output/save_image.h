#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"

namespace fenrik {

// Writes the image as BMP or PNG by the path's last four bytes (".bmp", ".orl", ".orp", ".png",
// any case). Tells no one: a refused name comes back as kRefused, a failed write with its reason,
// each with the cue and box the user is to be given.
Result SaveImage(const std::uint8_t* image, std::string_view path);

}  // namespace fenrik
