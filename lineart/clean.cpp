#include "lineart/clean.h"

#include <algorithm>
#include <cstddef>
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

#include "common/band_team.h"
#include "imaging/dib.h"
#include "lineart/detail/dirty_columns.h"

namespace fenrik {
namespace {

struct Classes {
  std::uint8_t boundary, ground, main;
};

// A pixel the sweep changed and what it held before; offsets from the first pixel.
struct Change {
  std::uint32_t at;
  std::uint8_t was;
};

// What a pixel holding p becomes when its eight neighbours hold n.
std::uint8_t Outcome(std::uint8_t p, const std::uint8_t (&n)[8], Classes c) {
  if (p == c.ground || (p != c.main && p != c.boundary)) return p;
  bool alone = true;
  for (std::uint8_t v : n) alone &= v != p;
  // Main is tested first: a main pixel with a main neighbour stays even when main and boundary
  // share an index.
  if (!alone) return p;
  int ground = 0;
  for (std::uint8_t v : n) ground += v == c.ground;
  if (p == c.main) return ground >= 4 ? c.ground : c.boundary;
  return ground >= 4 ? c.ground : c.main;
}

// The changes of one band's sweep, so that they can be taken back. Full when the band has made
// as many as it may note, or no room could be had: the band's sweep then stops before the change
// it cannot note.
struct ChangeLog {
  std::vector<Change> changes;
  std::size_t most = 0;
  bool full = false;

  bool Note(std::uint32_t at, std::uint8_t was) {
    if (changes.size() >= most) return full = true, false;
    try {
      changes.push_back({at, was});
    } catch (const std::bad_alloc&) {
      return full = true, false;
    }
    return true;
  }
};

#ifdef FENRIK_X86
__attribute__((target("avx2"), always_inline)) inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The search of the row's chunks as in CleanRow, thirty-two pixels at a time: from x on, while a
// whole chunk fits before `end`. Returns the column to go on from; *at is the first line pixel
// found with no neighbour of its own class, or -1 when there is none.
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

// One row swept in place, pixels left to right, reading the row below (dn) as it stands and the
// row above (up). With a log, every change is noted first; false when one could not be.
bool CleanRow(std::uint8_t* row, const std::uint8_t* dn, const std::uint8_t* up, int w, Classes c,
              std::uint32_t rowAt, ChangeLog* log) {
#ifdef FENRIK_X86
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  const std::uint8_t bd = c.boundary, bg = c.ground, mn = c.main;
  // A pixel's own value changes only when it is visited, so which pixels of a chunk are not
  // background can be found for the whole chunk first; neighbours are read as they stand.
  const auto visit = [&](int x) {
    const std::uint8_t p = row[x];
    const std::uint8_t v[8] = {dn[x - 1],  dn[x],     dn[x + 1], row[x - 1],
                               row[x + 1], up[x - 1], up[x],     up[x + 1]};
    const std::uint8_t to = Outcome(p, v, c);
    if (to == p) return true;
    if (log && !log->Note(rowAt + static_cast<std::uint32_t>(x), p)) return false;
    row[x] = to;
    return true;
  };
  int x = 1;
#ifdef FENRIK_X86
  // Thirty-two at a time where the processor can, the rest as below.
  for (int at = -1; avx2; x = at + 1) {
    x = FindAloneAvx2(dn, row, up, x, w - 1, mn, bd, bg, &at);
    if (at < 0) break;
    if (!visit(at)) return false;
  }
#endif
#if defined(__SSE2__)
  // Sixteen pixels at a time: find the first line pixel with no neighbour of its own class.
  // Only such a pixel changes, and its change can alter the next one, so the search goes on
  // just after it.
  const __m128i vm = _mm_set1_epi8(static_cast<char>(mn)),
                vb = _mm_set1_epi8(static_cast<char>(bd)),
                vg = _mm_set1_epi8(static_cast<char>(bg));
  const auto load = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  while (x + 16 <= w - 1) {
    const __m128i here = load(row + x);
    const __m128i line = _mm_andnot_si128(
        _mm_cmpeq_epi8(here, vg), _mm_or_si128(_mm_cmpeq_epi8(here, vm), _mm_cmpeq_epi8(here, vb)));
    if (_mm_movemask_epi8(line) == 0) {
      x += 16;
      continue;
    }
    __m128i same = _mm_or_si128(_mm_cmpeq_epi8(here, load(row + x - 1)),
                                _mm_cmpeq_epi8(here, load(row + x + 1)));
    for (const std::uint8_t* r : {dn, up}) {
      same = _mm_or_si128(same, _mm_cmpeq_epi8(here, load(r + x - 1)));
      same = _mm_or_si128(same, _mm_cmpeq_epi8(here, load(r + x)));
      same = _mm_or_si128(same, _mm_cmpeq_epi8(here, load(r + x + 1)));
    }
    const int alone = _mm_movemask_epi8(_mm_andnot_si128(same, line));
    if (alone == 0) {
      x += 16;
      continue;
    }
    const int at = x + __builtin_ctz(static_cast<unsigned>(alone));
    if (!visit(at)) return false;
    x = at + 1;
  }
#endif
  for (; x <= w - 2; ++x)
    if (row[x] != bg && !visit(x)) return false;
  return true;
}

// The sweep of one image shared among threads, each taking a band of rows.
//
// Why bands give the one sweep's pixels. A pixel's outcome depends on the row below as the sweep
// has left it, its left neighbour as decided, and the rest as they stood. Every band sweeps its
// rows at once with the others, reading the row below it and the row above it from copies made
// before (as they stood), noting each change. That is the one sweep's result except where the row
// below a band came out changed. Band after band upwards, the pixels reading a changed pixel of
// the row below are decided again with their inputs as they now stand, and so on rightwards and
// upwards along every pixel whose outcome changed, until none does. A band whose changes could
// not all be noted is taken back and swept again on its own.
class BandCleaner {
 public:
  BandCleaner(std::uint8_t* pixels, int w, int h, Classes c, int bands, std::size_t mostChanges)
      : px_(pixels), w_(w), h_(h), stride_(DibStride(w, 8)), classes_(c) {
    const int rows = h - 2;
    bands_.resize(static_cast<std::size_t>(std::clamp(bands, 1, rows)));
    const int n = static_cast<int>(bands_.size());
    for (int k = 0; k < n; ++k) {
      Band& b = bands_[k];
      b.y0 = 1 + static_cast<int>(static_cast<long>(rows) * k / n);
      b.y1 = 1 + static_cast<int>(static_cast<long>(rows) * (k + 1) / n);
      b.log.most = mostChanges;
      if (k == 0) continue;
      b.below.assign(Row(b.y0 - 1), Row(b.y0 - 1) + stride_);
      b.first.assign(Row(b.y0), Row(b.y0) + stride_);
    }
    // A row's list of columns to decide again holds at most one span per two columns: with room
    // for that, a repair needs none.
    dirty_.reserve(static_cast<std::size_t>(w) / 2 + 2);
    next_.reserve(static_cast<std::size_t>(w) / 2 + 2);
  }

