#include "tools/sheet_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fenrik {
namespace {

// splitmix64: small, fast and the same everywhere (the standard distributions are not).
struct Rng {
  std::uint64_t s;
  std::uint64_t Next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  int Int(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<unsigned>(hi - lo + 1));
  }
};

std::uint64_t Hash(std::uint64_t a, std::uint64_t b) {
  Rng r{a * 0xD1B54A32D192ED03ull ^ b};
  return r.Next();
}

struct Bgr {
  double b, g, r;
};

constexpr Bgr kPaper{226, 236, 243};
constexpr Bgr kGraphite{58, 60, 66};
constexpr Bgr kRedPencil{64, 58, 214};
constexpr Bgr kSolid{34, 34, 38};

// The 24-bit canvas the strokes are drawn on; 8-bit sheets are quantised from it.
struct Canvas {
  int w, h;
  std::size_t stride;
  std::uint8_t* px;

  std::uint8_t* At(int x, int y) const { return px + static_cast<std::size_t>(y) * stride + 3 * x; }

  // Pencil is laid over the paper: each channel keeps the darker of paper and ink.
  void Lay(int x, int y, Bgr ink, double alpha) {
    std::uint8_t* p = At(x, y);
    const double c[3] = {ink.b, ink.g, ink.r};
    for (int k = 0; k < 3; ++k) {
      const double v = p[k] + (c[k] - p[k]) * alpha;
      if (v < p[k]) p[k] = static_cast<std::uint8_t>(std::max(0.0, v));
    }
  }

  // A soft-edged round stamp of the pencil tip.
  void Stamp(double cx, double cy, double radius, Bgr ink, double alpha) {
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius - 1)));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(cx + radius + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius - 1)));
    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + radius + 1)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double dx = x - cx, dy = y - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
        if (cover > 0) Lay(x, y, ink, alpha * cover);
      }
  }
};

void PaintPaper(const Canvas& c, std::uint64_t seed) {
  // Grain: a coarse random grid, smoothly interpolated, plus a little per-pixel noise.
  constexpr int kCell = 12;
  const int gw = c.w / kCell + 2, gh = c.h / kCell + 2;
  std::vector<float> grid(static_cast<std::size_t>(gw) * gh);
  Rng r{seed ^ 0x5A5A};
  for (float& v : grid) v = static_cast<float>(r.Range(-7, 3));
  for (int y = 0; y < c.h; ++y) {
    const int gy = y / kCell;
    const float fy = static_cast<float>(y % kCell) / kCell;
    const float* g0 = grid.data() + static_cast<std::size_t>(gy) * gw;
    const float* g1 = g0 + gw;
    Rng noise{Hash(seed, static_cast<std::uint64_t>(y))};
    std::uint8_t* p = c.At(0, y);
    for (int x = 0; x < c.w; ++x) {
      const int gx = x / kCell;
      const float fx = static_cast<float>(x % kCell) / kCell;
      const float top = g0[gx] + (g0[gx + 1] - g0[gx]) * fx;
      const float bottom = g1[gx] + (g1[gx + 1] - g1[gx]) * fx;
      const std::uint64_t n = noise.Next();
      const float fine = static_cast<float>(static_cast<int>(n & 7) - 3);
      const float shade = top + (bottom - top) * fy + fine;
      p[3 * x] = static_cast<std::uint8_t>(kPaper.b + shade + static_cast<int>((n >> 8) & 1));
      p[3 * x + 1] = static_cast<std::uint8_t>(kPaper.g + shade);
      p[3 * x + 2] = static_cast<std::uint8_t>(kPaper.r + shade + static_cast<int>((n >> 9) & 1));
    }
  }
}

struct Point {
  double x, y;
};

