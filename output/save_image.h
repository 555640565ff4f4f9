#pragma once

#include <cstdint>
#include <string_view>

namespace fenrik {

// Writes the image as BMP or PNG by the path's last four bytes (".bmp", ".orl", ".orp", ".png",
// any case); -1 for a refused name, else 0. Shows its own messages.
int SaveImage(const std::uint8_t* image, std::string_view path);

}  // namespace fenrik
