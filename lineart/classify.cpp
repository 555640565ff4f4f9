#include "lineart/classify.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FENRIK_X86 1
#endif

#include "common/band_team.h"
#include "imaging/checks.h"
#include "lineart/detail/pixel_channels.h"

namespace fenrik {
namespace {

// Branch-free so that the compiler can vectorise the 24-bit row loop: 12 when all three channels
// lie below their thresholds, 13 when blue and green do and red lies above, else 11.
inline std::uint8_t ClassOf(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t tb,
                            std::uint8_t tg, std::uint8_t tr) {
  const unsigned dark = static_cast<unsigned>(b < tb) & static_cast<unsigned>(g < tg);
  const unsigned red = static_cast<unsigned>(r < tr) + 2u * static_cast<unsigned>(r > tr);
  return static_cast<std::uint8_t>(11u + dark * red);
}

// Per-channel tables: 0xFF where blue (green) lies below its threshold; 1 where red lies below,
// 2 above, 0 on it. The class is 11 plus the AND of the three.
struct ChannelTables {
  std::array<std::uint8_t, 256> blue, green, red;
  explicit ChannelTables(Thresholds t) {
    for (int v = 0; v < 256; ++v) {
      blue[v] = v < t.blue ? 0xFF : 0;
      green[v] = v < t.green ? 0xFF : 0;
      red[v] = v < t.red ? 1 : v > t.red ? 2 : 0;
    }
  }
};

void ClassifyRow24Plain(const std::uint8_t* src, std::uint8_t* out, int count,
                        const ChannelTables& t) {
  for (int x = 0; x < count; ++x, src += 3)
    out[x] = static_cast<std::uint8_t>(11 + (t.blue[src[0]] & t.green[src[1]] & t.red[src[2]]));
}

#ifdef FENRIK_X86
// Sixteen pixels at a time: the three channels are picked out of 48 bytes with byte shuffles,
// and "below the threshold" is a saturating subtraction that stays above zero.
__attribute__((target("ssse3"))) int ClassifyRow24Ssse3(const std::uint8_t* src, std::uint8_t* out,
                                                        int count, Thresholds t) {
  const detail::PixelChannels channels;
  const __m128i tb = _mm_set1_epi8(static_cast<char>(t.blue));
  const __m128i tg = _mm_set1_epi8(static_cast<char>(t.green));
  const __m128i tr = _mm_set1_epi8(static_cast<char>(t.red));
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), two = _mm_set1_epi8(2);
  const __m128i eleven = _mm_set1_epi8(11);
  int x = 0;
  for (; x + 16 <= count; x += 16, src += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    const __m128i blue = channels.Of(0, a, b, c);
    const __m128i green = channels.Of(1, a, b, c);
    const __m128i red = channels.Of(2, a, b, c);
    // 0xFF where the channel is NOT below its threshold.
    const __m128i notDark = _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(tb, blue), zero),
                                         _mm_cmpeq_epi8(_mm_subs_epu8(tg, green), zero));
    const __m128i below = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_subs_epu8(tr, red), zero), one);
    const __m128i above = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_subs_epu8(red, tr), zero), two);
    const __m128i cls = _mm_add_epi8(eleven, _mm_andnot_si128(notDark, _mm_or_si128(below, above)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), cls);
  }
  return x;
}

// Writes the 16 × 16 block in[k][c] (rows given by pointers) as out rows c, bytes k.
void Transpose16(const std::uint8_t* const in[16], std::uint8_t* const out[16]) {
  __m128i r[16], t[16], u[16];
  for (int k = 0; k < 16; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[k]));
  for (int i = 0; i < 8; ++i) {
    t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    t[i + 8] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 4; ++i) {
    u[i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
    u[i + 4] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
    u[i + 8] = _mm_unpacklo_epi16(t[8 + 2 * i], t[8 + 2 * i + 1]);
    u[i + 12] = _mm_unpackhi_epi16(t[8 + 2 * i], t[8 + 2 * i + 1]);
  }
  for (int q = 0; q < 4; ++q) {
    const __m128i a = _mm_unpacklo_epi32(u[4 * q], u[4 * q + 1]);
    const __m128i b = _mm_unpacklo_epi32(u[4 * q + 2], u[4 * q + 3]);
    const __m128i c = _mm_unpackhi_epi32(u[4 * q], u[4 * q + 1]);
    const __m128i d = _mm_unpackhi_epi32(u[4 * q + 2], u[4 * q + 3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q]), _mm_unpacklo_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q + 1]), _mm_unpackhi_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q + 2]), _mm_unpacklo_epi64(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q + 3]), _mm_unpackhi_epi64(c, d));
  }
}
#endif

