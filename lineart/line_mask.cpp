#include "lineart/line_mask.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/checks.h"

namespace fenrik {
namespace {

// Rows of the sheet toned at a time before a turned mask takes them as columns.
constexpr int kBand = 64;

// Where the grey level's double arithmetic falls below the exact decimal value. The exact value
// is S / 100 with S = 30 R + 11 B + 59 G; when S is no multiple of 100 it lies at least 0.01 from
// an integer, far beyond the doubles' error, so its integer part is S / 100 in integers. When it
// is a multiple, the rounded products can sum to just under it: green 100 alone gives 59, grey 57
// gives 56. For each red and blue, the greens that make S a multiple are g0, g0 + 100 and
// g0 + 200 (59 is prime to 100), which are g / 100 = 0, 1, 2; bit g / 100 of entry R × 256 + B
// says the double result is one less there.
struct GreyDips {
  std::uint8_t bits[256 * 256];
  GreyDips() : bits{} {
    for (int r = 0; r < 255; ++r)
      for (int b = 0; b < 255; ++b) {
        // 59 × 39 = 1 (mod 100): the green that completes 30 R + 11 B to a multiple of 100.
        const int g0 = (100 - (30 * r + 11 * b) % 100) * 39 % 100;
        for (int g = g0; g < 255; g += 100)
          if (MaskGreyLevel(b, g, r) != (30 * r + 11 * b + 59 * g) / 100)
            bits[r * 256 + b] |= static_cast<std::uint8_t>(1u << (g / 100));
      }
  }
};

const GreyDips& Dips() {
  static const GreyDips dips;  // built once, then only read
  return dips;
}

struct MaskTone {
  Thresholds thresholds;
  std::uint8_t ground;
  bool blackGround;
  const std::uint8_t* dips;

  // The grey level in integers, equal to MaskGreyLevel for every dark colour.
  int Grey(unsigned b, unsigned g, unsigned r) const {
    const unsigned s = 30 * r + 11 * b + 59 * g;
    const unsigned q = s / 100;
    if (s != q * 100) return static_cast<int>(q);
    return static_cast<int>(q - ((dips[r * 256 + b] >> (g / 100)) & 1u));
  }
  std::uint8_t operator()(std::uint8_t b, std::uint8_t g, std::uint8_t r) const {
    if (!IsDark(b, g, r, thresholds)) return ground;
    const int v = Grey(b, g, r);
    return static_cast<std::uint8_t>(blackGround ? 255 - v : v);
  }
};

// Tone of each colour-table index; an index past the table reads as black, as in classification.
std::array<std::uint8_t, 256> IndexTones(std::span<const RgbQuad> palette, const MaskTone& tone) {
  const RgbQuad* table = palette.data();
  const std::size_t entries = palette.size();
  std::array<std::uint8_t, 256> tones{};
  for (std::size_t k = 0; k < tones.size(); ++k)
    tones[k] =
        k < entries ? tone(table[k].rgbBlue, table[k].rgbGreen, table[k].rgbRed) : tone(0, 0, 0);
  return tones;
}

// Whether none of the 16 pixels (48 bytes) at p is dark: in each, some channel reaches its
// threshold. Paper is most of a sheet, and this answers for it without looking at a pixel alone.
class PaperTest {
 public:
  explicit PaperTest(Thresholds t) {
    const std::uint8_t bgr[3] = {t.blue, t.green, t.red};
    std::uint8_t bytes[48];
    for (int i = 0; i < 48; ++i) bytes[i] = bgr[i % 3];
#if defined(__SSE2__)
    for (int k = 0; k < 3; ++k)
      t_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
#else
    std::memcpy(t_, bytes, sizeof t_);
#endif
  }

  bool AllPaper(const std::uint8_t* p) const {
#if defined(__SSE2__)
    // Byte lanes at or above their threshold, three lanes to a pixel.
    unsigned reached[3];
    for (int k = 0; k < 3; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      reached[k] =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(a, t_[k]), a)));
    }
    const std::uint64_t bits =
        reached[0] | std::uint64_t{reached[1]} << 16 | std::uint64_t{reached[2]} << 32;
    // A pixel's three lanes folded onto its first: bit 3i for pixel i.
    const std::uint64_t any = bits | bits >> 1 | bits >> 2;
    return (any & 0x249249249249ull) == 0x249249249249ull;
#else
    for (int i = 0; i < 48; i += 3)
      if (p[i] < t_[i] && p[i + 1] < t_[i + 1] && p[i + 2] < t_[i + 2]) return false;
    return true;
#endif
  }

 private:
