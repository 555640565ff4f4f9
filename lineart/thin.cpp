#include "lineart/thin.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/dib.h"

namespace fenrik {
namespace {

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
constexpr KeepTable kKeep;

struct Span {
  int a, b;  // inclusive columns
};

// Spans per row, built in row order: row y owns items[start[y] .. start[y + 1]).
struct RowSpans {
  std::vector<Span> items;
  std::vector<std::size_t> start;

  void Reset(int rows) {
    items.clear();
    start.assign(static_cast<std::size_t>(rows) + 1, 0);
  }
  void BeginRow(int y) { start[y] = items.size(); }
  void EndAll(int from, int rows) {
    for (int y = from; y <= rows; ++y) start[y] = items.size();
  }
  // Columns within a few pixels of each other share a span: a chunk takes in a short gap for
  // less than another span costs.
  void Add(int y, int a, int b) {
    if (items.size() > start[y] && a - items.back().b <= 32)
      items.back().b = b;
    else
      items.push_back({a, b});
  }
  void Add(int y, int x) { Add(y, x, x); }
  const Span* begin(int y) const { return items.data() + start[y]; }
  const Span* end(int y) const { return items.data() + start[y + 1]; }
};

class Thinner {
 public:
  Thinner(std::uint8_t* pixels, int w, int h, std::uint8_t line, std::uint8_t ground)
      : px_(pixels), w_(w), h_(h), stride_(DibStride(w, 8)), line_(line), ground_(ground) {}

  void Run() {
    prev_.Reset(h_);
    cur_.Reset(h_);
    bool removed = FirstPass();
    while (removed) {
      std::swap(prev_, cur_);
      removed = LaterPass();
    }
  }

 private:
  std::uint8_t* Row(int y) const { return px_ + static_cast<std::size_t>(y) * stride_; }

  // The keep rules for the line pixel (x, y) as its neighbours stand now.
  bool Keeps(const std::uint8_t* row, int x) const {
    const std::uint8_t* dn = row - stride_;
    const std::uint8_t* up = row + stride_;
    const std::uint8_t v[8] = {row[x + 1], dn[x + 1], dn[x], dn[x - 1],
                               row[x - 1], up[x - 1], up[x], up[x + 1]};
    unsigned plain = 0, marked = 0;
    for (int k = 0; k < 8; ++k) {
      plain |= static_cast<unsigned>(v[k] == line_) << k;
      marked |= static_cast<unsigned>(v[k] == kMark) << k;
    }
    if (plain == 0) return true;
    const unsigned index = (plain | marked) | (marked & 4u) << 6 | (marked & 16u) << 5;
    return kKeep.keep[index];
  }

  // Visits columns a..b of row y; returns whether it marked any. A chunk of columns at a time: the
  // line-or-mark flags of a neighbour do not change while a pass runs (a mark was a line pixel
  // at the start of the pass), so they can be read for a whole chunk at once; what marking does
  // change (plain line and mark) is kept up to date bit by bit as the chunk is worked through.
  bool VisitSpan(int y, int a, int b, bool record) {
    std::uint8_t* row = Row(y);
    bool removed = false;
    int x0 = a;
    // Wide chunks for long spans, narrow ones for the short spans of the later passes.
    while (x0 <= b) {
      if (b - x0 >= 14 && x0 + 62 <= w_ - 1) {
        removed |= Chunk<std::uint64_t>(y, x0, b, record);
        x0 += 62;
      } else if (x0 + 14 <= w_ - 1) {
        removed |= Chunk<std::uint32_t>(y, x0, b, record);
        x0 += 14;
      } else {
        break;
      }
    }
    // The last columns of the row, one by one.
    for (int x = x0; x <= b; ++x) {
      if (row[x] != line_ || Keeps(row, x)) continue;
      row[x] = kMark;
      removed = true;
      if (record) cur_.Add(y, x);
    }
    return removed;
  }

  // One chunk: the columns x0 .. min(b, x0 + width - 1) of row y, width being the window's
  // bits less the two side neighbours. Bit j of a window stands for column x0 - 1 + j.
  template <class B>
  bool Chunk(int y, int x0, int b, bool record) {
    constexpr int kWidth = 8 * sizeof(B) == 64 ? 62 : 14;
    std::uint8_t* row = Row(y);
    const B plainHere = WindowMask<B>(row + x0 - 1, line_);
    B todo = (plainHere >> 1) & ((B{1} << kWidth) - 1);
    if (b - x0 < kWidth - 1) todo &= (B{1} << (b - x0 + 1)) - 1;
    if (todo == 0) return false;
    const std::uint8_t* dn = row - stride_ + x0 - 1;
    const std::uint8_t* up = row + stride_ + x0 - 1;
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
    if ((todo & ~inside) == 0) return false;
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
    if (marked == 0) return false;
    for (B rest = marked; rest; rest &= rest - 1) row[x0 + Lowest(rest)] = kMark;
    if (record) {
      cur_.Add(y, x0 + Lowest(marked), x0 + Highest(marked));
    }
    return true;
  }

