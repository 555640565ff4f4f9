#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "imaging/detail/bmp_format.h"

// Where a BMP file keeps what: the header fields the reader needs, checked and made sense of.
namespace fenrik::bmp {

struct Masks {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct Layout {
  std::size_t headerBytes = 0;
  bool os2 = false;                    // OS/2 1.x or 2.x header
  bool core = false;                   // OS/2 1.x: 16-bit sizes, 3-byte colour entries
  std::int64_t width = 0, height = 0;  // height made positive
  bool topDown = false;
  unsigned planes = 0, bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t clrUsed = 0, clrImportant = 0;
  std::int32_t xPels = 0, yPels = 0;
  bool bitFields = false;
  Masks masks;
  std::size_t tableOffset = 0;   // from the file's start
  std::size_t tableEntries = 0;  // kept for 1 to 8 bits only
  std::size_t entryBytes = 4;
  std::size_t pixelOffset = 0;
};

// Reads and checks the headers, masks and colour table's place from the file's first bytes
// (`head`, which must reach bfOffBits for the table to be found) of a file of `fileBytes`.
// Empty on success, else why the file is refused.
std::string ParseLayout(std::span<const std::uint8_t> head, std::uint64_t fileBytes, Layout& L);

bool IsRle(const Layout& L);

}  // namespace fenrik::bmp
