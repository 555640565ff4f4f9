#include "lineart/clean.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FENRIK_X86 1
#endif

#include "imaging/dib.h"

namespace fenrik {
namespace {

#ifdef FENRIK_X86
__attribute__((target("avx2"), always_inline)) inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The search of the row's chunks as in CleanStrayPixels, thirty-two pixels at a time: from x on,
// while a whole chunk fits before `end`. Returns the column to go on from; *at is the first line
// pixel found with no neighbour of its own class, or -1 when there is none.
__attribute__((target("avx2"))) int FindAloneAvx2(const std::uint8_t* dn, const std::uint8_t* row,
                                                  const std::uint8_t* up, int x, int end,
                                                  std::uint8_t mn, std::uint8_t bd, std::uint8_t bg,
                                                  int* at) {
  const __m256i vm = _mm256_set1_epi8(static_cast<char>(mn)),
                vb = _mm256_set1_epi8(static_cast<char>(bd)),
                vg = _mm256_set1_epi8(static_cast<char>(bg));
  for (; x + 32 <= end; x += 32) {
    const __m256i c = Load32(row + x);
    const __m256i line =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(c, vg),
                            _mm256_or_si256(_mm256_cmpeq_epi8(c, vm), _mm256_cmpeq_epi8(c, vb)));
    if (_mm256_movemask_epi8(line) == 0) continue;
    __m256i same = _mm256_or_si256(_mm256_cmpeq_epi8(c, Load32(row + x - 1)),
                                   _mm256_cmpeq_epi8(c, Load32(row + x + 1)));
    for (const std::uint8_t* r : {dn, up}) {
      same = _mm256_or_si256(same, _mm256_cmpeq_epi8(c, Load32(r + x - 1)));
      same = _mm256_or_si256(same, _mm256_cmpeq_epi8(c, Load32(r + x)));
      same = _mm256_or_si256(same, _mm256_cmpeq_epi8(c, Load32(r + x + 1)));
    }
    const unsigned alone =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_andnot_si256(same, line)));
    if (alone != 0) {
      *at = x + __builtin_ctz(alone);
      return x;
    }
  }
  *at = -1;
  return x;
}
#endif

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
#ifdef FENRIK_X86
  const bool avx2 = __builtin_cpu_supports("avx2");
#endif

  for (int y = 1; y <= h.biHeight - 2; ++y) {
    std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* dn = row - stride;
    const std::uint8_t* up = row + stride;
    // A pixel's own value changes only when it is visited, so which pixels of a chunk are not
    // background can be found for the whole chunk first; neighbours are read as they stand.
    auto visit = [&](int x) {
      const std::uint8_t p = row[x];
      if (p == bg || (p != mn && p != bd)) return;
      const std::uint8_t v[8] = {dn[x - 1],  dn[x],     dn[x + 1], row[x - 1],
                                 row[x + 1], up[x - 1], up[x],     up[x + 1]};
      bool alone = true;
      for (std::uint8_t n : v) alone &= n != p;
      // Main is tested first: a main pixel with a main neighbour stays even when main and
      // boundary share an index.
      if (!alone) return;
      int ground = 0;
      for (std::uint8_t n : v) ground += n == bg;
      if (p == mn)
        row[x] = ground >= 4 ? bg : bd;
      else
        row[x] = ground >= 4 ? bg : mn;
    };
    int x = 1;
#ifdef FENRIK_X86
    // Thirty-two at a time where the processor can, the rest as below.
    for (int at = -1; avx2; x = at + 1) {
      x = FindAloneAvx2(dn, row, up, x, w - 1, mn, bd, bg, &at);
      if (at < 0) break;
      visit(at);
    }
#endif
#if defined(__SSE2__)
    // Sixteen pixels at a time: find the first line pixel with no neighbour of its own class.
    // Only such a pixel changes, and its change can alter the next one, so the search goes on
    // just after it.
    const __m128i vm = _mm_set1_epi8(static_cast<char>(mn)),
                  vb = _mm_set1_epi8(static_cast<char>(bd)),
                  vg = _mm_set1_epi8(static_cast<char>(bg));
    auto load = [](const std::uint8_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    while (x + 16 <= w - 1) {
      const __m128i c = load(row + x);
      const __m128i line = _mm_andnot_si128(
          _mm_cmpeq_epi8(c, vg), _mm_or_si128(_mm_cmpeq_epi8(c, vm), _mm_cmpeq_epi8(c, vb)));
      if (_mm_movemask_epi8(line) == 0) {
        x += 16;
        continue;
      }
      __m128i same =
          _mm_or_si128(_mm_cmpeq_epi8(c, load(row + x - 1)), _mm_cmpeq_epi8(c, load(row + x + 1)));
      for (const std::uint8_t* r : {dn, up}) {
        same = _mm_or_si128(same, _mm_cmpeq_epi8(c, load(r + x - 1)));
        same = _mm_or_si128(same, _mm_cmpeq_epi8(c, load(r + x)));
        same = _mm_or_si128(same, _mm_cmpeq_epi8(c, load(r + x + 1)));
      }
      const int alone = _mm_movemask_epi8(_mm_andnot_si128(same, line));
      if (alone == 0) {
        x += 16;
        continue;
      }
      const int at = x + __builtin_ctz(static_cast<unsigned>(alone));
      visit(at);
      x = at + 1;
    }
#endif
    for (; x <= w - 2; ++x)
      if (row[x] != bg) visit(x);
  }
}

}  // namespace fenrik