Point Bezier(const Point (&p)[4], double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
          a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// One pencil stroke along a cubic curve, its pressure swelling and fading along the way.
void Stroke(Canvas& c, Rng& r, const Point (&p)[4], double width, Bgr ink) {
  const double length = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y) +
                        std::hypot(p[2].x - p[1].x, p[2].y - p[1].y) +
                        std::hypot(p[3].x - p[2].x, p[3].y - p[2].y);
  const double radius = width / 2;
  const double step = std::max(0.5, radius / 2) / std::max(1.0, length);
  const double base = r.Range(0.55, 1.0), swing = r.Range(0.05, 0.35);
  const double waves = r.Range(0.5, 4), phase = r.Range(0, 6.3);
  for (double t = 0; t <= 1; t += step) {
    const Point q = Bezier(p, t);
    // Lighter at the ends, where the pencil lands and lifts.
    const double ends = std::min(1.0, std::min(t, 1 - t) * 12 + 0.35);
    const double pressure =
        std::clamp(base + swing * std::sin(waves * 6.2832 * t + phase), 0.2, 1.0);
    c.Stamp(q.x, q.y, std::max(0.5, radius * (0.75 + 0.25 * pressure)), ink, pressure * ends);
  }
}

void RandomCurve(Rng& r, const Canvas& c, Point (&p)[4], double minLen, double maxLen) {
  p[0] = {r.Range(0, c.w), r.Range(0, c.h)};
  const double len = r.Range(minLen, maxLen), angle = r.Range(0, 6.2832);
  p[3] = {p[0].x + len * std::cos(angle), p[0].y + len * std::sin(angle)};
  for (int k = 1; k <= 2; ++k) {
    const double t = k / 3.0;
    p[k] = {p[0].x + (p[3].x - p[0].x) * t + r.Range(-0.3, 0.3) * len,
            p[0].y + (p[3].y - p[0].y) * t + r.Range(-0.3, 0.3) * len};
  }
}

void DrawSheet(Canvas& c, std::uint64_t seed) {
  Rng r{seed * 0x2545F4914F6CDD1Dull + 17};
  const double area = static_cast<double>(c.w) * c.h;
  const double scale = std::sqrt(area / (2480.0 * 3508.0));
  const double span = std::max(8.0, 900 * scale);
  // Strokes grow with the sheet's side, their number with the area over the side: the share of
  // paper under pencil is the same at every size.
  const int graphite = std::max(2, static_cast<int>(area / (30000 * std::max(scale, 0.05))));
  const int red = std::max(2, graphite / 3);
  const int dust = std::max(1, static_cast<int>(area / 20000));
  const int solids = 2 + static_cast<int>(r.Next() % 3);

  std::vector<Point> midpoints;
  for (int i = 0; i < graphite; ++i) {
    Point p[4];
    RandomCurve(r, c, p, span * 0.05, span);
    Stroke(c, r, p, r.Int(1, 8), kGraphite);
    midpoints.push_back(Bezier(p, 0.5));
  }
  // Red pencil drawn after the graphite: where the two cross, the darker graphite wins. Every
  // other red stroke is laid through the middle of a graphite one, so that crossings are sure.
  for (int i = 0; i < red; ++i) {
    Point p[4];
    RandomCurve(r, c, p, span * 0.1, span);
    if (i % 2 == 0) {
      const Point m = midpoints[r.Next() % midpoints.size()], q = Bezier(p, 0.5);
      for (Point& k : p) k = {k.x + m.x - q.x, k.y + m.y - q.y};
    }
    Stroke(c, r, p, r.Int(1, 8), kRedPencil);
  }
  for (int i = 0; i < dust; ++i) {
    const Bgr speck = r.Unit() < 0.2 ? kRedPencil : kGraphite;
    c.Stamp(r.Range(0, c.w), r.Range(0, c.h), r.Range(0.3, 1.6), speck, r.Range(0.4, 1.0));
  }
  for (int i = 0; i < solids; ++i) {
    const double cx = r.Range(0, c.w), cy = r.Range(0, c.h);
    const double rx = r.Range(6, 28) * std::max(0.5, scale),
                 ry = r.Range(6, 28) * std::max(0.5, scale);
    const int x0 = std::max(0, static_cast<int>(cx - rx)),
              x1 = std::min(c.w - 1, static_cast<int>(cx + rx));
    const int y0 = std::max(0, static_cast<int>(cy - ry)),
              y1 = std::min(c.h - 1, static_cast<int>(cy + ry));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy <= 1) c.Lay(x, y, kSolid, 1.0);
      }
  }
}

// The 8-bit palette: a ramp from graphite black to paper, then one from paper to red pencil.
constexpr int kGreys = 176;
constexpr int kReds = 256 - kGreys;

