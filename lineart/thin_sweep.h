#pragma once

// The visit of one row of a thinning pass, shared by the whole-image run and the run in bands of
// rows. Internal to the thinning.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenrik::thin {

constexpr std::uint8_t kMark = 255;

// Flags as a bit set: bit k is slot k; slot 8 is slot 0.
constexpr int CrossingsOf(unsigned f) {
  auto bit = [f](int k) { return (f >> (k & 7)) & 1u; };
  int c = 0;
  for (int i = 0; i < 4; ++i)
    if (bit(2 * i) == 0 && (bit(2 * i + 1) | bit(2 * i + 2)) != 0) ++c;
  return c;
}

// Whether a line pixel that still has a plain line neighbour stays, for every flag set and for
// whether the pixel below (bit 8) and the pixel to the left (bit 9) hold the mark.
struct KeepTable {
  bool keep[1024];
  constexpr KeepTable() : keep{} {
    for (unsigned i = 0; i < 1024; ++i) {
      const unsigned f = i & 0xFF;
      const bool markBelow = (i >> 8) & 1, markLeft = (i >> 9) & 1;
      int n = 0;
      for (int k = 0; k < 8; ++k) n += (f >> k) & 1;
      bool k = (f & 0x55) == 0x55 || n < 2 || CrossingsOf(f) != 1;
      if (!k && markBelow && CrossingsOf(f & ~4u) != 1) k = true;
      if (!k && markLeft && CrossingsOf(f & ~16u) != 1) k = true;
      keep[i] = k;
    }
  }
};
inline constexpr KeepTable kKeep;

struct Span {
  int a, b;  // inclusive columns
};

// Columns within a few pixels of each other share a span: a chunk takes in a short gap for less
// than another span costs.
constexpr int kSpanGap = 32;

// The columns of a row next to a change of the previous pass in the row below, the row itself
// and the row above (three lists, each sorted by first column), within 1 .. width - 2: sorted,
// overlapping and near ones joined.
inline void MergeCandidates(const Span* at[3], const Span* const end[3], int width,
                            std::vector<Span>& out) {
  out.clear();
  while (true) {
    int k = -1;
    for (int r = 0; r < 3; ++r)
      if (at[r] != end[r] && (k < 0 || at[r]->a < at[k]->a)) k = r;
    if (k < 0) break;
    const Span s = *at[k]++;
    const int a = s.a - 1 < 1 ? 1 : s.a - 1;
    const int b = s.b + 1 > width - 2 ? width - 2 : s.b + 1;
    if (a > b) continue;
    if (!out.empty() && a <= out.back().b + kSpanGap)
      out.back().b = out.back().b > b ? out.back().b : b;
    else
      out.push_back({a, b});
  }
}

// The rows a visit of row y reads: below (y - 1), the row itself, above (y + 1).
struct Rows {
  const std::uint8_t* dn;
  std::uint8_t* row;
  const std::uint8_t* up;
};

// Bits 0 .. 15: whether p[j] == v.
inline std::uint32_t EqualMask(const std::uint8_t* p, std::uint8_t v) {
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi8(static_cast<char>(v));
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, k)));
#else
  std::uint32_t m = 0;
  for (int j = 0; j < 16; ++j) m |= static_cast<std::uint32_t>(p[j] == v) << j;
  return m;
#endif
}

// Columns a..b of a row: every mark becomes the background, sixteen bytes at a time.
inline void ClearMarks(std::uint8_t* row, int a, int b, std::uint8_t ground) {
  int x = a;
#if defined(__SSE2__)
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kMark));
  const __m128i g = _mm_set1_epi8(static_cast<char>(ground));
  for (; x + 16 <= b + 1; x += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(row + x);
    const __m128i v = _mm_loadu_si128(p);
    const __m128i m = _mm_cmpeq_epi8(v, mark);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(m, g), _mm_andnot_si128(m, v)));
  }
#endif
  for (; x <= b; ++x) row[x] = row[x] == kMark ? ground : row[x];
}

template <class B>
int Lowest(B v) {
  return __builtin_ctzll(v);
}
template <class B>
int Highest(B v) {
  return 63 - __builtin_clzll(v);
}

// The visits of a pass's rows for one line class in an image `width` pixels wide.
class RowSweep {
 public:
  RowSweep(int width, std::uint8_t line) : w_(width), line_(line) {}

  // The keep rules for the line pixel x of r.row as its neighbours stand now.
  bool Keeps(const Rows& r, int x) const {
    const std::uint8_t* dn = r.dn;
    const std::uint8_t* row = r.row;
    const std::uint8_t* up = r.up;
    const std::uint8_t v[8] = {row[x + 1], dn[x + 1], dn[x], dn[x - 1],
                               row[x - 1], up[x - 1], up[x], up[x + 1]};
    return KeepsWith(v);
  }

  // The keep rules for a line pixel whose neighbours, slot by slot, hold v.
  bool KeepsWith(const std::uint8_t (&v)[8]) const {
    unsigned plain = 0, marked = 0;
    for (int k = 0; k < 8; ++k) {
      plain |= static_cast<unsigned>(v[k] == line_) << k;
      marked |= static_cast<unsigned>(v[k] == kMark) << k;
    }
    if (plain == 0) return true;
    const unsigned index = (plain | marked) | (marked & 4u) << 6 | (marked & 16u) << 5;
    return kKeep.keep[index];
  }

