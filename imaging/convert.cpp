#include "imaging/convert.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // table reads as black, as in classification and the mask, never past the table's end.
  std::uint8_t bgr[256][4] = {};
  const RgbQuad* table = DibColorTable(source);
  const std::size_t entries = std::min<std::size_t>(256, DibColorTableSize(h) / 4);
  for (std::size_t k = 0; k < entries; ++k)
    bgr[k][0] = table[k].rgbBlue, bgr[k][1] = table[k].rgbGreen, bgr[k][2] = table[k].rgbRed;
  const std::uint8_t* from = DibPixels(source) + static_cast<std::size_t>(firstRow) * fromStride;
  std::uint8_t* to = DibPixels(destination) + static_cast<std::size_t>(firstRow) * toStride;
  const std::int32_t width = h.biWidth;
  const auto pixel = [&](const std::uint8_t* in, std::uint8_t* out, std::int32_t x) {
    const std::uint8_t i = in[x];
    if (x + 1 < width)
      std::memcpy(out + 3 * x, bgr[i], 4);
    else
      std::memcpy(out + 3 * x, bgr[i], 3);
  };
#if defined(__SSE2__)
  // Most of a classified image is one index over long runs: sixteen pixels of one index are three
  // stores of that colour's 48 bytes, kept for the index last seen.
  int runIndex = -1;
  __m128i run[3] = {};
  const auto runOf = [&](std::uint8_t i) {
    if (runIndex == i) return;
    alignas(16) std::uint8_t bytes[48];
    for (int k = 0; k < 16; ++k) std::memcpy(bytes + 3 * k, bgr[i], 3);
    for (int k = 0; k < 3; ++k)
      run[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    runIndex = i;
  };
#endif
  for (std::int32_t r = 0; r < rows; ++r, from += fromStride, to += toStride) {
    std::int32_t x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= width; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
      const std::uint8_t i = from[x];
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(i)))) == 0xFFFF) {
        runOf(i);
        for (int k = 0; k < 3; ++k)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * x + 16 * k), run[k]);
        continue;
      }
      if (x + 16 < width) {
        // No pixel the row's last: no test per pixel.
        for (std::int32_t j = x; j < x + 16; ++j) std::memcpy(to + 3 * j, bgr[from[j]], 4);
        continue;
      }
      for (std::int32_t j = x; j < x + 16; ++j) pixel(from, to, j);
    }
#endif
    for (; x < width; ++x) pixel(from, to, x);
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
