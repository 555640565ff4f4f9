#pragma once

#include <cstdint>
#include <string>

#include "common/atomic_file.h"
#include "common/result.h"

namespace fenrik {

// Writes a 1-, 4-, 8- or 24-bit packed DIB as a PNG file. Prints nothing: a refusal or failure
// comes back with its reason (the header's fault, strerror, or libpng's own message); a failed
// write leaves no file under the name.
Result WritePng(const std::uint8_t* image, const std::string& path);
// The same written under `out`'s temporary name, the commit left to the caller.
Result WritePng(const std::uint8_t* image, const std::string& path, AtomicFile& out);

}  // namespace fenrik