  // Visits columns a..b of the row; returns how many it marked, and hands each chunk's marked
  // columns (first, last) to record. A chunk of columns at a time: the line-or-mark flags of a
  // neighbour do not change while a pass runs (a mark was a line pixel at the start of the
  // pass), so they can be read for a whole chunk at once; what marking does change (plain line
  // and mark) is kept up to date bit by bit as the chunk is worked through.
  template <class Record>
  int Visit(const Rows& r, int a, int b, Record&& record) const {
    int marked = 0;
    int x0 = a;
    // Wide chunks for long spans, narrow ones for the short spans of the later passes.
    while (x0 <= b) {
      if (b - x0 >= 14 && x0 + 62 <= w_ - 1) {
        marked += Chunk<std::uint64_t>(r, x0, b, record);
        x0 += 62;
      } else if (x0 + 14 <= w_ - 1) {
        marked += Chunk<std::uint32_t>(r, x0, b, record);
        x0 += 14;
      } else {
        break;
      }
    }
    // The last columns of the row, one by one.
    for (int x = x0; x <= b; ++x) {
      if (r.row[x] != line_ || Keeps(r, x)) continue;
      r.row[x] = kMark;
      ++marked;
      record(x, x);
    }
    return marked;
  }

 private:
  // One chunk: the columns x0 .. min(b, x0 + width - 1), width being the window's bits less the
  // two side neighbours. Bit j of a window stands for column x0 - 1 + j.
  template <class B, class Record>
  int Chunk(const Rows& r, int x0, int b, Record& record) const {
    constexpr int kWidth = 8 * sizeof(B) == 64 ? 62 : 14;
    std::uint8_t* row = r.row;
    const B plainHere = WindowMask<B>(row + x0 - 1, line_);
    B todo = (plainHere >> 1) & ((B{1} << kWidth) - 1);
    if (b - x0 < kWidth - 1) todo &= (B{1} << (b - x0 + 1)) - 1;
    if (todo == 0) return 0;
    const std::uint8_t* dn = r.dn + x0 - 1;
    const std::uint8_t* up = r.up + x0 - 1;
    const B plainDn = WindowMask<B>(dn, line_), markDn = WindowMask<B>(dn, kMark);
    const B plainUp = WindowMask<B>(up, line_), markUp = WindowMask<B>(up, kMark);
    const B markHere = WindowMask<B>(row + x0 - 1, kMark);
    const B lineDn = plainDn | markDn, lineUp = plainUp | markUp;
    const B lineHere = plainHere | markHere;
    // The rules for all the chunk's pixels at once, bit i standing for column x0 + i. Slot k of
    // the neighbourhood is f[k].
    const B f[8] = {lineHere >> 2, lineDn >> 2, lineDn >> 1, lineDn,
                    lineHere,      lineUp,      lineUp >> 1, lineUp >> 2};
    const B t0 = ~f[0] & (f[1] | f[2]), t1 = ~f[2] & (f[3] | f[4]);
    const B t2 = ~f[4] & (f[5] | f[6]), t3 = ~f[6] & (f[7] | f[0]);
    B seen = 0, twice = 0;
    for (B v : f) {
      twice |= seen & v;
      seen |= v;
    }
    const B inside = f[0] & f[2] & f[4] & f[6];
    // Inside a line every pixel stays.
    if ((todo & ~inside) == 0) return 0;
    const B keep = inside | ~twice | ~ExactlyOne(t0, t1, t2, t3);
    // The pixel below marked: the count again with slot 2 open.
    const B belowKeeps = (markDn >> 1) & ~ExactlyOne(~f[0] & f[1], f[3] | f[4], t2, t3);
    // With the pixel to the left marked, the count with slot 4 open decides.
    const B leftOpenOne = ExactlyOne(t0, ~f[2] & f[3], f[5] | f[6], t3);
    const B plainElse = plainDn | plainDn >> 1 | plainDn >> 2 | plainUp | plainUp >> 1 |
                        plainUp >> 2 | plainHere >> 2;
    const B open = todo & ~keep & ~belowKeeps;
    // The left neighbour as loaded (plain line, mark or neither), or marked just now.
    const B ifLeftAsLoaded = open & (plainElse | plainHere) & (~markHere | leftOpenOne);
    const B ifLeftMarked = open & plainElse & leftOpenOne;
    // Where the left neighbour cannot be marked in this chunk the outcome is known at once; the
    // rest follow from left to right.
    const B chained = (ifLeftAsLoaded | ifLeftMarked) & (open << 1);
    B marked = ifLeftAsLoaded & ~chained;
    for (B rest = chained; rest; rest &= rest - 1) {
      const B bit = rest & (B{0} - rest);
      marked |= bit & ((marked << 1) & bit ? ifLeftMarked : ifLeftAsLoaded);
    }
    if (marked == 0) return 0;
    for (B rest = marked; rest; rest &= rest - 1) row[x0 + Lowest(rest)] = kMark;
    record(x0 + Lowest(marked), x0 + Highest(marked));
    return __builtin_popcountll(marked);
  }

  // Bits 0 .. 8 × sizeof(B) − 1: whether p[j] == v.
  template <class B>
  static B WindowMask(const std::uint8_t* p, std::uint8_t v) {
    if constexpr (sizeof(B) == 4) {
      return EqualMask(p, v);
    } else {
      B m = 0;
      for (int k = 0; k < 4; ++k) m |= B{EqualMask(p + 16 * k, v)} << (16 * k);
      return m;
    }
  }

  // Per bit: whether exactly one of the four is set.
  template <class B>
  static B ExactlyOne(B a, B b, B c, B d) {
    const B two = (a & b) | (c & d) | ((a | b) & (c | d));
    return (a | b | c | d) & ~two;
  }

  int w_;
  std::uint8_t line_;
};

}  // namespace fenrik::thin
