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

// Flags of the three pixels below (bit 0: lower left, 1: below, 2: lower right) and of the three
// above, as slots of the neighbourhood.
constexpr std::uint8_t kFlagsBelow[8] = {0, 8, 4, 12, 2, 10, 6, 14};
constexpr std::uint8_t kFlagsAbove[8] = {0, 32, 64, 96, 128, 160, 192, 224};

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
  // Columns within a few pixels of each other share a span: revisiting a short gap is cheaper
  // than keeping another span.
  void Add(int y, int x) {
    if (items.size() > start[y] && x - items.back().b <= 8)
      items.back().b = x;
    else
      items.push_back({x, x});
  }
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

  // The Part's keep rules for the line pixel (x, y) as its neighbours stand now.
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

  // Visits columns a..b of row y; returns how many it marked. Sixteen columns at a time: the
  // line-or-mark flags of a neighbour do not change while a pass runs (a mark was a line pixel
  // at the start of the pass), so they can be read for a whole chunk at once; what marking does
  // change (plain line and mark) is kept up to date bit by bit as the chunk is worked through.
  int VisitSpan(int y, int a, int b, bool record) {
    std::uint8_t* row = Row(y);
    int removed = 0;
    int x0 = a;
    for (; x0 <= b && x0 + 16 <= w_ - 1; x0 += 16) {
      // Bit j of a window stands for column x0 - 1 + j, j = 0 .. 17.
      const std::uint32_t plainHere = EqualMask(row + x0 - 1, line_);
      std::uint32_t todo = (plainHere >> 1) & 0xFFFFu;
      if (b - x0 < 15) todo &= (1u << (b - x0 + 1)) - 1;
      if (todo == 0) continue;
      const std::uint8_t* dn = row - stride_ + x0 - 1;
      const std::uint8_t* up = row + stride_ + x0 - 1;
      const std::uint32_t plainDn = EqualMask(dn, line_), markDn = EqualMask(dn, kMark);
      const std::uint32_t plainUp = EqualMask(up, line_), markUp = EqualMask(up, kMark);
      std::uint32_t plainCur = plainHere, markCur = EqualMask(row + x0 - 1, kMark);
      const std::uint32_t lineDn = plainDn | markDn, lineUp = plainUp | markUp;
      const std::uint32_t lineCur = plainCur | markCur;
      // A pixel whose four edge neighbours are all line is kept: only the others need a look.
      todo &= ~((lineCur >> 2) & (lineCur & 0xFFFFu) & (lineDn >> 1) & (lineUp >> 1));
      while (todo) {
        const int i = __builtin_ctz(todo);
        todo &= todo - 1;
        const int j = i + 1;  // window bit of the pixel; j - 1 .. j + 1 are its columns
        const unsigned d = (lineDn >> i) & 7u, u = (lineUp >> i) & 7u, c = (lineCur >> i) & 7u;
        const unsigned f = kFlagsBelow[d] | kFlagsAbove[u] | (c >> 2) | (c & 1u) << 4;
        const bool plainNeighbour =
            ((plainDn >> i) & 7u) | ((plainUp >> i) & 7u) | ((plainCur >> i) & 5u);
        if (!plainNeighbour) continue;
        const unsigned index = f | ((markDn >> j) & 1u) << 8 | ((markCur >> i) & 1u) << 9;
        if (kKeep.keep[index]) continue;
        const int x = x0 + i;
        row[x] = kMark;
        plainCur &= ~(1u << j);
        markCur |= 1u << j;
        ++removed;
        if (record) cur_.Add(y, x);
      }
    }
    // The last columns of the row, one by one.
    for (int x = x0; x <= b; ++x) {
      if (row[x] != line_ || Keeps(row, x)) continue;
      row[x] = kMark;
      ++removed;
      if (record) cur_.Add(y, x);
    }
    return removed;
  }

  // Bits 0 .. 17: whether p[j] == v. Reads 18 bytes.
  static std::uint32_t EqualMask(const std::uint8_t* p, std::uint8_t v) {
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi8(static_cast<char>(v));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    const std::uint32_t a = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, k)));
    const std::uint32_t b = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, k)));
    return a | (b >> 14) << 16;
#else
    std::uint32_t m = 0;
    for (int j = 0; j < 18; ++j) m |= static_cast<std::uint32_t>(p[j] == v) << j;
    return m;
#endif
  }

  // Marks become the background; in the first pass every 255 of the image does.
  void ClearSpan(int y, int a, int b, bool record) {
    std::uint8_t* row = Row(y);
    for (int x = a; x <= b; ++x) {
      const void* hit = std::memchr(row + x, kMark, static_cast<std::size_t>(b - x + 1));
      if (!hit) break;
      x = static_cast<int>(static_cast<const std::uint8_t*>(hit) - row);
      row[x] = ground_;
      if (record) cur_.Add(y, x);
    }
  }

  // A whole sweep: the image may hold 255s of its own, which count as marks until cleared.
  // The changed pixels (every 255 cleared) are what the next pass starts from.
  bool FirstPass() {
    int removed = 0;
    for (int y = 1; y <= h_ - 2; ++y) {
      removed += VisitSpan(y, 1, w_ - 2, false);
      cur_.BeginRow(y - 1);
      ClearSpan(y - 1, 0, w_ - 1, true);
    }
    for (int y = h_ - 2; y <= h_ - 1; ++y) {
      cur_.BeginRow(y);
      ClearSpan(y, 0, w_ - 1, true);
    }
    cur_.EndAll(h_, h_);
    return removed != 0;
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
    int removed = 0;
    for (int y = 1; y <= h_ - 2; ++y) {
      cur_.BeginRow(y);
      Candidates(y);
      for (const Span& s : cand_) removed += VisitSpan(y, s.a, s.b, true);
      cur_.BeginRow(y + 1);
      // Row y - 1 is read by no pixel after row y.
      for (const Span* s = cur_.begin(y - 1); s != cur_.end(y - 1); ++s)
        ClearSpan(y - 1, s->a, s->b, false);
    }
    cur_.EndAll(h_ - 1, h_);
    for (const Span* s = cur_.begin(h_ - 2); s != cur_.end(h_ - 2); ++s)
      ClearSpan(h_ - 2, s->a, s->b, false);
    return removed != 0;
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
      if (!cand_.empty() && a <= cand_.back().b + 1)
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
