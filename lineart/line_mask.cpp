#include "lineart/line_mask.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FENRIK_X86 1
#endif

#include "imaging/checks.h"
#include "lineart/detail/pixel_channels.h"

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

// The tones of a sheet row's pixels x .. width - 1 into out[x .. width).
void ToneRow24Plain(const std::uint8_t* in, std::uint8_t* out, int width, int x,
                    const MaskTone& tone, const PaperTest& paper) {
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

#ifdef FENRIK_X86
// Sixteen pixels at a time, as MaskTone tones each: "below the threshold" is a saturating
// subtraction that stays above zero, and the grey level S / 100 (S = 30 R + 11 B + 59 G, at most
// 25500) is (S × 5243) >> 19 in 16-bit lanes, exact over that range. Where S is a multiple of 100
// the dips decide, pixel by pixel. Returns the pixels done.
__attribute__((target("ssse3"))) int ToneRow24Ssse3(const std::uint8_t* in, std::uint8_t* out,
                                                    int width, const MaskTone& tone) {
  const detail::PixelChannels channels;
  const __m128i tb = _mm_set1_epi8(static_cast<char>(tone.thresholds.blue));
  const __m128i tg = _mm_set1_epi8(static_cast<char>(tone.thresholds.green));
  const __m128i tr = _mm_set1_epi8(static_cast<char>(tone.thresholds.red));
  // The thresholds as the 48 bytes lie: where every byte reaches its own, all sixteen are paper,
  // found before any byte is moved (paper is most of a sheet).
  __m128i reach[3];
  {
    const std::uint8_t bgr[3] = {tone.thresholds.blue, tone.thresholds.green, tone.thresholds.red};
    alignas(16) std::uint8_t bytes[48];
    for (int i = 0; i < 48; ++i) bytes[i] = bgr[i % 3];
    for (int k = 0; k < 3; ++k)
      reach[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i ground = _mm_set1_epi8(static_cast<char>(tone.ground));
  const __m128i flip = tone.blackGround ? _mm_set1_epi8(-1) : zero;  // 255 - v is v ^ 255
  const __m128i k30 = _mm_set1_epi16(30), k11 = _mm_set1_epi16(11), k59 = _mm_set1_epi16(59);
  const __m128i k100 = _mm_set1_epi16(100), kInverse = _mm_set1_epi16(5243);
  // The grey levels of eight pixels in 16-bit lanes, and 0xFFFF where S is a multiple of 100.
  const auto grey8 = [&](__m128i b, __m128i g, __m128i r, __m128i& whole) {
    const __m128i sum = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(r, k30), _mm_mullo_epi16(b, k11)), _mm_mullo_epi16(g, k59));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(sum, kInverse), 3);
    whole = _mm_cmpeq_epi16(sum, _mm_mullo_epi16(q, k100));
    return q;
  };
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* p = in + 3 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i shortfall =
        _mm_or_si128(_mm_or_si128(_mm_subs_epu8(reach[0], a), _mm_subs_epu8(reach[1], b)),
                     _mm_subs_epu8(reach[2], c));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(shortfall, zero)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), ground);
      continue;
    }
    const __m128i blue = channels.Of(0, a, b, c);
    const __m128i green = channels.Of(1, a, b, c);
    const __m128i red = channels.Of(2, a, b, c);
    // 0xFF where some channel reaches its threshold: paper.
    const __m128i paper = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(tb, blue), zero),
                                                    _mm_cmpeq_epi8(_mm_subs_epu8(tg, green), zero)),
                                       _mm_cmpeq_epi8(_mm_subs_epu8(tr, red), zero));
    if (_mm_movemask_epi8(paper) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), ground);
      continue;
    }
    __m128i wholeLo, wholeHi;
    const __m128i lo = grey8(_mm_unpacklo_epi8(blue, zero), _mm_unpacklo_epi8(green, zero),
                             _mm_unpacklo_epi8(red, zero), wholeLo);
    const __m128i hi = grey8(_mm_unpackhi_epi8(blue, zero), _mm_unpackhi_epi8(green, zero),
                             _mm_unpackhi_epi8(red, zero), wholeHi);
    const __m128i grey = _mm_xor_si128(_mm_packus_epi16(lo, hi), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_or_si128(_mm_and_si128(paper, ground), _mm_andnot_si128(paper, grey)));
    const unsigned whole = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_andnot_si128(paper, _mm_packs_epi16(wholeLo, wholeHi))));
    for (unsigned m = whole; m; m &= m - 1) {
      const int i = __builtin_ctz(m);
      out[x + i] = tone(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    }
  }
  return x;
}
#endif

// The tones of one sheet row into out[0 .. width).
void ToneRow24(const std::uint8_t* in, std::uint8_t* out, int width, const MaskTone& tone,
               const PaperTest& paper, bool ssse3) {
  int x = 0;
#ifdef FENRIK_X86
  if (ssse3) x = ToneRow24Ssse3(in, out, width, tone);
#else
  (void)ssse3;
#endif
  ToneRow24Plain(in, out, width, x, tone, paper);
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

// The lone specks of a mask swept row by row: a row's ground pixels as bits, 64 to a word, for
// the last three rows taken, and the middle row's specks found word by word. A changed pixel had
// only ground around it, so changing it in place alters no other pixel's outcome, and the flags
// may be read before or after a neighbouring row is swept.
class SpeckSweep {
 public:
  SpeckSweep(int width, std::uint8_t ground)
      : width_(width),
        words_(static_cast<std::size_t>(width + 63) / 64),
        ground_(ground),
        bits_(3 * words_),
        inside_(words_) {
    // Columns 1 .. width - 2 may change.
    for (int x = 1; x + 1 < width; ++x) inside_[x / 64] |= std::uint64_t{1} << (x % 64);
  }

  // The next row up.
  void Take(const std::uint8_t* row) {
    taken_ = (taken_ + 1) % 3;
    std::uint64_t* bits = Bits(taken_);
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i g = _mm_set1_epi8(static_cast<char>(ground_));
    const auto flags = [&](const std::uint8_t* p) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), g)))};
    };
    for (; 64 * k + 64 <= static_cast<std::size_t>(width_); ++k) {
      const std::uint8_t* p = row + 64 * k;
      bits[k] = flags(p) | flags(p + 16) << 16 | flags(p + 32) << 32 | flags(p + 48) << 48;
    }
