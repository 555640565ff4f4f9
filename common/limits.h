#pragma once

#include <cstddef>
#include <cstdint>

namespace fenrik {

// Paths, name templates and suffixes: the 259 bytes of text that a 260-byte field with its
// terminator holds. Longer texts are refused, never cut silently.
inline constexpr std::size_t kMaxPathBytes = 259;

// A ceiling on images, so that an absurd header never drives an allocation: 2^28 pixels is an A3
// sheet at 1200 dpi with room to spare.
inline constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 28;
inline constexpr std::int32_t kMaxDibDimension = 1 << 18;

// Pages of one file: past this a file is no stack of sheets but one built to stall the run.
inline constexpr std::size_t kMaxSheetPages = 10000;

}  // namespace fenrik
