#include "registration/find_holes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>

#include "common/texts.h"
#include "imaging/dib.h"

namespace fenrik {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A sheet turned further than this is not a sheet lying on the glass: no fit is taken beyond it.
constexpr double kMaxAngle = 5 * kPi / 180;
// How far the sheet may lie from where its edge should be, beyond the holes' own distance.
constexpr double kBandSlackMm = 15;
// Punches wear and paper swells: sizes this far off still count (10 % in size, with room for the
// scan's own blur).
constexpr double kAreaLow = 0.7, kAreaHigh = 1.4;
constexpr double kSpreadLow = 0.8, kSpreadHigh = 1.25;
constexpr double kSlotAxisTolerance = 12 * kPi / 180;
// A hole is symmetric about its centre: a blob with more of itself unmatched by its mirror image
// has dirt or a tear on it, which would pull its centre off.
constexpr double kMaxAsymmetry = 0.04;
// Spacing between holes may differ this much from the layout's (paper shrinks, scans stretch).
constexpr double kSpacingShare = 0.015, kSpacingPixels = 3;

struct Vec {
  double x, y;
};

// The layout's direction along an edge, before any turn.
Vec AlongEdge(SheetEdge e) {
  return (e == SheetEdge::kLeft || e == SheetEdge::kRight) ? Vec{0, 1} : Vec{1, 0};
}

// The turn as seen on screen (y down): anticlockwise positive.
Vec Turn(Vec v, double c, double s) { return {v.x * c + v.y * s, -v.x * s + v.y * c}; }

// Luminance of an 8- or 24-bit sheet, rows as seen on screen.
class Luma {
 public:
  explicit Luma(const std::uint8_t* sheet)
      : sheet_(sheet),
        w_(DibWidth(sheet)),
        h_(std::abs(DibHeight(sheet))),
        depth_(DibDepth(sheet)),
        topDown_(DibHeight(sheet) < 0),
        stride_(DibStride(w_, depth_)) {
    if (depth_ == 8) {
      const RgbQuad* table = DibColorTable(sheet);
      const std::size_t n = DibColorCount(sheet);
      for (std::size_t i = 0; i < 256; ++i)
        table_[i] = i < n ? Of(table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed) : 0;
    }
  }
  int width() const { return w_; }
  int height() const { return h_; }
  // One screen row [x0, x1) into out.
  void Row(int y, int x0, int x1, std::uint8_t* out) const {
    const std::uint8_t* row =
        DibPixels(sheet_) + static_cast<std::size_t>(topDown_ ? y : h_ - 1 - y) * stride_;
    if (depth_ == 8) {
      for (int x = x0; x < x1; ++x) *out++ = table_[row[x]];
    } else {
      Row24(row + 3 * static_cast<std::ptrdiff_t>(x0), x1 - x0, out);
    }
  }
  // Every step-th pixel of one screen row from x0 on, n of them, into out.
  void Sampled(int y, int x0, int step, int n, std::uint8_t* out) const {
    const std::uint8_t* row =
        DibPixels(sheet_) + static_cast<std::size_t>(topDown_ ? y : h_ - 1 - y) * stride_;
    if (depth_ == 8) {
      for (int i = 0, x = x0; i < n; ++i, x += step) *out++ = table_[row[x]];
    } else if (step == 1) {
      Row24(row + 3 * static_cast<std::ptrdiff_t>(x0), n, out);
    } else {
      for (int i = 0, x = x0; i < n; ++i, x += step)
        *out++ = Of(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
  }

 private:
  // Integer only, so the vectorised loop gives the same bytes.
  __attribute__((optimize("tree-vectorize"))) static void Row24(const std::uint8_t* p, int n,
                                                                std::uint8_t* out) {
    for (int i = 0; i < n; ++i)
      out[i] = static_cast<std::uint8_t>(
          (77 * p[3 * i + 2] + 150 * p[3 * i + 1] + 29 * p[3 * i] + 128) >> 8);
  }
  static std::uint8_t Of(int b, int g, int r) {
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
  }
  const std::uint8_t* sheet_;
  int w_, h_, depth_;
  bool topDown_;
  std::size_t stride_;
  std::array<std::uint8_t, 256> table_{};
};

// The strip along one edge that is searched, in sheet pixels.
struct Band {
  int x0, y0, x1, y1;
  int w() const { return x1 - x0; }
  int h() const { return y1 - y0; }
};

Band BandOf(SheetEdge e, int w, int h, int depth) {
  switch (e) {
    case SheetEdge::kTop:
      return {0, 0, w, std::min(h, depth)};
    case SheetEdge::kBottom:
      return {0, std::max(0, h - depth), w, h};
    case SheetEdge::kLeft:
      return {0, 0, std::min(w, depth), h};
    default:
      return {std::max(0, w - depth), 0, w, h};
  }
}

// Nominal shape measures of a hole in pixels: area and the spreads (standard deviations) along
// and across the edge.
struct Nominal {
  double area, spreadAlong, spreadAcross;
};

Nominal NominalOf(const HoleGeometry& h, double ppm) {
  // Numerically: the rounded slot's second moments have no short closed form worth the risk.
  constexpr int kSteps = 80;  // spreads to well under 1 %
  const double su = h.length / kSteps, sv = h.width / kSteps;
  double n = 0, uu = 0, vv = 0;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const double u = -h.length / 2 + (i + 0.5) * su, v = -h.width / 2 + (j + 0.5) * sv;
      if (!InsideHole(h, u, v)) continue;
      n += 1;
      uu += u * u;
      vv += v * v;
    }
  return {HoleArea(h) * ppm * ppm, std::sqrt(uu / n) * ppm, std::sqrt(vv / n) * ppm};
}

struct Blob {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  int bx0 = std::numeric_limits<int>::max(), by0 = std::numeric_limits<int>::max();
  int bx1 = -1, by1 = -1;
  bool edge = false;  // touches the band's border
  std::vector<int> runs;
};

struct Candidate {
  Vec centre;              // sheet pixels
  std::vector<bool> fits;  // per layout hole
};

// Paper's level: the band's most common luminance.
int PaperLevel(const std::vector<std::uint8_t>& lum, std::size_t step) {
  // Four counts a level, taken in turn: paper is mostly one level, and one count would make each
  // increment wait for the one before.
  std::array<std::array<std::size_t, 256>, 4> part{};
  std::size_t i = 0;
  for (; i + 3 * step < lum.size(); i += 4 * step) {
    ++part[0][lum[i]];
    ++part[1][lum[i + step]];
    ++part[2][lum[i + 2 * step]];
    ++part[3][lum[i + 3 * step]];
  }
  for (; i < lum.size(); i += step) ++part[0][lum[i]];
  std::array<std::size_t, 256> hist{};
  for (int v = 0; v < 256; ++v) hist[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  std::size_t best = 0;
  int level = 255;
  for (int v = 2; v < 254; ++v) {
    const std::size_t s = hist[v - 2] + hist[v - 1] + hist[v] + hist[v + 1] + hist[v + 2];
    if (s > best) best = s, level = v;
  }
  return level;
}

int Find(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// A row's stretch of pixels that pass the threshold: [xs, xe) on band row y.
struct Run {
  int y, xs, xe;
};

// Connected blobs (8 neighbours) of the band's pixels that pass the threshold, found run by run:
// paper costs one comparison a pixel.
std::vector<Blob> Blobs(const std::vector<std::uint8_t>& lum, const Band& b, bool dark, int level,
                        std::vector<Run>& runs) {
  const int w = b.w(), h = b.h();
  runs.clear();
  std::vector<int> parent;
  std::size_t prevBegin = 0, prevEnd = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = lum.data() + static_cast<std::size_t>(y) * w;
    const std::size_t begin = runs.size();
    for (int x = 0; x < w;) {
      while (x < w && (dark ? row[x] >= level : row[x] <= level)) ++x;
      if (x == w) break;
      const int xs = x;
      while (x < w && (dark ? row[x] < level : row[x] > level)) ++x;
      runs.push_back({y, xs, x});
      parent.push_back(static_cast<int>(parent.size()));
    }
    // Join with the runs of the row above that touch it, corners included.
    std::size_t p = prevBegin;
    for (std::size_t r = begin; r < runs.size(); ++r) {
      while (p < prevEnd && runs[p].xe < runs[r].xs) ++p;
      for (std::size_t q = p; q < prevEnd && runs[q].xs <= runs[r].xe; ++q) {
        const int ra = Find(parent, static_cast<int>(q)), rb = Find(parent, static_cast<int>(r));
        if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
      }
    }
    prevBegin = begin;
    prevEnd = runs.size();
  }
  std::vector<int> id(parent.size(), -1);
  std::vector<Blob> blobs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const int root = Find(parent, static_cast<int>(r));
    if (id[root] < 0) {
      id[root] = static_cast<int>(blobs.size());
      blobs.emplace_back();
    }
    Blob& bl = blobs[id[root]];
    const Run& run = runs[r];
    const double n = run.xe - run.xs, y = run.y;
    const double s1 = (double(run.xs) + run.xe - 1) * n / 2;  // the sum of x over the run
    const double lo = run.xs - 1, hi = run.xe - 1;
    const double s2 = (hi * (hi + 1) * (2 * hi + 1) - lo * (lo + 1) * (2 * lo + 1)) / 6;  // of x²
    bl.n += n;
    bl.sx += s1;
    bl.sy += y * n;
    bl.sxx += s2;
    bl.syy += y * y * n;
    bl.sxy += y * s1;
    bl.bx0 = std::min(bl.bx0, run.xs);
    bl.bx1 = std::max(bl.bx1, run.xe - 1);
    bl.by0 = std::min(bl.by0, run.y);
    bl.by1 = std::max(bl.by1, run.y);
    if (run.xs == 0 || run.xe == w || run.y == 0 || run.y == h - 1) bl.edge = true;
    bl.runs.push_back(static_cast<int>(r));
  }
  return blobs;
}

// The blob's pixels in a box around it grown by `grow`: 1 where the blob is.
struct BlobMask {
  int x0, y0, w, h;
  std::vector<std::uint8_t> in;
  bool At(int x, int y) const {
    x -= x0, y -= y0;
    return x >= 0 && y >= 0 && x < w && y < h && in[static_cast<std::size_t>(y) * w + x];
  }
};

BlobMask MaskOf(const Blob& bl, const std::vector<Run>& runs, const Band& b, int grow) {
  BlobMask m;
  m.x0 = std::max(0, bl.bx0 - grow);
  m.y0 = std::max(0, bl.by0 - grow);
  m.w = std::min(b.w() - 1, bl.bx1 + grow) - m.x0 + 1;
  m.h = std::min(b.h() - 1, bl.by1 + grow) - m.y0 + 1;
  m.in.assign(static_cast<std::size_t>(m.w) * m.h, 0);
  for (int r : bl.runs) {
    const Run& run = runs[r];
    std::memset(m.in.data() + static_cast<std::size_t>(run.y - m.y0) * m.w + (run.xs - m.x0), 1,
                run.xe - run.xs);
  }
  return m;
}

// The value of rank size / 2, counted: the values are bytes.
double Median(const std::vector<std::uint8_t>& v) {
  if (v.empty()) return -1;
  std::array<std::size_t, 256> count{};
  for (const std::uint8_t x : v) ++count[x];
  std::size_t below = 0;
  int level = 0;
  while (below + count[level] <= v.size() / 2) below += count[level++];
  return level;
}

// The blob's centre weighted by how far each pixel near it has gone from the paper towards the
// hole's own level: a pixel half covered by the hole counts half, so the edge's sub-pixel
// position enters the centre.
Vec WeightedCentre(const std::vector<std::uint8_t>& lum, const Band& b, const BlobMask& m,
                   bool dark, int level, int paper) {
  constexpr int kNear = 2;
  const int w = b.w();
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
  // Near: within kNear pixels of the blob (rows, then columns: a square neighbourhood).
  std::vector<std::uint8_t> rowNear(m.in.size(), 0), near(m.in.size(), 0);
  for (int y = 0; y < m.h; ++y) {
    const std::uint8_t* in = m.in.data() + static_cast<std::size_t>(y) * m.w;
    std::uint8_t* out = rowNear.data() + static_cast<std::size_t>(y) * m.w;
    for (int x = 0; x < m.w; ++x) {
      const int a = std::max(0, x - kNear), b = std::min(m.w - 1, x + kNear);
      std::uint8_t any = 0;
      for (int k = a; k <= b; ++k) any |= in[k];
      out[x] = any;
    }
  }
  for (int y = 0; y < m.h; ++y) {
    const int a = std::max(0, y - kNear), b = std::min(m.h - 1, y + kNear);
    std::uint8_t* out = near.data() + static_cast<std::size_t>(y) * m.w;
    for (int k = a; k <= b; ++k) {
      const std::uint8_t* in = rowNear.data() + static_cast<std::size_t>(k) * m.w;
      for (int x = 0; x < m.w; ++x) out[x] |= in[x];
    }
  }
  // In the blob, and so are its four neighbours.
  auto core4 = [&](int x, int y) {
    const std::uint8_t* p = m.in.data() + static_cast<std::size_t>(y) * m.w + x;
    return p[0] && x > 0 && p[-1] && x + 1 < m.w && p[1] && y > 0 && p[-m.w] && y + 1 < m.h &&
           p[m.w];
  };
  std::vector<std::uint8_t> around, core;
  for (int y = m.y0; y < m.y0 + m.h; ++y)
    for (int x = m.x0; x < m.x0 + m.w; ++x) {
      const std::uint8_t v = lum[at(x, y)];
      if (!near[static_cast<std::size_t>(y - m.y0) * m.w + (x - m.x0)]) {
        if (dark ? v >= level : v <= level) around.push_back(v);  // paper, not another blob
      } else if (core4(x - m.x0, y - m.y0)) {
        core.push_back(v);
      }
    }
  const double localPaper = around.size() > 16 ? Median(around) : paper;
  double hole = Median(core);
  if (hole < 0) hole = dark ? 0 : 255;
  const double span = dark ? localPaper - hole : hole - localPaper;
  double sw = 0, sx = 0, sy = 0;
  for (int y = m.y0; y < m.y0 + m.h; ++y)
    for (int x = m.x0; x < m.x0 + m.w; ++x) {
      if (!near[static_cast<std::size_t>(y - m.y0) * m.w + (x - m.x0)]) continue;
      const double v = lum[at(x, y)];
      const double t = span > 0 ? (dark ? localPaper - v : v - localPaper) / span : 1;
      const double wgt = std::clamp(t, 0.0, 1.0);
      sw += wgt;
      sx += wgt * (x + 0.5);
      sy += wgt * (y + 0.5);
    }
  return {b.x0 + sx / sw, b.y0 + sy / sw};
}

// The share of the blob's pixels whose mirror image through its centre is not the blob's.
double Asymmetry(const BlobMask& m, const Blob& bl) {
  const double cx = bl.sx / bl.n, cy = bl.sy / bl.n;
  double unmatched = 0;
  for (int y = bl.by0; y <= bl.by1; ++y)
    for (int x = bl.bx0; x <= bl.bx1; ++x) {
      if (!m.At(x, y)) continue;
      const int mx = static_cast<int>(std::lround(2 * cx - x));
      const int my = static_cast<int>(std::lround(2 * cy - y));
      if (!m.At(mx, my)) unmatched += 1;
    }
  return unmatched / bl.n;
}

// Whether a blob's size and shape are those of the hole, within the wear allowed.
bool Fits(const Blob& bl, const Nominal& nom, const HoleGeometry& h, Vec edgeDir) {
  if (bl.n < kAreaLow * nom.area || bl.n > kAreaHigh * nom.area) return false;
  const double mx = bl.sx / bl.n, my = bl.sy / bl.n;
  // A pixel's own extent adds 1/12 to each variance.
  const double cxx = bl.sxx / bl.n - mx * mx + 1.0 / 12, cyy = bl.syy / bl.n - my * my + 1.0 / 12;
  const double cxy = bl.sxy / bl.n - mx * my;
  const double mean = (cxx + cyy) / 2;
  const double diff = std::sqrt((cxx - cyy) * (cxx - cyy) / 4 + cxy * cxy);
  const double major = std::sqrt(mean + diff), minor = std::sqrt(std::max(0.0, mean - diff));
  const double wantMajor = std::max(nom.spreadAlong, nom.spreadAcross);
  const double wantMinor = std::min(nom.spreadAlong, nom.spreadAcross);
  if (major < kSpreadLow * wantMajor || major > kSpreadHigh * wantMajor) return false;
  if (minor < kSpreadLow * wantMinor || minor > kSpreadHigh * wantMinor) return false;
  if (h.length > 1.3 * h.width) {
    // A slot lies along the edge.
    const double axis = 0.5 * std::atan2(2 * cxy, cxx - cyy);
    double d = std::abs(axis - std::atan2(edgeDir.y, edgeDir.x));
    d = std::fmod(d, kPi);
    if (std::min(d, kPi - d) > kSlotAxisTolerance) return false;
  }
  return true;
}

struct Fit {
  HolePlacement placement;
  double rms = 0, max = 0;
};

// The least-squares rigid fit (turn and shift, no scale) of the layout's points to the centres.
Fit RigidFit(const HoleLayout& layout, const std::vector<int>& holes,
             const std::vector<Vec>& centres, SheetEdge edge, double ppm) {
  const Vec dir = AlongEdge(edge);
  const std::size_t n = holes.size();
  Vec sm{0, 0}, qm{0, 0};
  std::vector<Vec> src(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double o = layout.holes[holes[i]].offset * ppm;
    src[i] = {dir.x * o, dir.y * o};
    sm.x += src[i].x / n, sm.y += src[i].y / n;
    qm.x += centres[i].x / n, qm.y += centres[i].y / n;
  }
  double dot = 0, cross = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec s{src[i].x - sm.x, src[i].y - sm.y}, q{centres[i].x - qm.x, centres[i].y - qm.y};
    dot += q.x * s.x + q.y * s.y;
    cross += q.x * s.y - q.y * s.x;
  }
  Fit f;
  f.placement.angle = std::atan2(cross, dot);
  f.placement.pixelsPerMm = ppm;
  f.placement.edge = edge;
  const double c = std::cos(f.placement.angle), s = std::sin(f.placement.angle);
  const Vec t = Turn(sm, c, s);
  f.placement.reference = {qm.x - t.x, qm.y - t.y};
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec p = Turn(src[i], c, s);
    const double e = std::hypot(f.placement.reference.x + p.x - centres[i].x,
                                f.placement.reference.y + p.y - centres[i].y);
    sum += e * e;
    f.max = std::max(f.max, e);
  }
  f.rms = std::sqrt(sum / n);
  return f;
}

