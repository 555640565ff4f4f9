#include "lineart/thin_bands.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/band_team.h"
#include "imaging/dib.h"
#include "lineart/detail/dirty_columns.h"
#include "lineart/thin_sweep.h"

namespace fenrik {
namespace {

using thin::kMark;
using thin::Rows;
using thin::Span;

// Why bands give the pixels of one sweep. Within a pass, whether a line pixel is marked depends
// on its neighbours as they stood when the pass began and on the outcome at the four neighbours
// visited before it (lower left, below, lower right, left): the sweep computes that function in
// visiting order, and any order that gives every pixel the outcome its inputs call for gives the
// same marks. Each band sweeps its rows in order at once with the others, taking the row below it
// as it stood when the pass began (a copy), which is right everywhere but in the band's first row
// beside a mark of that row. Then, band after band upwards, the pixels beside a mark of the row
// below the band are decided again with their inputs as they now stand, and so on upwards along
// every pixel whose outcome changed until none does. The rows next to a band are read from copies
// while the bands sweep, so no thread reads what another writes.

// Columns of a row's list, in order; near ones share a span.
void AddSpan(std::vector<Span>& row, int a, int b) {
  if (!row.empty() && a - row.back().b <= thin::kSpanGap)
    row.back().b = b;
  else
    row.push_back({a, b});
}

// Column x into a row's list, keeping it sorted by first column.
void InsertColumn(std::vector<Span>& row, int x) {
  auto at =
      std::lower_bound(row.begin(), row.end(), x, [](const Span& s, int c) { return s.a <= c; });
  if (at != row.begin() && std::prev(at)->b >= x) return;
  row.insert(at, {x, x});
}

std::size_t Width(const std::vector<Span>& row) {
  std::size_t n = 0;
  for (const Span& s : row) n += static_cast<std::size_t>(s.b - s.a + 1);
  return n;
}

// Bands per thread: the threads take bands as they finish, so a band of heavy rows holds no one
// up for long.
constexpr int kBandsPerThread = 4;
// A pass with fewer columns to visit than this is left to one thread, and so are the passes
// after it (they have fewer still): meeting would cost more than sharing saves.
constexpr std::size_t kLeastSharedWork = 24576;

// Whether a row's first `width` pixels hold the mark value.
bool HoldsMark(const std::uint8_t* row, int width) {
  std::uint32_t marks = 0;
  int x = 0;
  for (; x + 16 <= width; x += 16) marks |= thin::EqualMask(row + x, kMark);
  for (; x < width; ++x) marks |= row[x] == kMark;
  return marks != 0;
}

class BandThinner {
 public:
  BandThinner(std::uint8_t* pixels, int w, int h, std::uint8_t line, std::uint8_t ground)
      : px_(pixels),
        w_(w),
        h_(h),
        stride_(DibStride(w, 8)),
        line_(line),
        ground_(ground),
        sweep_(w, line),
        prev_(static_cast<std::size_t>(h)),
        cur_(static_cast<std::size_t>(h)),
        weight_(static_cast<std::size_t>(h), 1) {}

  bool Run(int threads) {
    // Rows the sweep never visits are checked here; the others just before their visit.
    if (HoldsMark(Row(0), w_) || HoldsMark(Row(h_ - 1), w_)) return false;
    members_.resize(static_cast<std::size_t>(threads));
    bands_.resize(static_cast<std::size_t>(threads * kBandsPerThread));
    Plan();
    RunTeam(threads, [this](int k, BandTeam& team) { Work(k, team); });
    return !ownMarks_;
  }

 private:
  struct Band {
    int y0 = 0, y1 = 0;                      // rows y0 .. y1 - 1
    std::vector<std::uint8_t> below, above;  // the rows next to it as the pass began
    int marked = 0;
    int ownMarkRow = 0;  // in the first pass, a row found holding the mark value, or 0
  };
  // What one thread keeps for itself, on a cache line of its own.
  struct alignas(64) Member {
    std::vector<Span> cand;
  };

  std::uint8_t* Row(int y) const { return px_ + static_cast<std::size_t>(y) * stride_; }

