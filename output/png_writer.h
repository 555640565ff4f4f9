#pragma once

#include <cstdint>
#include <string>

namespace fenrik {

// Writes a 1-, 4-, 8- or 24-bit packed DIB as a PNG file; true when the file was written. Problems
// are printed as one line on standard error; a failed write leaves no file under the name.
bool WritePng(const std::uint8_t* image, const std::string& path);

}  // namespace fenrik