void ClassifyRow24(const std::uint8_t* src, std::uint8_t* out, int count, Thresholds t,
                   const ChannelTables& tables, bool ssse3) {
  int done = 0;
#ifdef FENRIK_X86
  if (ssse3) done = ClassifyRow24Ssse3(src, out, count, t);
#else
  (void)t;
  (void)ssse3;
#endif
  ClassifyRow24Plain(src + 3 * static_cast<std::size_t>(done), out + done, count - done, tables);
}

void ClassifyRow8(const std::uint8_t* src, std::uint8_t* out, int count,
                  const std::array<std::uint8_t, 256>& lut) {
  for (int x = 0; x < count; ++x) out[x] = lut[src[x]];
}

// One class per possible index; an index past the sheet's colour table reads as black.
std::array<std::uint8_t, 256> IndexClasses(std::span<const RgbQuad> palette, Thresholds t) {
  const std::size_t entries = palette.size();
  const RgbQuad* table = palette.data();
  std::array<std::uint8_t, 256> lut{};
  for (std::size_t k = 0; k < lut.size(); ++k) {
    const RgbQuad c = k < entries ? table[k] : RgbQuad{0, 0, 0, 0};
    lut[k] = ClassOf(c.rgbBlue, c.rgbGreen, c.rgbRed, t.blue, t.green, t.red);
  }
  return lut;
}

// Side of the square tiles of the turned placement: a tile of classes fits in L1 and each turned
// row receives whole cache lines.
constexpr int kTile = 64;

// Bands of rows for a sheet shared among `threads`: one below a few hundred thousand pixels, where
// starting a thread costs more than it saves, and never a band of less than a few tiles.
int ClassifyBands(int width, int height, int threads) {
  constexpr long kLeastPixels = 1L << 18;
  constexpr int kLeastRows = 4 * kTile;
  if (threads <= 1 || static_cast<long>(width) * height < kLeastPixels) return 1;
  return std::max(1, std::min(threads, height / kLeastRows));
}

}  // namespace

void SetClassColors(std::uint8_t* image, LineColors colors) {
  RgbQuad* table = DibColorTable(image);
  auto set = [&](int index, ColorRef c) {
    table[index] = RgbQuad{BlueOf(c), GreenOf(c), RedOf(c), 0};
  };
  set(kMainLineIndex, colors.mainLine);
  set(kBoundaryLineIndex, colors.boundaryLine);
  set(kBackgroundIndex, colors.background);
}

