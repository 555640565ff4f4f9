/*
 * Decodes a DIB into plain RGB triples, so that tests can compare what pictures show whatever
 * their bit depth or palette.
 */
#include "tests/support/dib_picture.h"

#include "imaging/dib.h"

namespace fenrik::testing {

RgbPicture DibPicture(const std::uint8_t* dib) {
  const BitmapInfoHeader& h = DibHeader(dib);
  RgbPicture out;
  out.width = h.biWidth;
  out.height = h.biHeight;
  const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
  const RgbQuad* table = DibColorTable(dib);
  const std::size_t colors = DibColorCount(dib);
  const unsigned bits = h.biBitCount;
  out.rgb.reserve(3 * static_cast<std::size_t>(h.biWidth) * h.biHeight);
  for (int y = 0; y < h.biHeight; ++y) {
    // Rows are stored bottom first: with height 3, the top row is stored row 2.
    const std::uint8_t* row = DibPixels(dib) + (h.biHeight - 1 - y) * stride;
    for (int x = 0; x < h.biWidth; ++x) {
      if (bits == 24) {
        out.rgb.insert(out.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        continue;
      }
      const unsigned perByte = 8 / bits;
      // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 shifted by 4,
      // and x = 3 the same byte shifted by 0.
      const unsigned k = (row[x / perByte] >> (8 - bits * (1 + x % perByte))) & ((1u << bits) - 1);
      if (k >= colors) {
        ++out.badIndices;
        out.rgb.insert(out.rgb.end(), {0, 0, 0});
        continue;
      }
      out.rgb.insert(out.rgb.end(), {table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue});
    }
  }
  return out;
}

}  // namespace fenrik::testing
