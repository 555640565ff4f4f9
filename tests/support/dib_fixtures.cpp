/*
 * Builds a packed DIB in one block: header, colour table, then pixels, with the table's size
 * derived from the header fields.
 */
#include "tests/support/dib_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace fenrik::testing {

UniqueDib MakeDib(int width, int height, int bits, std::uint32_t clrUsed,
                  std::uint32_t headerSize) {
  BitmapInfoHeader h{};
  h.biSize = headerSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  h.biClrUsed = clrUsed;
  const std::size_t image = DibStride(width, bits) * static_cast<std::size_t>(height);
  h.biSizeImage = static_cast<std::uint32_t>(image);
  // Needs the bit count and `clrUsed` already in the header.
  const std::size_t table = DibColorTableSize(h);
  UniqueDib dib(AllocateDibBlock(headerSize + table + image));
  std::memset(dib.get(), 0, headerSize + table + image);
  // Only the basic header is copied; the rest of a longer one stays zero from the memset.
  std::memcpy(dib.get(), &h, sizeof h);
  RgbQuad* quads = DibColorTable(dib.get());
  // Entries wrap at 256: entry 40 has red 280 - 256 = 24.
  for (std::size_t i = 0; i < table / 4; ++i)
    quads[i] = RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7), 0};
  return dib;
}

}  // namespace fenrik::testing