UniqueDib ClassifySheet(const ImageView& sheet, Thresholds thresholds, LineColors colors,
                        int rotate, WholeShift shift, int threads) {
  const int depth = sheet.bits;
  if (!CheckSheetDepth(depth).ok()) return nullptr;
  const int w = sheet.width;
  const int h = sheet.height;
  const bool turn = rotate == 1;
  UniqueDib out(turn ? CreateDib(h, w, 8) : CreateDib(w, h, 8));
  if (!out) return nullptr;
  SetClassColors(out.get(), colors);

  const std::ptrdiff_t srcStride = sheet.stride;
  const std::size_t dstStride = DibStride(turn ? h : w, 8);
  const std::uint8_t* src = sheet.rows;
  std::uint8_t* dst = DibPixels(out.get());
  const ChannelTables tables(thresholds);
#ifdef FENRIK_X86
  const bool ssse3 = __builtin_cpu_supports("ssse3");
#else
  const bool ssse3 = false;
#endif
  std::array<std::uint8_t, 256> lut{};
  if (depth == 8) lut = IndexClasses(sheet.palette, thresholds);
  const std::uint8_t white[3] = {255, 255, 255};
  std::uint8_t paper = 0;  // the class of what no pixel of a moved sheet covers
  if (depth == 24)
    ClassifyRow24Plain(white, &paper, 1, tables);
  else
    paper = lut[LightestIndex(sheet.palette)];
  const int first = shift.First(w), last = shift.Last(w);
  auto classifyRow = [&](int row, int x0, int count, std::uint8_t* into) {
    row += shift.dy;
    if (row < 0 || row >= h) {
      std::memset(into, paper, count);
      return;
    }
    const int a = std::clamp(first, x0, x0 + count), b = std::clamp(last, a, x0 + count);
    std::memset(into, paper, a - x0);
    std::memset(into + (b - x0), paper, x0 + count - b);
    into += a - x0;
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(row) * srcStride;
    if (depth == 24)
      ClassifyRow24(s + 3 * static_cast<std::ptrdiff_t>(a - shift.dx), into, b - a, thresholds,
                    tables, ssse3);
    else
      ClassifyRow8(s + (a - shift.dx), into, b - a, lut);
  };

  // Sheet rows first .. last - 1: the pixels each thread of a team writes are its own.
  const auto classifyRows = [&](int first, int last) {
    if (!turn) {
      for (int i = first; i < last; ++i)
        classifyRow(i, 0, w, dst + static_cast<std::size_t>(i) * dstStride);
      return;
    }

    // Sheet (x, i) goes to stored row x, column h - 1 - i. A tile of sheet rows i0.. and columns
    // x0.. is classified into `tile`, then each of its columns is written as one run of a turned
    // row.
    alignas(64) std::uint8_t tile[kTile][kTile];
    for (int i0 = first; i0 < last; i0 += kTile) {
      const int rows = std::min(kTile, last - i0);
      const int col0 = h - i0 - rows;  // turned column of sheet row i0 + rows - 1
      for (int x0 = 0; x0 < w; x0 += kTile) {
        const int cols = std::min(kTile, w - x0);
        for (int r = 0; r < rows; ++r) classifyRow(i0 + r, x0, cols, tile[r]);
        int c0 = 0;
#ifdef FENRIK_X86
        // Whole 16 × 16 blocks of the tile go out by a byte transpose.
        for (; c0 + 16 <= cols; c0 += 16) {
          for (int j0 = 0; j0 + 16 <= rows; j0 += 16) {
            const std::uint8_t* in[16];
            std::uint8_t* to[16];
            for (int k = 0; k < 16; ++k) {
              in[k] = tile[rows - 1 - (j0 + k)] + c0;
              to[k] = dst + static_cast<std::size_t>(x0 + c0 + k) * dstStride + col0 + j0;
            }
            Transpose16(in, to);
          }
          for (int c = c0; c < c0 + 16; ++c) {
            std::uint8_t* d = dst + static_cast<std::size_t>(x0 + c) * dstStride + col0;
            for (int j = rows / 16 * 16; j < rows; ++j) d[j] = tile[rows - 1 - j][c];
          }
        }
#endif
        for (int c = c0; c < cols; ++c) {
          std::uint8_t* d = dst + static_cast<std::size_t>(x0 + c) * dstStride + col0;
          for (int j = 0; j < rows; ++j) d[j] = tile[rows - 1 - j][c];
        }
      }
    }
  };
  const int bands = ClassifyBands(w, h, threads);
  if (bands <= 1) {
    classifyRows(0, h);
  } else {
    // Bands of whole tiles: a turned sheet is cut into the tiles one thread would take.
    const int tiles = (h + kTile - 1) / kTile;
    RunTeam(bands, [&](int k, BandTeam& team) {
      for (int b = k; b < bands; b += team.Size())
        classifyRows(std::min(h, tiles * b / bands * kTile),
                     std::min(h, tiles * (b + 1) / bands * kTile));
    });
  }
  return out;
}

}  // namespace fenrik