// The layout searched along one edge.
HoleSearch SearchEdge(const Luma& luma, const HoleLayout& layout, SheetEdge edge, double ppm) {
  HoleSearch out;
  out.placement.edge = edge;
  out.placement.pixelsPerMm = ppm;
  double across = 0;
  for (const HoleGeometry& h : layout.holes) across = std::max(across, h.width);
  const int depth =
      static_cast<int>(std::ceil((layout.edgeDistance + across / 2 + kBandSlackMm) * ppm));
  const Band band = BandOf(edge, luma.width(), luma.height(), depth);
  // The band is first looked at in every step-th pixel each way, the smallest hole still some ten
  // samples across; only around what could be a hole is it read in full, and the centres are
  // taken there.
  double narrowest = std::numeric_limits<double>::max();
  for (const HoleGeometry& h : layout.holes) narrowest = std::min(narrowest, h.width);
  const int step = std::clamp(static_cast<int>(narrowest * ppm / 10), 1, 8);
  const Band coarse{0, 0, (band.w() + step - 1) / step, (band.h() + step - 1) / step};
  std::vector<std::uint8_t> sampled(static_cast<std::size_t>(coarse.w()) * coarse.h());
  for (int y = 0; y < coarse.h(); ++y)
    luma.Sampled(band.y0 + y * step, band.x0, step, coarse.w(),
                 sampled.data() + static_cast<std::size_t>(y) * coarse.w());
  const int paper = PaperLevel(sampled, 1);

  std::vector<Nominal> nominal;
  double minArea = std::numeric_limits<double>::max(), maxArea = 0;
  for (const HoleGeometry& h : layout.holes) {
    nominal.push_back(NominalOf(h, ppm));
    minArea = std::min(minArea, nominal.back().area);
    maxArea = std::max(maxArea, nominal.back().area);
  }
  const Vec dir = AlongEdge(edge);
  const std::size_t m = layout.holes.size();

  // Dark holes first (a dark strip or the peg bar behind them), then light ones (a white lid over
  // a dark ground); the first that gives the whole layout is taken.
  std::size_t bestMatched = 0;
  std::vector<int> bestMissing;
  for (const bool dark : {true, false}) {
    int level;
    if (dark) {
      level = paper / 2;
    } else {
      if (255 - paper < 12) continue;  // no room above the paper for a lighter hole
      level = paper + (255 - paper) / 2;
    }
    std::vector<Run> runs;
    const std::vector<Blob> rough = Blobs(sampled, coarse, dark, level, runs);
    std::vector<Candidate> cands;
    std::vector<std::array<int, 4>> taken;  // boxes of the blobs already looked at, band pixels
    std::vector<std::uint8_t> lum;
    std::vector<Run> fineRuns;
    const double area = static_cast<double>(step) * step;
    for (std::size_t r = 0; r < rough.size() && cands.size() <= 64; ++r) {
      const Blob& rb = rough[r];
      if (rb.n * area < 0.5 * kAreaLow * minArea || rb.n * area > 2 * kAreaHigh * maxArea) continue;
      // The blob read in full, with room around it for its neighbourhood and the samples' gaps.
      const int grow = 2 * step + 8;
      Band win{std::max(0, rb.bx0 * step - grow), std::max(0, rb.by0 * step - grow),
               std::min(band.w(), (rb.bx1 + 1) * step + grow),
               std::min(band.h(), (rb.by1 + 1) * step + grow)};
      lum.resize(static_cast<std::size_t>(win.w()) * win.h());
      for (int y = win.y0; y < win.y1; ++y)
        luma.Row(band.y0 + y, band.x0 + win.x0, band.x0 + win.x1,
                 lum.data() + static_cast<std::size_t>(y - win.y0) * win.w());
      const Band local{0, 0, win.w(), win.h()};
      const std::vector<Blob> blobs = Blobs(lum, local, dark, level, fineRuns);
      for (const Blob& bl : blobs) {
        if (bl.edge || bl.n < kAreaLow * minArea || bl.n > kAreaHigh * maxArea) continue;
        const std::array<int, 4> box{win.x0 + bl.bx0, win.y0 + bl.by0, win.x0 + bl.bx1,
                                     win.y0 + bl.by1};
        if (std::find(taken.begin(), taken.end(), box) != taken.end()) continue;
        taken.push_back(box);
        Candidate c;
        c.fits.resize(m);
        bool any = false;
        for (std::size_t k = 0; k < m; ++k)
          any |= (c.fits[k] = Fits(bl, nominal[k], layout.holes[k], dir));
        if (!any) continue;
        const BlobMask mask = MaskOf(bl, fineRuns, local, 5);
        if (Asymmetry(mask, bl) > kMaxAsymmetry) continue;
        // Centres in band pixels: the window's own offset put back.
        const Band at{band.x0 + win.x0, band.y0 + win.y0, band.x0 + win.x1, band.y0 + win.y1};
        c.centre = WeightedCentre(lum, at, mask, dark, level, paper);
        cands.push_back(std::move(c));
        if (cands.size() > 64) break;  // a sheet this busy near its edge has no clean holes
      }
    }

    // Every pair of holes anchors a placement; the other holes are looked for where it puts them.
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = i + 1; j < m; ++j) {
        const double want = (layout.holes[j].offset - layout.holes[i].offset) * ppm;
        for (std::size_t a = 0; a < cands.size(); ++a) {
          if (!cands[a].fits[i]) continue;
          for (std::size_t b = 0; b < cands.size(); ++b) {
            if (b == a || !cands[b].fits[j]) continue;
            const Vec d{cands[b].centre.x - cands[a].centre.x,
                        cands[b].centre.y - cands[a].centre.y};
            const double dist = std::hypot(d.x, d.y);
            if (std::abs(dist - want) > kSpacingShare * want + kSpacingPixels) continue;
            // The anchor's turn from the edge's direction.
            const double angle =
                std::atan2(-(d.y * dir.x - d.x * dir.y), d.x * dir.x + d.y * dir.y);
            if (std::abs(angle) > kMaxAngle) continue;
            const double c = std::cos(angle), s = std::sin(angle);
            std::vector<int> holes;
            std::vector<Vec> centres;
            std::vector<int> missing;
            std::vector<bool> used(cands.size(), false);
            for (std::size_t k = 0; k < m; ++k) {
              const double o = (layout.holes[k].offset - layout.holes[i].offset) * ppm;
              const Vec t = Turn({dir.x * o, dir.y * o}, c, s);
              const Vec p{cands[a].centre.x + t.x, cands[a].centre.y + t.y};
              const double tol = std::max(
                  kSpacingPixels, 0.3 * layout.holes[k].width * ppm + kSpacingShare * std::abs(o));
              int pick = -1;
              double best = tol;
              for (std::size_t q = 0; q < cands.size(); ++q) {
                if (used[q] || !cands[q].fits[k]) continue;
                const double e = std::hypot(cands[q].centre.x - p.x, cands[q].centre.y - p.y);
                if (e <= best) best = e, pick = static_cast<int>(q);
              }
              if (pick < 0) {
                missing.push_back(static_cast<int>(k));
                continue;
              }
              used[pick] = true;
              holes.push_back(static_cast<int>(k));
              centres.push_back(cands[pick].centre);
            }
            if (holes.size() < m) {
              if (holes.size() > bestMatched) bestMatched = holes.size(), bestMissing = missing;
              continue;
            }
            const Fit f = RigidFit(layout, holes, centres, edge, ppm);
            if (std::abs(f.placement.angle) > kMaxAngle) continue;
            if (!out.found || f.rms < out.rmsError) {
              out.found = true;
              out.placement = f.placement;
              out.rmsError = f.rms;
              out.maxError = f.max;
              out.holes.clear();
              for (std::size_t k = 0; k < m; ++k)
                out.holes.push_back({{centres[k].x, centres[k].y}, holes[k]});
            }
          }
        }
      }
    if (out.found) return out;
  }
  if (bestMatched >= 2) {
    std::string names;
    for (int k : bestMissing) names += (names.empty() ? "" : ", ") + DescribeHole(layout.holes[k]);
    out.reason = SystemText(
        TextId::kHolesPartlyFound,
        {std::to_string(bestMatched), std::to_string(m), layout.name, EdgeWords(edge), names});
  } else {
    out.reason = SystemText(TextId::kNoHolesNear, {layout.name, EdgeWords(edge)});
  }
  return out;
}

}  // namespace