  template <class B>
  static int Lowest(B v) {
    return __builtin_ctzll(v);
  }
  template <class B>
  static int Highest(B v) {
    return 63 - __builtin_clzll(v);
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

  // Bits 0 .. 15: whether p[j] == v.
  static std::uint32_t EqualMask(const std::uint8_t* p, std::uint8_t v) {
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

  // Marks become the background; in the first pass every 255 of the image does.
  void ClearSpan(int y, int a, int b, bool record) {
    std::uint8_t* row = Row(y);
    if (!record) {
      // The spans of a later pass are short and hold only this pass's marks.
      for (int x = a; x <= b; ++x) row[x] = row[x] == kMark ? ground_ : row[x];
      return;
    }
    int x = a;
    for (; x + 16 <= b + 1; x += 16) {
      const std::uint32_t marks = EqualMask(row + x, kMark);
      if (marks == 0) continue;
      for (std::uint32_t m = marks; m; m &= m - 1) row[x + __builtin_ctz(m)] = ground_;
      cur_.Add(y, x + Lowest(marks), x + Highest(marks));
    }
    for (; x <= b; ++x) {
      if (row[x] != kMark) continue;
      row[x] = ground_;
      cur_.Add(y, x);
    }
  }

  // A whole sweep: the image may hold 255s of its own, which count as marks until cleared.
  // The changed pixels (every 255 cleared) are what the next pass starts from.
  bool FirstPass() {
    bool removed = false;
    for (int y = 1; y <= h_ - 2; ++y) {
      removed |= VisitSpan(y, 1, w_ - 2, false);
      cur_.BeginRow(y - 1);
      ClearSpan(y - 1, 0, w_ - 1, true);
    }
    for (int y = h_ - 2; y <= h_ - 1; ++y) {
      cur_.BeginRow(y);
      ClearSpan(y, 0, w_ - 1, true);
    }
    cur_.EndAll(h_, h_);
    return removed;
  }

  // Why a pixel outside the visited spans cannot change. Say (x, y) holds the line at the start
  // of this pass, so the previous pass kept it, and none of its eight neighbours changed in that
  // pass (prev_ holds every pixel marked or cleared). Then every neighbour holds what it showed
  // last time, except that some of the four visited before it (below, left) may have been
  // marked in this pass. A mark still counts as line in F and n, so F and n are as before; it
  // only lowers p and can only add the keeps of the mark-below and mark-left steps. Every rule
  // that kept the pixel last time keeps it again. So only the columns next to a change of the
  // previous pass, in the row itself or the rows above and below, need a visit.
  bool LaterPass() {
    cur_.Reset(h_);
    bool removed = false;
    for (int y = 1; y <= h_ - 2; ++y) {
      cur_.BeginRow(y);
      Candidates(y);
      for (const Span& s : cand_) removed |= VisitSpan(y, s.a, s.b, true);
      cur_.BeginRow(y + 1);
      // Row y - 1 is read by no pixel after row y.
      for (const Span* s = cur_.begin(y - 1); s != cur_.end(y - 1); ++s)
        ClearSpan(y - 1, s->a, s->b, false);
    }
    cur_.EndAll(h_ - 1, h_);
    for (const Span* s = cur_.begin(h_ - 2); s != cur_.end(h_ - 2); ++s)
      ClearSpan(h_ - 2, s->a, s->b, false);
    return removed;
  }

  // Columns of row y next to a change of the previous pass in rows y - 1 .. y + 1: sorted,
  // overlapping and touching ones joined.
  void Candidates(int y) {
    cand_.clear();
    // The three rows' lists are each sorted: merge them.
    const Span* at[3] = {prev_.begin(y - 1), prev_.begin(y), prev_.begin(y + 1)};
    const Span* end[3] = {prev_.end(y - 1), prev_.end(y), prev_.end(y + 1)};
    while (true) {
      int k = -1;
      for (int r = 0; r < 3; ++r)
        if (at[r] != end[r] && (k < 0 || at[r]->a < at[k]->a)) k = r;
      if (k < 0) break;
      const Span s = *at[k]++;
      const int a = std::max(1, s.a - 1), b = std::min(w_ - 2, s.b + 1);
      if (a > b) continue;
      if (!cand_.empty() && a <= cand_.back().b + 32)
        cand_.back().b = std::max(cand_.back().b, b);
      else
        cand_.push_back({a, b});
    }
  }

  std::uint8_t* px_;
  int w_, h_;
  std::size_t stride_;
  std::uint8_t line_, ground_;
  RowSpans prev_, cur_;
  std::vector<Span> cand_;
};

}  // namespace

int ConnectivityNumber(const std::array<std::uint8_t, 9>& f) {
  int c = 0;
  for (int i = 0; i < 4; ++i)
    if (f[2 * i] == 0 && (f[2 * i + 1] != 0 || f[2 * i + 2] != 0)) ++c;
  return c;
}

void ThinLine(std::uint8_t* image, int line, int background) {
  const std::uint8_t l = static_cast<std::uint8_t>(line & 0xFF);
  const std::uint8_t g = static_cast<std::uint8_t>(background & 0xFF);
  // A class equal to the background or to the mark could never shrink: leave such a call alone.
  if (l == g || l == kMark) return;
  const BitmapInfoHeader& h = DibHeader(image);
  if (h.biBitCount != 8 || h.biWidth < 3 || h.biHeight < 3) return;
  Thinner(DibPixels(image), h.biWidth, h.biHeight, l, g).Run();
}

}  // namespace fenrik
