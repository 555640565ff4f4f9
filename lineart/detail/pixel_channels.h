// Sixteen 24-bit pixels (48 bytes in three vectors) split into their blue, green and red bytes
// with byte shuffles: what classification and the mask both read a row by.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

namespace fenrik::detail {

struct ChannelShuffles {
  alignas(16) std::uint8_t m[3][3][16];  // [channel][source vector][byte]
  constexpr ChannelShuffles() : m{} {
    for (int ch = 0; ch < 3; ++ch)
      for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 16; ++k) {
          const int at = 3 * k + ch - 16 * v;
          m[ch][v][k] = at >= 0 && at < 16 ? static_cast<std::uint8_t>(at) : 0x80;
        }
  }
};
inline constexpr ChannelShuffles kChannelShuffles;

// The shuffles held in registers for a row's loop.
struct PixelChannels {
  __m128i m[3][3];
  __attribute__((target("ssse3"))) PixelChannels() {
    for (int ch = 0; ch < 3; ++ch)
      for (int v = 0; v < 3; ++v)
        m[ch][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(kChannelShuffles.m[ch][v]));
  }
  // Channel 0 blue, 1 green, 2 red, of the sixteen pixels in a, b, c.
  __attribute__((target("ssse3"))) __m128i Of(int ch, __m128i a, __m128i b, __m128i c) const {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[ch][0]), _mm_shuffle_epi8(b, m[ch][1])),
                        _mm_shuffle_epi8(c, m[ch][2]));
  }
};

}  // namespace fenrik::detail

#endif