const char* SheetEdgeName(SheetEdge e) {
  switch (e) {
    case SheetEdge::kTop:
      return "top";
    case SheetEdge::kBottom:
      return "bottom";
    case SheetEdge::kLeft:
      return "left";
    case SheetEdge::kRight:
      return "right";
    default:
      return "find";
  }
}

std::string_view EdgeWords(SheetEdge e) {
  switch (e) {
    case SheetEdge::kBottom:
      return SystemText(TextId::kBottomEdge);
    case SheetEdge::kLeft:
      return SystemText(TextId::kLeftEdge);
    case SheetEdge::kRight:
      return SystemText(TextId::kRightEdge);
    default:
      return SystemText(TextId::kTopEdge);
  }
}

bool ParseSheetEdge(std::string_view text, SheetEdge& edge) {
  for (SheetEdge e : {SheetEdge::kTop, SheetEdge::kBottom, SheetEdge::kLeft, SheetEdge::kRight,
                      SheetEdge::kFind}) {
    if (text == SheetEdgeName(e)) {
      edge = e;
      return true;
    }
  }
  return false;
}

SheetPoint HoleCentre(const HolePlacement& p, double offset) {
  const Vec dir = AlongEdge(p.edge);
  const double o = offset * p.pixelsPerMm;
  const Vec t = Turn({dir.x * o, dir.y * o}, std::cos(p.angle), std::sin(p.angle));
  return {p.reference.x + t.x, p.reference.y + t.y};
}