Bgr PaletteColor(int i) {
  auto mix = [](Bgr a, Bgr b, double t) {
    return Bgr{a.b + (b.b - a.b) * t, a.g + (b.g - a.g) * t, a.r + (b.r - a.r) * t};
  };
  if (i < kGreys) return mix({20, 20, 24}, {236, 246, 252}, i / double(kGreys - 1));
  return mix(kRedPencil, {200, 206, 240}, (i - kGreys) / double(kReds - 1));
}

std::uint8_t PaletteIndex(const std::uint8_t* p) {
  const int b = p[0], g = p[1], r = p[2];
  const int redness = r - (b + g) / 2;
  if (redness > 40) {
    // Along the red ramp by how much green is left.
    const double t = std::clamp((g - kRedPencil.g) / (206 - kRedPencil.g), 0.0, 1.0);
    return static_cast<std::uint8_t>(kGreys + std::lround(t * (kReds - 1)));
  }
  const double t = std::clamp((g - 20) / (246.0 - 20), 0.0, 1.0);
  return static_cast<std::uint8_t>(std::lround(t * (kGreys - 1)));
}

void PaintDiscOn(const Canvas& c, int cx, int cy, int radius) {
  for (int y = std::max(0, cy - radius); y <= std::min(c.h - 1, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x <= std::min(c.w - 1, cx + radius); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
        std::uint8_t* p = c.At(x, y);
        p[0] = static_cast<std::uint8_t>(kSolid.b);
        p[1] = static_cast<std::uint8_t>(kSolid.g);
        p[2] = static_cast<std::uint8_t>(kSolid.r);
      }
}

}  // namespace

SheetOptions A4Sheet(int dpi, int bits, std::uint64_t seed) {
  return {static_cast<int>(std::lround(210 * dpi / 25.4)),
          static_cast<int>(std::lround(297 * dpi / 25.4)), bits, seed};
}

UniqueDib SynthesizeSheet(const SheetOptions& o) {
  if (o.bits != 24 && o.bits != 8) return nullptr;
  UniqueDib rgb(CreateDib(o.width, o.height, 24));
  if (!rgb) return nullptr;
  Canvas c{o.width, o.height, DibStride(o.width, 24), DibPixels(rgb.get())};
  PaintPaper(c, o.seed);
  DrawSheet(c, o.seed);
  for (int y = 0; y < c.h; ++y)  // row padding too, so that equal seeds give equal files
    std::memset(c.At(c.w, y), 0, c.stride - 3 * static_cast<std::size_t>(c.w));
  if (o.bits == 24) return rgb;

  UniqueDib indexed(CreateDib(o.width, o.height, 8));
  if (!indexed) return nullptr;
  RgbQuad* table = DibColorTable(indexed.get());
  for (int i = 0; i < 256; ++i) {
    const Bgr k = PaletteColor(i);
    table[i] = RgbQuad{static_cast<std::uint8_t>(std::lround(k.b)),
                       static_cast<std::uint8_t>(std::lround(k.g)),
                       static_cast<std::uint8_t>(std::lround(k.r)), 0};
  }
  const std::size_t stride = DibStride(o.width, 8);
  for (int y = 0; y < c.h; ++y) {
    std::uint8_t* out = DibPixels(indexed.get()) + static_cast<std::size_t>(y) * stride;
    std::memset(out, 0, stride);
    for (int x = 0; x < c.w; ++x) out[x] = PaletteIndex(c.At(x, y));
  }
  return indexed;
}

void PaintSolidDisc(std::uint8_t* sheet, int cx, int cy, int radius) {
  const BitmapInfoHeader& h = DibHeader(sheet);
  if (h.biBitCount == 24) {
    PaintDiscOn({h.biWidth, h.biHeight, DibStride(h.biWidth, 24), DibPixels(sheet)}, cx, cy,
                radius);
    return;
  }
  if (h.biBitCount != 8) return;
  const std::size_t stride = DibStride(h.biWidth, 8);
  for (int y = std::max(0, cy - radius); y <= std::min(h.biHeight - 1, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x <= std::min(h.biWidth - 1, cx + radius); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
        DibPixels(sheet)[static_cast<std::size_t>(y) * stride + x] = 0;
}

}  // namespace fenrik