#endif
    if (k == words_) return;
    // The last word, of fewer than 64 columns.
    std::uint64_t word = 0;
    int x = static_cast<int>(64 * k);
#if defined(__SSE2__)
    for (; x + 16 <= width_; x += 16) word |= flags(row + x) << (x % 64);
#endif
    for (; x < width_; ++x) word |= std::uint64_t{row[x] == ground_} << (x % 64);
    bits[k] = word;
  }

  // The specks of the middle one of the last three rows taken, which is `row`.
  void Sweep(std::uint8_t* row) const {
    const std::uint64_t* below = Bits((taken_ + 1) % 3);
    const std::uint64_t* here = Bits((taken_ + 2) % 3);
    const std::uint64_t* above = Bits(taken_);
    for (std::size_t k = 0; k < words_; ++k) {
      // Pixel x with ground at x - 1, at x + 1, and at x - 1 .. x + 1.
      const auto left = [&](const std::uint64_t* b) {
        return b[k] << 1 | (k > 0 ? b[k - 1] >> 63 : 0);
      };
      const auto right = [&](const std::uint64_t* b) {
        return b[k] >> 1 | (k + 1 < words_ ? b[k + 1] << 63 : 0);
      };
      const auto around = [&](const std::uint64_t* b) { return b[k] & left(b) & right(b); };
      std::uint64_t lone = ~here[k] & inside_[k];
      if (lone == 0) continue;
      lone &= left(here) & right(here);
      if (lone == 0) continue;
      lone &= around(below) & around(above);
      for (; lone; lone &= lone - 1) row[64 * k + __builtin_ctzll(lone)] = ground_;
    }
  }

 private:
  std::uint64_t* Bits(int i) { return bits_.data() + static_cast<std::size_t>(i) * words_; }
  const std::uint64_t* Bits(int i) const {
    return bits_.data() + static_cast<std::size_t>(i) * words_;
  }

  int width_;
  std::size_t words_;
  std::uint8_t ground_;
  std::vector<std::uint64_t> bits_;    // three rows' ground flags
  std::vector<std::uint64_t> inside_;  // the columns that may change
  int taken_ = 2;                      // the last row taken
};

// Tones every sheet row y with toneRow(y, out) and puts it in the mask, lone specks removed:
// upright, each row in place, its specks swept as soon as the row above it is toned, while the
// three rows are at hand; turned, a band of kBand rows at a time into a scratch band, which then
// goes into the mask's rows as short runs of columns (sheet column x becomes mask row x, sheet
// row y column H - 1 - y), so that both images are walked in cache-sized pieces, and the specks
// after.
template <typename ToneRow>
void FillMask(const ImageView& sheet, std::uint8_t* mask, bool rotate, std::uint8_t ground,
              ToneRow toneRow) {
  const int width = sheet.width;
  const int height = sheet.height;
  std::uint8_t* out = DibPixels(mask);
  const std::size_t maskStride = DibStride(DibHeader(mask).biWidth, 8);
  if (!rotate) {
    SpeckSweep specks(width, ground);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = out + y * maskStride;
      toneRow(y, row);
      specks.Take(row);
      if (y >= 2) specks.Sweep(row - maskStride);
    }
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
  RemoveMaskSpecks(mask, ground == 0);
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
  try {
    if (depth == 24) {
      const PaperTest paper(thresholds);
#ifdef FENRIK_X86
      const bool ssse3 = __builtin_cpu_supports("ssse3");
#else
      const bool ssse3 = false;
#endif
      const auto toneRow = [&](const std::uint8_t* in, std::uint8_t* out, int count) {
        ToneRow24(in, out, count, tone, paper, ssse3);
      };
      FillMask(sheet, mask.get(), rotate, tone.ground, moved(toneRow, tone(255, 255, 255)));
    } else {
      const std::array<std::uint8_t, 256> tones = IndexTones(sheet.palette, tone);
      const auto toneRow = [&](const std::uint8_t* in, std::uint8_t* out, int count) {
        ToneRow8(in, out, count, tones);
      };
      FillMask(sheet, mask.get(), rotate, tone.ground,
               moved(toneRow, tones[LightestIndex(sheet.palette)]));
    }
  } catch (const std::bad_alloc&) {
    return nullptr;  // no room for the scratch rows
  }
  return mask;
}

void RemoveMaskSpecks(std::uint8_t* mask, bool blackGround) {
  const BitmapInfoHeader& h = DibHeader(mask);
  const std::size_t stride = DibStride(h.biWidth, 8);
  std::uint8_t* pixels = DibPixels(mask);
  SpeckSweep specks(h.biWidth, blackGround ? 0 : 255);
  for (int y = 0; y < h.biHeight; ++y) {
    specks.Take(pixels + y * stride);
    if (y >= 2) specks.Sweep(pixels + (y - 1) * stride);
  }
}

}  // namespace fenrik