  void Run(int threads) {
    RunTeam(threads, [this](int k, BandTeam& team) {
      for (std::size_t i = static_cast<std::size_t>(k); i < bands_.size();
           i += static_cast<std::size_t>(team.Size()))
        Sweep(bands_[i], i == 0 ? Row(0) : bands_[i].below.data(),
              i == 0 ? nullptr : &bands_[i].log, Above(i));
    });
    for (std::size_t i = 1; i < bands_.size(); ++i) {
      Band& b = bands_[i];
      if (b.log.full) {
        Undo(b);
        Sweep(b, Row(b.y0 - 1), nullptr, Above(i));
      } else if (std::memcmp(Row(b.y0 - 1), b.below.data(), static_cast<std::size_t>(w_)) != 0) {
        Repair(b, Above(i));
      }
    }
  }

 private:
  struct Band {
    int y0 = 0, y1 = 0;                      // rows y0 .. y1 - 1
    std::vector<std::uint8_t> below, first;  // rows y0 - 1 and y0 as they stood
    ChangeLog log;
  };

  std::uint8_t* Row(int y) const { return px_ + static_cast<std::size_t>(y) * stride_; }
  std::uint32_t At(int y, int x) const {
    return static_cast<std::uint32_t>(static_cast<std::size_t>(y) * stride_ +
                                      static_cast<std::size_t>(x));
  }

  // The row above band i as it stood: the next band's copy, or the top row, which never changes.
  const std::uint8_t* Above(std::size_t i) const {
    return i + 1 < bands_.size() ? bands_[i + 1].first.data() : Row(h_ - 1);
  }

