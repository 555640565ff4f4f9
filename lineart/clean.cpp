#include "lineart/clean.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/dib.h"

namespace fenrik {
namespace {

// Bit j: whether p[j] differs from v, j = 0 .. 15.
std::uint32_t NotEqualMask16(const std::uint8_t* p, std::uint8_t v) {
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi8(static_cast<char>(v));
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, k))) & 0xFFFFu;
#else
  std::uint32_t m = 0;
  for (int j = 0; j < 16; ++j) m |= static_cast<std::uint32_t>(p[j] != v) << j;
  return m;
#endif
}

}  // namespace

void CleanStrayPixels(std::uint8_t* image, int boundary, int background, int main) {
  const BitmapInfoHeader& h = DibHeader(image);
  if (h.biBitCount != 8 || h.biWidth < 3 || h.biHeight < 3) return;
  const int w = h.biWidth;
  const std::size_t stride = DibStride(w, 8);
  const std::uint8_t bd = static_cast<std::uint8_t>(boundary);
  const std::uint8_t bg = static_cast<std::uint8_t>(background);
  const std::uint8_t mn = static_cast<std::uint8_t>(main);
  std::uint8_t* px = DibPixels(image);

  for (int y = 1; y <= h.biHeight - 2; ++y) {
    std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* dn = row - stride;
    const std::uint8_t* up = row + stride;
    int x = 1;
    while (x <= w - 2) {
      // Most of a sheet is background: step over it sixteen pixels at a time.
      if (x + 16 <= w - 1) {
        const std::uint32_t other = NotEqualMask16(row + x, bg);
        if (other == 0) {
          x += 16;
          continue;
        }
        x += __builtin_ctz(other);
      }
      const std::uint8_t p = row[x];
      if (p != bg && (p == mn || p == bd)) {
        const std::uint8_t v[8] = {dn[x - 1],  dn[x],     dn[x + 1], row[x - 1],
                                   row[x + 1], up[x - 1], up[x],     up[x + 1]};
        bool alone = true;
        for (std::uint8_t n : v) alone &= n != p;
        // Main is tested first: a main pixel with a main neighbour stays even when main and
        // boundary share an index.
        if (alone) {
          int ground = 0;
          for (std::uint8_t n : v) ground += n == bg;
          if (p == mn)
            row[x] = ground >= 4 ? bg : bd;
          else
            row[x] = ground >= 4 ? bg : mn;
        }
      }
      ++x;
    }
  }
}

}  // namespace fenrik
