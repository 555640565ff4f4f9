#pragma once

#include <cstdint>

namespace fenrik {

// Single passes over the pixel rows into an image the caller made at the right size and depth.
// Sizes come from the first argument; callers guarantee sizes and depths.

// Each byte of the 24-bit sheet becomes itself AND the 24-bit base's byte.
void MergeComposite(const std::uint8_t* base, std::uint8_t* sheet);
// 8-bit indexed source into a 24-bit destination, through the source's colour table.
void ExpandTo24Bit(const std::uint8_t* source, std::uint8_t* destination);
// The same for stored rows firstRow .. firstRow + rows - 1 alone (bands on several threads).
void ExpandTo24BitRows(const std::uint8_t* source, std::uint8_t* destination, int firstRow,
                       int rows);
// 8-bit source with pixels below 16 into a 4-bit destination; entries 0..15 copied.
void PackTo4Bit(const std::uint8_t* source, std::uint8_t* destination);

}  // namespace fenrik
