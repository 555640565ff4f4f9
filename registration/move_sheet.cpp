#include "registration/move_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "common/band_team.h"
#include "imaging/image_view.h"

namespace fenrik {
namespace {

// The first row of band k of n over h rows.
int BandEdge(int h, int k, int n) { return static_cast<int>(static_cast<long long>(h) * k / n); }

// Row y as seen on screen.
const std::uint8_t* ScreenRow(const std::uint8_t* dib, int y) {
  const BitmapInfoHeader& h = DibHeader(dib);
  const int rows = std::abs(h.biHeight);
  const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
  return DibPixels(dib) + static_cast<std::size_t>(h.biHeight < 0 ? y : rows - 1 - y) * stride;
}

std::uint8_t* ScreenRow(std::uint8_t* dib, int y) {
  return const_cast<std::uint8_t*>(ScreenRow(static_cast<const std::uint8_t*>(dib), y));
}

// A band that moves rows in place first copies the rows it reads but another band writes: rows
// lo..hi outside its own [a, b), `bytes` of each; kept[y] then points at row y's copy.
void KeepNeighbourRows(const std::uint8_t* sheet, int lo, int hi, int a, int b, std::size_t bytes,
                       std::vector<std::uint8_t>& copies, std::vector<const std::uint8_t*>& kept) {
  std::vector<int> rows;
  for (int r = lo; r < hi; ++r)
    if (r < a || r >= b) rows.push_back(r);
  copies.resize(rows.size() * bytes);
  kept.assign(std::abs(DibHeight(sheet)), nullptr);
  for (std::size_t q = 0; q < rows.size(); ++q) {
    std::memcpy(copies.data() + q * bytes, ScreenRow(sheet, rows[q]), bytes);
    kept[rows[q]] = copies.data() + q * bytes;
  }
}

void KeepResolution(const std::uint8_t* from, std::uint8_t* to) {
  DibHeader(to).biXPelsPerMeter = DibHeader(from).biXPelsPerMeter;
  DibHeader(to).biYPelsPerMeter = DibHeader(from).biYPelsPerMeter;
}

}  // namespace

void ShiftSheet(std::uint8_t* sheet, int dx, int dy, int threads) {
  const int w = DibWidth(sheet), h = std::abs(DibHeight(sheet)), bits = DibDepth(sheet);
  if (bits != 8 && bits != 24) return;
  const std::size_t bpp = bits / 8, stride = DibStride(w, bits), used = w * bpp;
  const std::uint8_t fill = bits == 8 ? LightestIndex(ViewOfDib(sheet).palette) : 255;
  const int x0 = std::clamp(dx, 0, w), x1 = std::clamp(w + dx, 0, w);  // columns covered
  // Rows [a, b), each read before anything is written over it; rows another band writes are read
  // from `kept`.
  auto band = [&](int a, int b, const std::vector<const std::uint8_t*>& kept) {
    for (int k = 0; k < b - a; ++k) {
      const int y = dy > 0 ? b - 1 - k : a + k;
      std::uint8_t* row = ScreenRow(sheet, y);
      const int sy = y - dy;
      if (sy < 0 || sy >= h || x1 <= x0) {
        std::memset(row, fill, used);
      } else {
        const std::uint8_t* from = kept.empty() || !kept[sy] ? ScreenRow(sheet, sy) : kept[sy];
        std::memmove(row + x0 * bpp, from + (x0 - dx) * bpp, (x1 - x0) * bpp);
        std::memset(row, fill, x0 * bpp);
        std::memset(row + x1 * bpp, fill, (w - x1) * bpp);
      }
      std::memset(row + used, 0, stride - used);
    }
  };
  // Bands only where each is well taller than the rows it reads from its neighbours.
  const int bands = std::clamp(std::min(threads, h / (2 * std::abs(dy) + 64)), 1, 16);
  if (bands == 1) {
    // Every covered pixel moves by the same number of bytes, so the rows go in one move; what it
    // carries into the uncovered columns and the padding is written over after.
    const bool topDown = DibHeight(sheet) < 0;
    const int ys0 = std::clamp(dy, 0, h), ys1 = std::clamp(h + dy, 0, h);  // screen rows covered
    std::uint8_t* pixels = DibPixels(sheet);
    if (ys1 > ys0 && x1 > x0) {
      // The covered rows in memory order: first and last.
      const int m0 = topDown ? ys0 : h - ys1, m1 = topDown ? ys1 - 1 : h - 1 - ys0;
      const std::ptrdiff_t off =
          static_cast<std::ptrdiff_t>(topDown ? dy : -dy) * static_cast<std::ptrdiff_t>(stride) +
          static_cast<std::ptrdiff_t>(dx) * static_cast<std::ptrdiff_t>(bpp);
      std::uint8_t* to = pixels + static_cast<std::size_t>(m0) * stride + x0 * bpp;
      std::uint8_t* end = pixels + static_cast<std::size_t>(m1) * stride + x1 * bpp;
      std::memmove(to, to - off, static_cast<std::size_t>(end - to));
    }
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = ScreenRow(sheet, y);
      if (y < ys0 || y >= ys1 || x1 <= x0) {
        std::memset(row, fill, used);
      } else {
        std::memset(row, fill, x0 * bpp);
        std::memset(row + x1 * bpp, fill, (w - x1) * bpp);
      }
      std::memset(row + used, 0, stride - used);
    }
    return;
  }
  RunTeam(bands, [&](int k, BandTeam& team) {
    const int a = BandEdge(h, k, team.Size()), b = BandEdge(h, k + 1, team.Size());
    std::vector<std::uint8_t> copies;
    std::vector<const std::uint8_t*> kept;
    if (dy != 0)
      KeepNeighbourRows(sheet, std::max(0, a - dy), std::min(h, b - dy), a, b, used, copies, kept);
    team.Wait();  // every band has its copies before any writes
    band(a, b, kept);
  });
}