#if defined(__SSE2__)
  __m128i t_[3];
#else
  std::uint8_t t_[48];
#endif
};

// The tones of one sheet row into out[0 .. width).
void ToneRow24(const std::uint8_t* in, std::uint8_t* out, int width, const MaskTone& tone,
               const PaperTest& paper) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* p = in + 3 * x;
    if (paper.AllPaper(p)) {
      std::memset(out + x, tone.ground, 16);
      continue;
    }
    for (int i = 0; i < 16; ++i) out[x + i] = tone(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  }
  for (; x < width; ++x) out[x] = tone(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
}

void ToneRow8(const std::uint8_t* in, std::uint8_t* out, int width,
              const std::array<std::uint8_t, 256>& tones) {
  for (int x = 0; x < width; ++x) out[x] = tones[in[x]];
}

// dst row i (rows dstStride apart) gets byte x0 + i of src[0], src[1], ..., src[15].
void Transpose16(const std::uint8_t* const* src, int x0, std::uint8_t* dst, std::size_t dstStride) {
#if defined(__SSE2__)
  // Four perfect shuffles of sixteen rows are a transpose.
  __m128i r[16];
  for (int k = 0; k < 16; ++k)
    r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + x0));
  for (int round = 0; round < 4; ++round) {
    __m128i t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
    }
    std::memcpy(r, t, sizeof r);
  }
  for (int i = 0; i < 16; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstStride), r[i]);
#else
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 16; ++k) dst[i * dstStride + k] = src[k][x0 + i];
#endif
}

// Tones every sheet row y with toneRow(y, out) and puts it in the mask: upright, each row in
// place; turned, a band of kBand rows at a time into a scratch band, which then goes into the
// mask's rows as short runs of columns (sheet column x becomes mask row x, sheet row y column
// H - 1 - y), so that both images are walked in cache-sized pieces.
template <typename ToneRow>
void FillMask(const ImageView& sheet, std::uint8_t* mask, bool rotate, ToneRow toneRow) {
  const int width = sheet.width;
  const int height = sheet.height;
  std::uint8_t* out = DibPixels(mask);
  const std::size_t maskStride = DibStride(DibHeader(mask).biWidth, 8);
  if (!rotate) {
    for (int y = 0; y < height; ++y) toneRow(y, out + y * maskStride);
    return;
  }
  std::vector<std::uint8_t> band(static_cast<std::size_t>(width) * kBand);
  for (int y0 = 0; y0 < height; y0 += kBand) {
    const int rows = std::min(kBand, height - y0);
    for (int j = 0; j < rows; ++j)
      toneRow(y0 + j, band.data() + static_cast<std::size_t>(j) * width);
    // Sheet rows y0 .. y0 + rows - 1 land in mask columns H - y0 - rows .. H - 1 - y0, reversed:
    // mask row x, column `column` + k, takes band row rows - 1 - k.
    const int column = height - y0 - rows;
    const auto bandRow = [&](int k) {
      return band.data() + static_cast<std::size_t>(rows - 1 - k) * width;
    };
    int k0 = 0;
    for (; k0 + 16 <= rows; k0 += 16) {
      const std::uint8_t* src[16];
      for (int k = 0; k < 16; ++k) src[k] = bandRow(k0 + k);
      int x0 = 0;
      for (; x0 + 16 <= width; x0 += 16)
        Transpose16(src, x0, out + x0 * maskStride + column + k0, maskStride);
      for (int x = x0; x < width; ++x)
        for (int k = 0; k < 16; ++k) out[x * maskStride + column + k0 + k] = src[k][x];
    }
    for (int k = k0; k < rows; ++k) {
      const std::uint8_t* src = bandRow(k);
      for (int x = 0; x < width; ++x) out[x * maskStride + column + k] = src[x];
    }
  }
}

std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

int MaskGreyLevel(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  return static_cast<int>((red * 0.3 + blue * 0.11) + green * 0.59);
}

