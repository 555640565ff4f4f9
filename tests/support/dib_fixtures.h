#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "imaging/dib.h"
#include "tests/support/temp_dir.h"

namespace fenrik::testing {

// A packed DIB laid out by hand, for headers that CreateDib never makes: a longer header, a
// short colour table. Pixels are zero, the colour table entry i is (blue i, green 255 - i,
// red i * 7 mod 256).
UniqueDib MakeDib(int width, int height, int bits, std::uint32_t clrUsed,
                  std::uint32_t headerSize = 40);

}  // namespace fenrik::testing