namespace {

// A shift split into whole pixels and a fraction of 8 bits, rounded.
void Split(double d, int& whole, int& frac) {
  const double f = std::floor(d);
  whole = static_cast<int>(f);
  frac = static_cast<int>(std::lround((d - f) * 256));
  if (frac == 256) ++whole, frac = 0;
}

// a × (256 − f) + b × f, rounded.
inline std::uint8_t Mix(int a, int b, int f) {
  return static_cast<std::uint8_t>((a * (256 - f) + b * f + 128) >> 8);
}

#if defined(__x86_64__) || defined(__i386__)
// Mix as a + ((b − a) · f + 128) >> 8, which is the same number: (b − a) times 128 f rounded at
// bit 15 (vpmulhrsw) gives the shifted part exactly. 32 bytes a step; `ws`, each byte's 128 f in
// 16 bits, null for the one weight f.
__attribute__((target("avx2"))) int MixAvx2(const std::uint8_t* a, const std::uint8_t* b, int f,
                                            const std::int16_t* ws, std::uint8_t* o, int n) {
  int i = 0;
  const __m256i one = _mm256_set1_epi16(static_cast<short>(f << 7));
  for (; i + 32 <= n; i += 32) {
    __m256i part[2];
    for (int k = 0; k < 2; ++k) {
      const int at = i + 16 * k;
      const __m256i va =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)));
      const __m256i vb =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
      const __m256i vf = ws ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ws + at)) : one;
      part[k] = _mm256_add_epi16(va, _mm256_mulhrs_epi16(_mm256_sub_epi16(vb, va), vf));
    }
    const __m256i packed = _mm256_packus_epi16(part[0], part[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return i;
}

// MixAvx2 over all n ≥ 32 bytes: the last 32 are done again, which gives the same bytes (o is
// neither a nor b).
__attribute__((target("avx2"))) void MixAllAvx2(const std::uint8_t* a, const std::uint8_t* b, int f,
                                                const std::int16_t* ws, std::uint8_t* o, int n) {
  if (MixAvx2(a, b, f, ws, o, n) < n) {
    const int k = n - 32;
    MixAvx2(a + k, b + k, f, ws ? ws + k : nullptr, o + k, 32);
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Mix over n bytes with one weight. The sum stays below 2¹⁶, so 16-bit lanes give Mix exactly.
void MixRow(const std::uint8_t* a, const std::uint8_t* b, int f, std::uint8_t* o, int n) {
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2() && n >= 32) return MixAllAvx2(a, b, f, nullptr, o, n);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  const __m128i wb = _mm_set1_epi16(static_cast<short>(f)),
                wa = _mm_set1_epi16(static_cast<short>(256 - f));
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                    _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                      half),
        8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                    _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                      half),
        8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) o[i] = Mix(a[i], b[i], f);
}

