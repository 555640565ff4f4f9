#include "lineart/thin.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "imaging/dib.h"
#include "lineart/thin_bands.h"
#include "lineart/thin_sweep.h"

namespace fenrik {
namespace {

using thin::kMark;
using thin::Span;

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
  void Add(int y, int a, int b) {
    if (items.size() > start[y] && a - items.back().b <= thin::kSpanGap)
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
      : px_(pixels), w_(w), h_(h), stride_(DibStride(w, 8)), ground_(ground), sweep_(w, line) {}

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

  thin::Rows RowsAt(int y) const { return {Row(y - 1), Row(y), Row(y + 1)}; }

  // Visits columns a..b of row y; returns whether it marked any.
  bool VisitSpan(int y, int a, int b, bool record) {
    if (!record) return sweep_.Visit(RowsAt(y), a, b, [](int, int) {}) > 0;
    return sweep_.Visit(RowsAt(y), a, b, [&](int first, int last) { cur_.Add(y, first, last); }) >
           0;
  }

  // Marks become the background; in the first pass every 255 of the image does.
  void ClearSpan(int y, int a, int b, bool record) {
    std::uint8_t* row = Row(y);
    if (!record) {
      // The spans of a later pass hold only this pass's marks.
      thin::ClearMarks(row, a, b, ground_);
      return;
    }
    int x = a;
    for (; x + 16 <= b + 1; x += 16) {
      const std::uint32_t marks = thin::EqualMask(row + x, kMark);
      if (marks == 0) continue;
      for (std::uint32_t m = marks; m; m &= m - 1) row[x + __builtin_ctz(m)] = ground_;
      cur_.Add(y, x + thin::Lowest(marks), x + thin::Highest(marks));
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

  void Candidates(int y) {
    const Span* at[3] = {prev_.begin(y - 1), prev_.begin(y), prev_.begin(y + 1)};
    const Span* const end[3] = {prev_.end(y - 1), prev_.end(y), prev_.end(y + 1)};
    thin::MergeCandidates(at, end, w_, cand_);
  }

  std::uint8_t* px_;
  int w_, h_;
  std::size_t stride_;
  std::uint8_t ground_;
  thin::RowSweep sweep_;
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

void ThinLine(std::uint8_t* image, int line, int background, int threads) {
  const std::uint8_t l = static_cast<std::uint8_t>(line & 0xFF);
  const std::uint8_t g = static_cast<std::uint8_t>(background & 0xFF);
  // A class equal to the background or to the mark could never shrink: leave such a call alone.
  if (l == g || l == kMark) return;
  const BitmapInfoHeader& h = DibHeader(image);
  if (h.biBitCount != 8 || h.biWidth < 3 || h.biHeight < 3) return;
  // Below a few hundred thousand pixels another thread costs more than it saves.
  constexpr int kRowsPerThread = 64;
  constexpr long kLeastPixels = 1L << 18;
  if (static_cast<long>(h.biWidth) * h.biHeight >= kLeastPixels) {
    const int n = std::min(threads, (h.biHeight - 2) / kRowsPerThread);
    if (n > 1 && ThinInBands(DibPixels(image), h.biWidth, h.biHeight, l, g, n)) return;
  }
  Thinner(DibPixels(image), h.biWidth, h.biHeight, l, g).Run();
}

}  // namespace fenrik