UniqueDib MakeLineMask(const ImageView& sheet, bool rotate, Thresholds thresholds, bool blackGround,
                       WholeShift shift) {
  const int depth = sheet.bits;
  if (!CheckSheetDepth(depth).ok()) return nullptr;
  UniqueDib mask(rotate ? CreateDib(sheet.height, sheet.width, 8)
                        : CreateDib(sheet.width, sheet.height, 8));
  if (!mask) return nullptr;
  RgbQuad* ramp = DibColorTable(mask.get());
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    ramp[i] = RgbQuad{v, v, v, 0};
  }
  const MaskTone tone{thresholds, static_cast<std::uint8_t>(blackGround ? 0 : 255), blackGround,
                      Dips().bits};
  const int width = sheet.width;
  const int first = shift.First(width), last = shift.Last(width);
  // Row y of the sheet as moved, toned by rowTone(in, out, count); `white` is paper white's tone.
  const auto moved = [&](auto rowTone, std::uint8_t white) {
    return [&, rowTone, white](int y, std::uint8_t* out) {
      y += shift.dy;
      if (y < 0 || y >= sheet.height || first >= last) {
        std::memset(out, white, width);
        return;
      }
      std::memset(out, white, first);
      std::memset(out + last, white, width - last);
      rowTone(sheet.Row(y) + static_cast<std::ptrdiff_t>(first - shift.dx) * (depth / 8),
              out + first, last - first);
    };
  };
  if (depth == 24) {
    const PaperTest paper(thresholds);
    const auto toneRow = [&](const std::uint8_t* in, std::uint8_t* out, int count) {
      ToneRow24(in, out, count, tone, paper);
    };
    FillMask(sheet, mask.get(), rotate, moved(toneRow, tone(255, 255, 255)));
  } else {
    const std::array<std::uint8_t, 256> tones = IndexTones(sheet.palette, tone);
    const auto toneRow = [&](const std::uint8_t* in, std::uint8_t* out, int count) {
      ToneRow8(in, out, count, tones);
    };
    FillMask(sheet, mask.get(), rotate, moved(toneRow, tones[LightestIndex(sheet.palette)]));
  }
  RemoveMaskSpecks(mask.get(), blackGround);
  return mask;
}

void RemoveMaskSpecks(std::uint8_t* mask, bool blackGround) {
  const BitmapInfoHeader& h = DibHeader(mask);
  const int width = h.biWidth;
  const int height = h.biHeight;
  const std::size_t stride = DibStride(width, 8);
  const std::uint8_t g = blackGround ? 0 : 255;
  const std::uint64_t ground8 = 0x0101010101010101ull * g;
  std::uint8_t* pixels = DibPixels(mask);
  for (int y = 1; y + 1 < height; ++y) {
    const std::uint8_t* below = pixels + (y - 1) * stride;
    std::uint8_t* row = pixels + y * stride;
    const std::uint8_t* above = pixels + (y + 1) * stride;
    int x = 1;
#if defined(__SSE2__)
    // Sixteen pixels at a time (a changed pixel had only ground around it, so changing it in
    // place alters no other pixel's outcome).
    const __m128i ground = _mm_set1_epi8(static_cast<char>(g));
    const auto isGround = [&](const std::uint8_t* p) {
      return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ground);
    };
    for (; x + 17 <= width; x += 16) {
      const __m128i here = isGround(row + x);
      if (_mm_movemask_epi8(here) == 0xFFFF) continue;
      __m128i around = _mm_and_si128(isGround(row + x - 1), isGround(row + x + 1));
      for (const std::uint8_t* r : {below, above})
        around =
            _mm_and_si128(around, _mm_and_si128(_mm_and_si128(isGround(r + x - 1), isGround(r + x)),
                                                isGround(r + x + 1)));
      const __m128i lone = _mm_andnot_si128(here, around);
      if (_mm_movemask_epi8(lone) == 0) continue;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                       _mm_or_si128(_mm_andnot_si128(lone, v), _mm_and_si128(lone, ground)));
    }
#endif
    for (; x + 1 < width; ++x) {
      // Masks are mostly ground: step over it eight pixels at a time.
      while (x + 9 <= width && LoadWord(row + x) == ground8) x += 8;
      if (x + 1 >= width) break;  // a step can end on the last column, which stays
      if (row[x] == g) continue;
      if (below[x - 1] == g && below[x] == g && below[x + 1] == g && row[x - 1] == g &&
          row[x + 1] == g && above[x - 1] == g && above[x] == g && above[x + 1] == g)
        row[x] = g;
    }
  }
}

}  // namespace fenrik
