#include "imaging/convert.h"

#include <algorithm>
#include <cstring>

#include "imaging/dib.h"

namespace fenrik {

void MergeComposite(const std::uint8_t* base, std::uint8_t* sheet) {
  const BitmapInfoHeader& h = DibHeader(base);
  const std::size_t stride = DibStride(h.biWidth, 24);
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(h.biWidth);
  const std::uint8_t* from = DibPixels(base);
  std::uint8_t* to = DibPixels(sheet);
  for (std::int32_t r = 0; r < h.biHeight; ++r, from += stride, to += stride)
    for (std::size_t i = 0; i < rowBytes; ++i) to[i] &= from[i];
}

void ExpandTo24Bit(const std::uint8_t* source, std::uint8_t* destination) {
  ExpandTo24BitRows(source, destination, 0, DibHeader(source).biHeight);
}

void ExpandTo24BitRows(const std::uint8_t* source, std::uint8_t* destination, int firstRow,
                       int rows) {
  const BitmapInfoHeader& h = DibHeader(source);
  const std::size_t fromStride = DibStride(h.biWidth, 8);
  const std::size_t toStride = DibStride(h.biWidth, 24);
  // The table's entries copied out: stores into the image then cannot change them, and each
  // pixel is one four-byte store whose fourth byte the next pixel overwrites. An index past the
  // table is read where it points, as ever.
  std::uint8_t bgr[256][4] = {};
  const RgbQuad* table = DibColorTable(source);
  const std::size_t entries = std::min<std::size_t>(256, DibColorTableSize(h) / 4);
  for (std::size_t k = 0; k < entries; ++k)
    bgr[k][0] = table[k].rgbBlue, bgr[k][1] = table[k].rgbGreen, bgr[k][2] = table[k].rgbRed;
  const std::uint8_t* from = DibPixels(source) + static_cast<std::size_t>(firstRow) * fromStride;
  std::uint8_t* to = DibPixels(destination) + static_cast<std::size_t>(firstRow) * toStride;
  for (std::int32_t r = 0; r < rows; ++r, from += fromStride, to += toStride) {
    for (std::int32_t x = 0; x < h.biWidth; ++x) {
      const std::uint8_t i = from[x];
      if (i < entries && x + 1 < h.biWidth) {
        std::memcpy(to + 3 * x, bgr[i], 4);
      } else {
        const RgbQuad& c = table[i];
        to[3 * x] = c.rgbBlue;
        to[3 * x + 1] = c.rgbGreen;
        to[3 * x + 2] = c.rgbRed;
      }
    }
  }
}

void PackTo4Bit(const std::uint8_t* source, std::uint8_t* destination) {
  std::memcpy(DibColorTable(destination), DibColorTable(source),
              DibColorTableSize(DibHeader(destination)));
  const BitmapInfoHeader& h = DibHeader(source);
  const std::size_t fromStride = DibStride(h.biWidth, 8);
  const std::size_t toStride = DibStride(h.biWidth, 4);
  const std::uint8_t* from = DibPixels(source);
  std::uint8_t* to = DibPixels(destination);
  for (std::int32_t r = 0; r < h.biHeight; ++r, from += fromStride, to += toStride) {
    std::int32_t x = 0;
    for (; x + 1 < h.biWidth; x += 2)
      to[x / 2] = static_cast<std::uint8_t>(16 * from[x] + from[x + 1]);
    if (x < h.biWidth) to[x / 2] = static_cast<std::uint8_t>(16 * from[x]);
  }
}

}  // namespace fenrik