// Mix over n bytes, each with its own weight: f, or ws as MixAvx2 takes it.
void MixRowEach(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* f,
                const std::int16_t* ws, std::uint8_t* o, int n) {
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2() && n >= 32) return MixAllAvx2(a, b, 0, ws, o, n);
#else
  (void)ws;
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), full = _mm_set1_epi16(256);
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i vf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
    const __m128i flo = _mm_unpacklo_epi8(vf, zero), fhi = _mm_unpackhi_epi8(vf, zero);
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), _mm_sub_epi16(full, flo)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), flo)),
            half),
        8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), _mm_sub_epi16(full, fhi)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), fhi)),
            half),
        8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) o[i] = Mix(a[i], b[i], f[i]);
}

// One row of 24-bit pixels over frame columns [ox0, ox0 + ow) read `shift` pixels to the right
// from a source row over [sx0, sx0 + sw) (null: none), linearly between the two nearest pixels;
// white where the source has none.
void ShearRow(const std::uint8_t* src, int sx0, int sw, std::uint8_t* o, int ox0, int ow,
              double shift) {
  if (!src) {
    std::memset(o, 255, static_cast<std::size_t>(ow) * 3);
    return;
  }
  int k, f;
  Split(shift, k, f);
  // Output pixel i reads source pixels i + offset and i + offset + 1.
  const int offset = ox0 + k - sx0;
  const int i0 = std::clamp(-offset, 0, ow), i1 = std::clamp(sw - 1 - offset, i0, ow);
  // Pixels [0, l) and [r, ow) read no source pixel: a blend of white and white is white.
  const int l = std::clamp(-offset - 1, 0, i0), r = std::clamp(sw - offset, i1, ow);
  auto at = [&](int i, int c) { return i >= 0 && i < sw ? src[3 * i + c] : 255; };
  std::memset(o, 255, static_cast<std::size_t>(l) * 3);
  for (int i = l; i < i0; ++i)
    for (int c = 0; c < 3; ++c) o[3 * i + c] = Mix(at(i + offset, c), at(i + offset + 1, c), f);
  const std::uint8_t* a = src + 3 * static_cast<std::ptrdiff_t>(offset);
  MixRow(a + 3 * i0, a + 3 * i0 + 3, f, o + 3 * i0, 3 * (i1 - i0));
  for (int i = i1; i < r; ++i)
    for (int c = 0; c < 3; ++c) o[3 * i + c] = Mix(at(i + offset, c), at(i + offset + 1, c), f);
  std::memset(o + 3 * static_cast<std::size_t>(r), 255, static_cast<std::size_t>(ow - r) * 3);
}

}  // namespace