HoleSearch FindHoles(const std::uint8_t* sheet, const HoleLayout& layout, SheetEdge edge,
                     double ppm) {
  HoleSearch none;
  const int depth = DibDepth(sheet);
  if (depth != 8 && depth != 24) {
    none.reason = SystemText(TextId::kHolesDepthNotSearched, {std::to_string(depth)});
    return none;
  }
  if (layout.holes.size() < 2 || !(ppm > 0)) {
    none.reason = SystemText(TextId::kLayoutOrResolution);
    return none;
  }
  const Luma luma(sheet);
  if (edge != SheetEdge::kFind) return SearchEdge(luma, layout, edge, ppm);
  // Of the edges the layout is found at, the one whose holes lie nearest the layout's own
  // distance from it (on a short sheet one line of holes can be in reach of both edges).
  auto offNominal = [&](const HoleSearch& s) {
    const SheetPoint r = s.placement.reference;
    const double d = s.placement.edge == SheetEdge::kTop      ? r.y
                     : s.placement.edge == SheetEdge::kBottom ? luma.height() - r.y
                     : s.placement.edge == SheetEdge::kLeft   ? r.x
                                                              : luma.width() - r.x;
    return std::abs(d - layout.edgeDistance * ppm);
  };
  HoleSearch best;
  for (SheetEdge e : {SheetEdge::kTop, SheetEdge::kBottom, SheetEdge::kLeft, SheetEdge::kRight}) {
    HoleSearch s = SearchEdge(luma, layout, e, ppm);
    if (s.found && (!best.found || offNominal(s) < offNominal(best))) best = std::move(s);
  }
  if (!best.found) best.reason = SystemText(TextId::kNoHolesAtAnyEdge, {layout.name});
  return best;
}

}  // namespace fenrik