  void Work(int k, BandTeam& team) {
    while (true) {
      for (std::size_t i; (i = nextBand_.fetch_add(1, std::memory_order_relaxed)) < bands_.size();)
        Sweep(bands_[i], members_[k]);
      team.Wait();
      if (k == 0) EndPass();
      team.Wait();
      if (done_ || alone_) break;
    }
    if (k == 0 && alone_) RunAlone();
  }

  // The bands of the coming pass, each about as costly as the next (by weight_), and the copies
  // of the rows next to them as they stand when the pass begins.
  void Plan() {
    std::size_t total = 0;
    for (int y = 1; y <= h_ - 2; ++y) total += weight_[y];
    const std::size_t n = bands_.size();
    int y = 1;
    std::size_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
      Band& b = bands_[k];
      b.y0 = y;
      const std::size_t goal = total / n * (k + 1);
      while (y <= h_ - 2 && (k == n - 1 || sum < goal)) sum += weight_[y++];
      b.y1 = y;
      if (b.y0 >= b.y1) continue;
      if (b.y0 > 1) CopyRow(b.y0 - 1, b.below);
      if (b.y1 < h_ - 1) CopyRow(b.y1, b.above);
    }
    nextBand_.store(0, std::memory_order_relaxed);
  }

  // Row y as the coming pass begins: after the first pass, with its marks cleared.
  void CopyRow(int y, std::vector<std::uint8_t>& to) {
    to.resize(stride_);
    std::memcpy(to.data(), Row(y), static_cast<std::size_t>(w_));
    if (!firstPass_) thin::ClearMarks(to.data(), 0, w_ - 1, ground_);
  }

  // The previous pass's marks of row y become the background.
  void ClearRow(int y) {
    std::uint8_t* row = Row(y);
    for (const Span& s : prev_[y]) thin::ClearMarks(row, s.a, s.b, ground_);
  }

  // A band's rows: the previous pass's marks cleared, then each row visited in order. In the
  // first pass a row holding the mark value of its own ends the band's sweep before its visit.
  void Sweep(Band& b, Member& m) {
    b.marked = 0;
    b.ownMarkRow = 0;
    if (b.y0 >= b.y1) return;
    if (!firstPass_) ClearRow(b.y0);
    for (int y = b.y0; y < b.y1; ++y) {
      if (firstPass_ && HoldsMark(Row(y), w_)) {
        b.ownMarkRow = y;
        return;
      }
      // Row y + 1 is read from here on.
      if (!firstPass_ && y + 1 < b.y1) ClearRow(y + 1);
      std::vector<Span>& marks = cur_[y];
      marks.clear();
      const Rows r{y == b.y0 && y > 1 ? b.below.data() : Row(y - 1), Row(y),
                   y == b.y1 - 1 && y + 1 < h_ - 1 ? b.above.data() : Row(y + 1)};
      const auto record = [&marks](int first, int last) { AddSpan(marks, first, last); };
      if (firstPass_) {
        b.marked += sweep_.Visit(r, 1, w_ - 2, record);
        continue;
      }
      const Span* at[3] = {prev_[y - 1].data(), prev_[y].data(), prev_[y + 1].data()};
      const Span* const end[3] = {at[0] + prev_[y - 1].size(), at[1] + prev_[y].size(),
                                  at[2] + prev_[y + 1].size()};
      thin::MergeCandidates(at, end, w_, m.cand);
      for (const Span& s : m.cand) b.marked += sweep_.Visit(r, s.a, s.b, record);
    }
  }

  // On one thread, the others waiting: the bands' first rows set right, the pass counted, and the
  // next pass planned.
  void EndPass() {
    if (firstPass_ && std::any_of(bands_.begin(), bands_.end(),
                                  [](const Band& b) { return b.ownMarkRow != 0; })) {
      Undo();
      ownMarks_ = true;
      done_ = true;
      return;
    }
    long marked = 0;
    for (const Band& b : bands_) marked += b.marked;
    for (std::size_t k = 1; k < bands_.size(); ++k)
      if (bands_[k].y0 < bands_[k].y1 && bands_[k].y0 > 1) marked += Repair(bands_[k]);
    if (marked == 0) {
      done_ = true;  // a pass without a mark: none is left in the image
      return;
    }
    std::swap(prev_, cur_);
    firstPass_ = false;
    std::size_t total = 0;
    for (int y = 1; y <= h_ - 2; ++y) {
      weight_[y] = Width(prev_[y]);
      total += weight_[y];
    }
    if (total < kLeastSharedWork) {
      alone_ = true;
      return;
    }
    // A row's visit costs what its neighbours' changes give it to visit, and a little more.
    std::size_t below = 0;
    for (int y = 1; y <= h_ - 2; ++y) {
      const std::size_t here = weight_[y];
      weight_[y] = 4 + below + here + (y + 1 <= h_ - 2 ? weight_[y + 1] : 0);
      below = here;
    }
    Plan();
  }