  void Sweep(const Band& b, const std::uint8_t* below, ChangeLog* log, const std::uint8_t* above) {
    for (int y = b.y0; y < b.y1; ++y) {
      const std::uint8_t* dn = y == b.y0 ? below : Row(y - 1);
      const std::uint8_t* up = y == b.y1 - 1 ? above : Row(y + 1);
      if (!CleanRow(Row(y), dn, up, w_, classes_, At(y, 0), log)) return;
    }
  }

  void Undo(Band& b) {
    for (const Change& c : b.log.changes) px_[c.at] = c.was;
  }

  // What (x, y) of band b held before the band's sweep; rows past the band are read from above.
  std::uint8_t Before(const Band& b, int y, int x, const std::uint8_t* above) const {
    if (y == b.y1) return above[x];
    const std::uint32_t at = At(y, x);
    // The sweep visits in order, so the notes are sorted by place.
    const auto it = std::lower_bound(b.log.changes.begin(), b.log.changes.end(), at,
                                     [](const Change& c, std::uint32_t a) { return c.at < a; });
    return it != b.log.changes.end() && it->at == at ? it->was : px_[at];
  }

  // Band b's pixels decided again where the row below it, or a pixel decided again before them,
  // came out other than the band's sweep read it.
  void Repair(const Band& b, const std::uint8_t* above) {
    dirty_.clear();
    const std::uint8_t* below = Row(b.y0 - 1);
    for (int x = 0; x < w_; ++x)
      if (below[x] != b.below[x]) detail::AddDirty(dirty_, x - 1, x + 1, w_);
    detail::RedecideDown(dirty_, next_, w_, b.y0, b.y1,
                         [&](int x, int y) { return Redecide(b, x, y, above); });
  }

  // Pixel (x, y) decided with the row below and its left neighbour as they stand now, the rest as
  // they stood; true when that changes what the band's sweep left there.
  bool Redecide(const Band& b, int x, int y, const std::uint8_t* above) {
    const std::uint8_t* dn = Row(y - 1);
    std::uint8_t* row = Row(y);
    const std::uint8_t n[8] = {dn[x - 1],
                               dn[x],
                               dn[x + 1],
                               row[x - 1],
                               Before(b, y, x + 1, above),
                               Before(b, y + 1, x - 1, above),
                               Before(b, y + 1, x, above),
                               Before(b, y + 1, x + 1, above)};
    const std::uint8_t to = Outcome(Before(b, y, x, above), n, classes_);
    if (to == row[x]) return false;
    row[x] = to;
    return true;
  }

  std::uint8_t* px_;
  int w_, h_;
  std::size_t stride_;
  Classes classes_;
  std::vector<Band> bands_;
  std::vector<detail::DirtyColumns> dirty_, next_;
};

// Notes a band may keep: far more than the stray pixels of a sheet, far less than its pixels.
constexpr std::size_t kMostChanges = std::size_t{1} << 20;

}  // namespace

void CleanInBands(std::uint8_t* pixels, int width, int height, int boundary, int background,
                  int main, int bands, int threads, std::size_t mostChanges) {
  if (width < 3 || height < 3) return;
  const Classes c{static_cast<std::uint8_t>(boundary), static_cast<std::uint8_t>(background),
                  static_cast<std::uint8_t>(main)};
  if (bands > 1) {
    try {
      BandCleaner cleaner(pixels, width, height, c, bands, mostChanges);
      cleaner.Run(std::clamp(threads, 1, bands));
      return;
    } catch (const std::bad_alloc&) {
      // no room for the bands' copies: one sweep of the image as it is, untouched so far
    }
  }
  const std::size_t stride = DibStride(width, 8);
  for (int y = 1; y <= height - 2; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    CleanRow(row, row - stride, row + stride, width, c, 0, nullptr);
  }
}

void CleanStrayPixels(std::uint8_t* image, int boundary, int background, int main, int threads) {
  const BitmapInfoHeader& h = DibHeader(image);
  if (h.biBitCount != 8 || h.biWidth < 3 || h.biHeight < 3) return;
  // Below a few hundred thousand pixels another thread costs more than it saves.
  constexpr long kLeastPixels = 1L << 18;
  constexpr int kRowsPerBand = 64;
  int bands = 1;
  if (static_cast<long>(h.biWidth) * h.biHeight >= kLeastPixels)
    bands = std::clamp((h.biHeight - 2) / kRowsPerBand, 1, std::max(threads, 1));
  CleanInBands(DibPixels(image), h.biWidth, h.biHeight, boundary, background, main, bands, bands,
               kMostChanges);
}

}  // namespace fenrik