namespace {

// The turn of TurnSheet from `sheet` into `out`, which may be the sheet itself when that has 24
// bits: the rows are then taken in the order that reads each input row before it is written over.
// The output's rows go in up to `threads` bands at once; each band first has a copy of the input
// rows it reads that other bands write.
void Turn(const std::uint8_t* sheet, std::uint8_t* out, SheetPoint from, SheetPoint to,
          double angle, int threads) {
  const int w = DibWidth(sheet), h = std::abs(DibHeight(sheet)), bits = DibDepth(sheet);
  std::uint8_t lut[256][3] = {};  // an 8-bit sheet's colours; indices past its table read black
  if (bits == 8) {
    const RgbQuad* t = DibColorTable(sheet);
    const std::size_t n = std::min<std::size_t>(DibColorCount(sheet), 256);
    for (std::size_t i = 0; i < n; ++i)
      lut[i][0] = t[i].rgbBlue, lut[i][1] = t[i].rgbGreen, lut[i][2] = t[i].rgbRed;
  }
  // Three shears (rows, columns, rows), each a shift by a fraction of a pixel along one axis,
  // exact in where every point goes: output point P is read from K(P.x + d3(P.y), P.y), K(P) from
  // L(P.x, P.y + e(P.x)), L(P) from the input at (P.x + d1(P.y), P.y). The rows of L are made as
  // the columns' pass comes to need them and kept in a ring only as deep as the column shift
  // varies; each row of K goes straight on into the output.
  const double t = std::tan(angle / 2), s = std::sin(angle);
  const auto d1 = [&](int y) { return t * (y + 0.5 - from.y); };
  const auto e = [&](int x) { return -s * (x + 0.5 - from.x) + (from.y - to.y); };
  const auto d3 = [&](int y) { return (from.x - to.x) + t * (y + 0.5 - to.y); };
  // The columns K (and L) must have for the output.
  const double d3lo = std::min(d3(0), d3(h - 1)), d3hi = std::max(d3(0), d3(h - 1));
  const int xa = static_cast<int>(std::floor(std::max(d3lo, -2.0 * w))) - 1;
  const int xb = w + static_cast<int>(std::ceil(std::min(d3hi, 2.0 * w))) + 2;
  const int kw = xb - xa;
  std::vector<int> whole(kw);
  std::vector<std::uint8_t> frac(static_cast<std::size_t>(kw) * 3);
  std::vector<std::int16_t> frac128(frac.size());
  int kmin = 0, kmax = 0;
  for (int i = 0; i < kw; ++i) {
    int f;
    Split(e(xa + i), whole[i], f);
    frac[3 * i] = frac[3 * i + 1] = frac[3 * i + 2] = static_cast<std::uint8_t>(f);
    frac128[3 * i] = frac128[3 * i + 1] = frac128[3 * i + 2] = static_cast<std::int16_t>(f << 7);
    kmin = i == 0 ? whole[i] : std::min(kmin, whole[i]);
    kmax = i == 0 ? whole[i] : std::max(kmax, whole[i]);
  }
  // The columns in stretches of one whole shift, each read from the same two rows of L.
  struct Stretch {
    int i, j, whole;
  };
  std::vector<Stretch> stretches;
  for (int i = 0; i < kw;) {
    int j = i;
    while (j < kw && whole[j] == whole[i]) ++j;
    stretches.push_back({i, j, whole[i]});
    i = j;
  }
  const int depth = kmax - kmin + 2;  // rows of L one row of K reads from
  const std::size_t rowBytes = static_cast<std::size_t>(kw) * 3;
  const std::size_t stride = DibStride(w, 24), used = static_cast<std::size_t>(w) * 3;
  // Top down, output row y is written once the input rows up to y + kmax + 1 are read; bottom up,
  // once those down to y + kmin are. One of the two never reads a row already written.
  const bool up = kmax < -1;
  const bool inPlace = sheet == out;

  // Output rows [a, b), reading the input's rows from `kept` where it has them.
  auto band = [&](int a, int b, const std::vector<const std::uint8_t*>& kept) {
    std::vector<std::uint8_t> wideRow(bits == 8 ? used : 0);
    auto input = [&](int y) -> const std::uint8_t* {
      const std::uint8_t* r = kept.empty() || !kept[y] ? ScreenRow(sheet, y) : kept[y];
      if (bits == 24) return r;
      for (int x = 0; x < w; ++x) std::memcpy(wideRow.data() + 3 * x, lut[r[x]], 3);
      return wideRow.data();
    };
    std::vector<std::uint8_t> ring(rowBytes * depth), kRow(rowBytes), white(rowBytes, 255);
    auto slot = [&](int y) {
      return ring.data() + static_cast<std::size_t>(((y % depth) + depth) % depth) * rowBytes;
    };
    // L has the input's rows only. Row y + k of L, for the ring slot q0 of y + kmin and
    // kmin <= k <= kmax + 1.
    auto lRow = [&](int y, int k, int q0) -> const std::uint8_t* {
      if (y + k < 0 || y + k >= h) return white.data();
      const int q = q0 + (k - kmin);
      return ring.data() + static_cast<std::size_t>(q < depth ? q : q - depth) * rowBytes;
    };
    auto make = [&](int r) {
      if (r >= 0 && r < h) ShearRow(input(r), 0, w, slot(r), xa, kw, d1(r));
    };
    int made = 0;
    bool any = false;
    for (int n = 0; n < b - a; ++n) {
      const int y = up ? b - 1 - n : a + n;
      const int lo = y + kmin, hi = y + kmax + 1;
      if (!up) {
        for (int r = any ? std::max(made + 1, lo) : lo; r <= hi; ++r) make(r);
        made = hi;
      } else {
        for (int r = any ? std::min(made - 1, hi) : hi; r >= lo; --r) make(r);
        made = lo;
      }
      any = true;
      const int q0 = ((lo % depth) + depth) % depth;
      for (const Stretch& r : stretches) {
        const std::uint8_t* ra = lRow(y, r.whole, q0);
        const std::uint8_t* rb = lRow(y, r.whole + 1, q0);
        MixRowEach(ra + 3 * r.i, rb + 3 * r.i, frac.data() + 3 * r.i, frac128.data() + 3 * r.i,
                   kRow.data() + 3 * r.i, 3 * (r.j - r.i));
      }
      std::uint8_t* o = ScreenRow(out, y);
      ShearRow(kRow.data(), xa, kw, o, 0, w, d3(y));
      std::memset(o + used, 0, stride - used);
    }
  };

  // Bands only where each is several times as tall as the rows it reads beyond itself.
  const int reach = std::max(std::abs(kmin), std::abs(kmax + 1)) + 1;
  const int bands = std::clamp(std::min(threads, h / (4 * reach + 1)), 1, 16);
  if (bands == 1) {
    band(0, h, {});
    return;
  }
  // Each band's copies of the rows other bands write, made before any band writes.
  RunTeam(bands, [&](int k, BandTeam& team) {
    const int a = BandEdge(h, k, team.Size()), b = BandEdge(h, k + 1, team.Size());
    std::vector<std::uint8_t> copies;
    std::vector<const std::uint8_t*> kept;
    if (inPlace)
      KeepNeighbourRows(sheet, std::max(0, a + kmin), std::min(h - 1, b - 1 + kmax + 1) + 1, a, b,
                        stride, copies, kept);
    team.Wait();  // every band has its copies before any writes
    band(a, b, kept);
  });
}

}  // namespace

UniqueDib TurnSheet(const std::uint8_t* sheet, SheetPoint from, SheetPoint to, double angle,
                    int threads) {
  const int w = DibWidth(sheet), h = std::abs(DibHeight(sheet)), bits = DibDepth(sheet);
  if (bits != 8 && bits != 24) return nullptr;
  UniqueDib out(CreateDib(w, h, 24));
  if (!out) return nullptr;
  KeepResolution(sheet, out.get());
  Turn(sheet, out.get(), from, to, angle, threads);
  return out;
}

void TurnSheetInPlace(std::uint8_t* sheet, SheetPoint from, SheetPoint to, double angle,
                      int threads) {
  if (DibDepth(sheet) == 24) Turn(sheet, sheet, from, to, angle, threads);
}

}  // namespace fenrik