  // The first pass's marks taken back (every row visited held no mark value of its own), so that
  // the whole-image run starts from the image as it was.
  void Undo() {
    for (const Band& b : bands_) {
      const int end = b.ownMarkRow != 0 ? b.ownMarkRow : b.y1;
      for (int y = b.y0; y < end; ++y) {
        std::uint8_t* row = Row(y);
        for (const Span& s : cur_[y])
          for (int x = s.a; x <= s.b; ++x) row[x] = row[x] == kMark ? line_ : row[x];
      }
    }
  }

  // The passes left, on this thread: one band of every row, which is the whole-image sweep.
  void RunAlone() {
    Band all;
    all.y0 = 1;
    all.y1 = h_ - 1;
    Member m;
    while (true) {
      Sweep(all, m);
      if (all.marked == 0) return;
      std::swap(prev_, cur_);
    }
  }

  // Band b's pixels decided again where the row below it, or an earlier pixel decided again,
  // changed their inputs; returns the marks gained less those lost.
  int Repair(const Band& b) {
    int gained = 0;
    dirty_.clear();
    for (const Span& s : cur_[b.y0 - 1]) detail::AddDirty(dirty_, s.a - 1, s.b + 1, w_);
    detail::RedecideDown(dirty_, next_, w_, b.y0, b.y1,
                         [&](int x, int y) { return Redecide(x, y, gained); });
    return gained;
  }

  // Pixel (x, y) decided as the sweep decides it, its earlier neighbours as they stand and its
  // later ones as they stood when the pass began (a mark there is a line pixel not yet visited).
  // True when its outcome changed.
  bool Redecide(int x, int y, int& gained) {
    std::uint8_t& v = Row(y)[x];
    if (v != line_ && v != kMark) return false;
    const std::uint8_t* dn = Row(y - 1);
    const std::uint8_t* row = Row(y);
    const std::uint8_t* up = Row(y + 1);
    const auto begun = [this](std::uint8_t u) { return u == kMark ? line_ : u; };
    const std::uint8_t n[8] = {begun(row[x + 1]), dn[x + 1],        dn[x],        dn[x - 1],
                               row[x - 1],        begun(up[x - 1]), begun(up[x]), begun(up[x + 1])};
    const bool mark = !sweep_.KeepsWith(n);
    if (mark == (v == kMark)) return false;
    v = mark ? kMark : line_;
    if (mark) {
      ++gained;
      InsertColumn(cur_[y], x);
    } else {
      --gained;  // the column stays in the row's list: visiting it again next pass is harmless
    }
    return true;
  }

  std::uint8_t* px_;
  int w_, h_;
  std::size_t stride_;
  std::uint8_t line_, ground_;
  thin::RowSweep sweep_;
  // Per row, the columns marked in the previous pass and in this one.
  std::vector<std::vector<Span>> prev_, cur_;
  std::vector<std::size_t> weight_;  // per row, what the coming pass's visit costs
  std::vector<Band> bands_;
  std::atomic<std::size_t> nextBand_{0};
  std::vector<Member> members_;                     // per thread
  std::vector<detail::DirtyColumns> dirty_, next_;  // the repair's, on the planning thread
  bool ownMarks_ = false;
  bool firstPass_ = true;
  bool done_ = false;
  bool alone_ = false;  // the passes left run on the planning thread
};

}  // namespace

bool ThinInBands(std::uint8_t* pixels, int width, int height, std::uint8_t line,
                 std::uint8_t ground, int threads) {
  // A background of the mark value would leave marks of earlier passes in the image.
  if (line == kMark || ground == kMark || line == ground) return false;
  if (width < 3 || height < 3) return true;
  return BandThinner(pixels, width, height, line, ground).Run(std::max(threads, 1));
}

}  // namespace fenrik
