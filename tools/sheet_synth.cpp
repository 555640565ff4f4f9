/*
 * Draws pseudo-random pencil sheets into DIB blocks and re-renders a finished one as it would look
 * lying on a scanner. SynthesizeSheet paints paper grain, then strokes, dust and solid areas on a
 * 24-bit Canvas, restores any bare border and calls Quantise when 8 bits are wanted. PlaceOnGlass
 * works backwards from each output pixel to a paper point, blends in holes and background, then
 * optionally blurs and adds noise before the same Quantise step. All randomness flows from seeds
 * through Rng, so the number and order of draws are part of the result: an extra draw changes what
 * the same generator yields afterwards.
 */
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
  // Keeps the top 53 bits and divides by 2^53, so the result is at least 0 and never reaches 1.
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  // Both ends are included: Int(1, 8) takes Next() % 8 and yields 1 to 8. hi must not be below lo,
  // as hi = lo - 1 would divide by zero.
  int Int(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<unsigned>(hi - lo + 1));
  }
};

// Starts a fresh generator from the two keys, so a row's or pixel's noise depends on its keys
// alone and not on what was drawn before it.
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
  // A view that owns nothing: the block behind px must outlive it. Rows count in memory order, so
  // row 0 of a bottom-up DIB is the lowest one on screen.
  int w, h;
  std::size_t stride;
  std::uint8_t* px;

  // There is no bounds check. At(w, y) is used on purpose to reach the padding behind a row's last
  // pixel.
  std::uint8_t* At(int x, int y) const { return px + static_cast<std::size_t>(y) * stride + 3 * x; }

  // Pencil is laid over the paper: each channel keeps the darker of paper and ink.
  void Lay(int x, int y, Bgr ink, double alpha) {
    std::uint8_t* p = At(x, y);
    const double c[3] = {ink.b, ink.g, ink.r};
    for (int k = 0; k < 3; ++k) {
      // Red pencil (64, 58, 214) laid at full alpha over graphite (58, 60, 66) leaves (58, 58,
      // 66): only green gets darker, so the crossing still looks like graphite.
      const double v = p[k] + (c[k] - p[k]) * alpha;
      if (v < p[k]) p[k] = static_cast<std::uint8_t>(std::max(0.0, v));
    }
  }

  // A soft-edged round stamp of the pencil tip.
  void Stamp(double cx, double cy, double radius, Bgr ink, double alpha) {
    // The box is clipped to the canvas. A stamp wholly outside gets an empty range, which lets
    // strokes run off the sheet.
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius - 1)));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(cx + radius + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius - 1)));
    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + radius + 1)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double dx = x - cx, dy = y - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        // Full cover up to half a pixel inside the radius, none from half a pixel outside it. With
        // radius 2, a distance of 1.5 gives 1, 2 gives 0.5 and 2.5 gives 0.
        const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
        if (cover > 0) Lay(x, y, ink, alpha * cover);
      }
  }
};

void PaintPaper(const Canvas& c, std::uint64_t seed) {
  // Grain: a coarse random grid, smoothly interpolated, plus a little per-pixel noise.
  constexpr int kCell = 12;
  // The 2 spare nodes keep gx + 1 and the row at g1 inside the grid: width 25 gives 4 columns, and
  // its last pixel, x = 24, reads columns 2 and 3.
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
      // Maps three random bits to -3 to 4.
      const float fine = static_cast<float>(static_cast<int>(n & 7) - 3);
      const float shade = top + (bottom - top) * fy + fine;
      // Shade lies between -10 and 7, so the brightest channel reaches at most 243 + 7 + 1 = 251
      // and the casts need no clamp. The extra bit shifts blue and red independently for a slight
      // colour noise.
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
  // The control polygon is never shorter than the curve, so it serves as a cheap upper estimate of
  // the length to be stamped.
  const double length = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y) +
                        std::hypot(p[2].x - p[1].x, p[2].y - p[1].y) +
                        std::hypot(p[3].x - p[2].x, p[3].y - p[2].y);
  const double radius = width / 2;
  // The step is in curve parameter, not pixels. Width 8 and length 200 give 2 / 200 = 0.01, about
  // a hundred overlapping stamps; the lower limit on length avoids dividing by zero when the
  // points coincide.
  const double step = std::max(0.5, radius / 2) / std::max(1.0, length);
  const double base = r.Range(0.55, 1.0), swing = r.Range(0.05, 0.35);
  const double waves = r.Range(0.5, 4), phase = r.Range(0, 6.3);
  for (double t = 0; t <= 1; t += step) {
    const Point q = Bezier(p, t);
    // Lighter at the ends, where the pencil lands and lifts.
    const double ends = std::min(1.0, std::min(t, 1 - t) * 12 + 0.35);
    const double pressure =
        std::clamp(base + swing * std::sin(waves * 6.2832 * t + phase), 0.2, 1.0);
    // Pressure sets both the tip's size, 80 to 100 % of the radius with a floor of 0.5, and its
    // opacity. Overlapping stamps each move the paper further towards the ink, so a stroke comes
    // out darker than a single stamp.
    c.Stamp(q.x, q.y, std::max(0.5, radius * (0.75 + 0.25 * pressure)), ink, pressure * ends);
  }
}

void RandomCurve(Rng& r, const Canvas& c, Point (&p)[4], double minLen, double maxLen) {
  // The start lies on the sheet but the end may not; Stamp clips what falls outside. Values in
  // braces are evaluated left to right, so x is drawn before y.
  p[0] = {r.Range(0, c.w), r.Range(0, c.h)};
  const double len = r.Range(minLen, maxLen), angle = r.Range(0, 6.2832);
  p[3] = {p[0].x + len * std::cos(angle), p[0].y + len * std::sin(angle)};
  // The inner control points sit at one and two thirds of the chord, each pushed off by up to 30 %
  // of its length in x and in y to bend the stroke.
  for (int k = 1; k <= 2; ++k) {
    const double t = k / 3.0;
    p[k] = {p[0].x + (p[3].x - p[0].x) * t + r.Range(-0.3, 0.3) * len,
            p[0].y + (p[3].y - p[0].y) * t + r.Range(-0.3, 0.3) * len};
  }
}

void DrawSheet(Canvas& c, std::uint64_t seed) {
  Rng r{seed * 0x2545F4914F6CDD1Dull + 17};
  const double area = static_cast<double>(c.w) * c.h;
  // Scale is 1 for a sheet of 2480 x 3508 pixels and follows the sheet's side, not its area.
  const double scale = std::sqrt(area / (2480.0 * 3508.0));
  const double span = std::max(8.0, 900 * scale);
  // Strokes grow with the sheet's side, their number with the area over the side: the share of
  // paper under pencil is the same at every size.
  const int graphite = std::max(2, static_cast<int>(area / (30000 * std::max(scale, 0.05))));
  // At scale 1 the counts come to 289 graphite strokes, 96 red ones and 434 dust specks.
  const int red = std::max(2, graphite / 3);
  const int dust = std::max(1, static_cast<int>(area / 20000));
  const int solids = 2 + static_cast<int>(r.Next() % 3);

  // Holds at least two points, because graphite is never below 2; the modulus by its size further
  // down relies on that.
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
      // Moving all four control points by the same amount moves the whole curve, so its midpoint q
      // lands on m. Both are taken before the loop starts changing p.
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
    // The floor of 0.5 on the scale keeps both half axes at 3 pixels or more on small sheets, so
    // the divisions by rx and ry below are well defined.
    const double rx = r.Range(6, 28) * std::max(0.5, scale),
                 ry = r.Range(6, 28) * std::max(0.5, scale);
    const int x0 = std::max(0, static_cast<int>(cx - rx)),
              x1 = std::min(c.w - 1, static_cast<int>(cx + rx));
    const int y0 = std::max(0, static_cast<int>(cy - ry)),
              y1 = std::min(c.h - 1, static_cast<int>(cy + ry));
    // kSolid is darker than both pencils in every channel, so laying it at full alpha replaces
    // whatever was drawn there.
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

// Entries 0 to 175 run from near black to paper white, 176 to 255 from full red pencil to a pale
// red. PaletteIndex relies on this layout and on the green values at the ramps' ends.
Bgr PaletteColor(int i) {
  auto mix = [](Bgr a, Bgr b, double t) {
    return Bgr{a.b + (b.b - a.b) * t, a.g + (b.g - a.g) * t, a.r + (b.r - a.r) * t};
  };
  if (i < kGreys) return mix({20, 20, 24}, {236, 246, 252}, i / double(kGreys - 1));
  return mix(kRedPencil, {200, 206, 240}, (i - kGreys) / double(kReds - 1));
}

std::uint8_t PaletteIndex(const std::uint8_t* p) {
  const int b = p[0], g = p[1], r = p[2];
  // Paper (226, 236, 243) scores 12 and goes to the grey ramp; red pencil (64, 58, 214) scores 153
  // and goes to the red one.
  const int redness = r - (b + g) / 2;
  if (redness > 40) {
    // Along the red ramp by how much green is left.
    const double t = std::clamp((g - kRedPencil.g) / (206 - kRedPencil.g), 0.0, 1.0);
    return static_cast<std::uint8_t>(kGreys + std::lround(t * (kReds - 1)));
  }
  // Green alone picks the grey: 34 gives entry 11 and 236 gives 167. Values outside 20 to 246 take
  // the ramp's end entries.
  const double t = std::clamp((g - 20) / (246.0 - 20), 0.0, 1.0);
  return static_cast<std::uint8_t>(std::lround(t * (kGreys - 1)));
}

// The 8-bit sheet of a 24-bit canvas, in the synthesiser's palette.
UniqueDib Quantise(const Canvas& c) {
  // Rows keep the canvas's order, so no flip happens here. A failed allocation comes back as null,
  // which the callers pass on.
  UniqueDib indexed(CreateDib(c.w, c.h, 8));
  if (!indexed) return nullptr;
  RgbQuad* table = DibColorTable(indexed.get());
  for (int i = 0; i < 256; ++i) {
    const Bgr k = PaletteColor(i);
    table[i] = RgbQuad{static_cast<std::uint8_t>(std::lround(k.b)),
                       static_cast<std::uint8_t>(std::lround(k.g)),
                       static_cast<std::uint8_t>(std::lround(k.r)), 0};
  }
  const std::size_t stride = DibStride(c.w, 8);
  for (int y = 0; y < c.h; ++y) {
    std::uint8_t* out = DibPixels(indexed.get()) + static_cast<std::size_t>(y) * stride;
    // Clears the whole row first so that the padding bytes are the same on every run.
    std::memset(out, 0, stride);
    for (int x = 0; x < c.w; ++x) out[x] = PaletteIndex(c.At(x, y));
  }
  return indexed;
}

// Overwrites pixels with a hard edge instead of blending. cy counts rows in memory order, and the
// loops are clipped to the canvas.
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

constexpr Bgr kStrip{20, 20, 24};  // the first palette entry: exact in 8 bits as well
// In 8 bits white falls on the last grey entry, (236, 246, 252), so the lid is not pure white
// there.
constexpr Bgr kLid{255, 255, 255};

}  // namespace

void StandardReference(const HoleLayout& layout, const GlassOptions& o, int w, int h, double& x,
                       double& y) {
  // The result is in pixels from the top left corner as seen on screen, with y growing downwards,
  // whichever edge is punched.
  const double in = layout.edgeDistance * o.pixelsPerMm;
  switch (o.edge) {
    case PunchEdge::kTop:
      x = w / 2.0, y = in;
      break;
    case PunchEdge::kBottom:
      x = w / 2.0, y = h - in;
      break;
    case PunchEdge::kLeft:
      x = in, y = h / 2.0;
      break;
    case PunchEdge::kRight:
      x = w - in, y = h / 2.0;
      break;
  }
}

UniqueDib PlaceOnGlass(const std::uint8_t* paper, const HoleLayout& layout, const GlassOptions& o,
                       const GlassPlacement& at, int bits) {
  const BitmapInfoHeader& ph = DibHeader(paper);
  // Only a bottom-up 24-bit paper is accepted, since paperAt flips rows and steps three bytes per
  // pixel.
  if (ph.biBitCount != 24 || ph.biHeight <= 0 || (bits != 8 && bits != 24)) return nullptr;
  const int w = ph.biWidth, h = ph.biHeight;
  UniqueDib rgb(CreateDib(w, h, 24));
  if (!rgb) return nullptr;
  // Canvas rows are kept top row first here and flipped into the block at the end.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
  const std::size_t pstride = DibStride(w, 24);
  const std::uint8_t* ppx = DibPixels(paper);
  auto paperAt = [&](int x, int y) {
    // Clamping repeats the border pixels, so interpolation at the sheet's edge never reads outside
    // the block.
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return ppx + static_cast<std::size_t>(h - 1 - y) * pstride + 3 * static_cast<std::size_t>(x);
  };
  const double ppm = o.pixelsPerMm;
  double rx = 0, ry = 0;
  StandardReference(layout, o, w, h, rx, ry);
  const bool sideways = o.edge == PunchEdge::kLeft || o.edge == PunchEdge::kRight;
  const double ux = sideways ? 0 : 1, uy = sideways ? 1 : 0;  // along the edge
  // Indices into layout.holes. The list stays empty when nothing is punched, and then inHole and
  // nearHole are false everywhere.
  std::vector<std::size_t> holes;
  for (std::size_t k = 0; k < layout.holes.size(); ++k)
    if (o.punch && std::find(o.unpunched.begin(), o.unpunched.end(), int(k)) == o.unpunched.end())
      holes.push_back(k);
  const double a = at.angle * 3.14159265358979323846 / 180;
  const double c = std::cos(a), s = std::sin(a);
  // Canvas point to paper point: the placement undone (the shift, then the turn about the
  // reference point; anticlockwise on screen maps (1, 0) to (cos, -sin)).
  auto toPaper = [&](double X, double Y, double& x, double& y) {
    // At 90 degrees, the canvas point one pixel above the shifted reference point maps to the
    // paper point one pixel to its right.
    const double vx = X - at.shiftX - rx, vy = Y - at.shiftY - ry;
    x = rx + vx * c - vy * s;
    y = ry + vx * s + vy * c;
  };
  struct Punched {
    // Points into the caller's layout, which has to stay unchanged during the call.
    const HoleGeometry* wanted;
    double cx, cy, reach2;  // centre on the paper, and the squared reach of its antialiased rim
  };
  std::vector<Punched> punched;
  double lineReach = 0;  // how far from the holes' centre line any rim reaches
  for (std::size_t k : holes) {
    const HoleGeometry& hs = layout.holes[k];
    // The margin of 2 pixels exceeds the distance from a pixel's centre to its outermost sample,
    // about 0.53, so testing the centre is enough to find pixels that need sampling.
    const double reach = hs.length * ppm / 2 + 2;
    punched.push_back({&hs, rx + ux * hs.offset * ppm, ry + uy * hs.offset * ppm, reach * reach});
    lineReach = std::max(lineReach, reach);
  }
  auto inHole = [&](double x, double y) {
    for (const Punched& p : punched) {
      // Hole-local millimetres: du runs along the punched edge and dv across it.
      const double du = ((x - p.cx) * ux + (y - p.cy) * uy) / ppm;
      const double dv = ((x - p.cx) * uy - (y - p.cy) * ux) / ppm;
      if (InsideHole(*p.wanted, du, dv)) return true;
    }
    return false;
  };
  auto nearHole = [&](double x, double y) {
    // A cheap first test that rejects points away from the holes' line before the loop over the
    // holes.
    if (std::abs(sideways ? x - rx : y - ry) > lineReach) return false;
    for (const Punched& p : punched) {
      const double dx = x - p.cx, dy = y - p.cy;
      if (dx * dx + dy * dy < p.reach2) return true;
    }
    return false;
  };
  const double stripDepth = (layout.edgeDistance + 20) * ppm;
  // Takes canvas coordinates, unlike inHole and nearHole, which take paper ones: the strip and the
  // lid stay put while the sheet moves.
  auto behind = [&](double X, double Y) {
    if (!o.darkStrip) return kLid;
    const double d = o.edge == PunchEdge::kTop      ? Y
                     : o.edge == PunchEdge::kBottom ? h - Y
                     : o.edge == PunchEdge::kLeft   ? X
                                                    : w - X;
    return d < stripDepth ? kStrip : kLid;
  };
  const bool copied =
      a == 0 && at.shiftX == std::floor(at.shiftX) && at.shiftY == std::floor(at.shiftY);
  for (int Y = 0; Y < h; ++Y)
    for (int X = 0; X < w; ++X) {
      double x, y;
      toPaper(X + 0.5, Y + 0.5, x, y);
      double col[3];
      // The paper's colour under the pixel's centre.
      if (copied) {
        // The centre falls half a pixel from the nearest pixel boundary, so small rounding errors
        // in toPaper cannot change the pixel picked.
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const std::uint8_t* p = paperAt(ix, iy);
        for (int k = 0; k < 3; ++k) col[k] = p[k];
      } else {
        // Shifts to coordinates where whole numbers are pixel centres: x = 10.75 becomes 10.25,
        // three quarters of pixel 10 and one quarter of pixel 11.
        const double fx = x - 0.5, fy = y - 0.5;
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        const double tx = fx - ix, ty = fy - iy;
        const std::uint8_t *p00 = paperAt(ix, iy), *p10 = paperAt(ix + 1, iy);
        const std::uint8_t *p01 = paperAt(ix, iy + 1), *p11 = paperAt(ix + 1, iy + 1);
        for (int k = 0; k < 3; ++k)
          col[k] =
              (p00[k] * (1 - tx) + p10[k] * tx) * (1 - ty) + (p01[k] * (1 - tx) + p11[k] * tx) * ty;
      }
      // How much of the pixel is paper: all of it away from the holes and the sheet's border.
      double cover = 1;
      // Pixels beyond the sheet meet this condition too; all their samples miss the paper, so
      // cover becomes 0 and only the background shows.
      if (nearHole(x, y) || x < 2 || y < 2 || x > w - 2 || y > h - 2) {
        int n = 0;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            double sx, sy;
            toPaper(X + (i + 0.5) / 4, Y + (j + 0.5) / 4, sx, sy);
            if (sx >= 0 && sy >= 0 && sx < w && sy < h && !inHole(sx, sy)) ++n;
          }
        cover = n / 16.0;
      }
      const Bgr b = behind(X + 0.5, Y + 0.5);
      const double back[3] = {b.b, b.g, b.r};
      std::uint8_t* out = px.data() + (static_cast<std::size_t>(Y) * w + X) * 3;
      // Blends paper and background by cover; the 0.5 rounds to nearest, since the cast truncates.
      for (int k = 0; k < 3; ++k)
        out[k] = static_cast<std::uint8_t>(col[k] * cover + back[k] * (1 - cover) + 0.5);
    }
  if (o.scanned) {
    // Blur: rows, then columns, each [1 2 1] / 4 with the border pixel repeated.
    std::vector<std::uint8_t> tmp(px.size());
    const std::size_t rs = static_cast<std::size_t>(w) * 3;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          const std::uint8_t* r = px.data() + y * rs;
          const int l = r[std::max(0, x - 1) * 3 + k], m = r[x * 3 + k],
                    n = r[std::min(w - 1, x + 1) * 3 + k];
          tmp[y * rs + x * 3 + k] = static_cast<std::uint8_t>((l + 2 * m + n + 2) / 4);
        }
    // Only the rounded shift is undone in the noise key, not the turn. Negative differences wrap
    // in the unsigned cast, which is harmless because equal paper positions still give equal keys.
    const int sx = static_cast<int>(std::lround(at.shiftX)),
              sy = static_cast<int>(std::lround(at.shiftY));
    // This pass reads tmp and writes px, so the rows above and below are still free of vertical
    // blur and noise.
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* up = tmp.data() + std::max(0, y - 1) * rs;
      const std::uint8_t* mid = tmp.data() + y * rs;
      const std::uint8_t* down = tmp.data() + std::min(h - 1, y + 1) * rs;
      for (int x = 0; x < w; ++x) {
        // Noise keyed to the paper's pixel, so that it moves with the sheet.
        const std::uint64_t n =
            Hash(static_cast<std::uint64_t>(x - sx) * 0x10001u, static_cast<std::uint64_t>(y - sy));
        // Each channel reads the hash from a different bit, giving separate offsets from -4 to 4.
        for (int k = 0; k < 3; ++k) {
          const int i = x * 3 + k;
          const int v =
              (up[i] + 2 * mid[i] + down[i] + 2) / 4 + static_cast<int>((n >> (8 * k)) % 9) - 4;
          px[y * rs + i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
      }
    }
  }
  Canvas cv{w, h, DibStride(w, 24), DibPixels(rgb.get())};
  for (int y = 0; y < h; ++y) {
    std::memcpy(cv.At(0, h - 1 - y), px.data() + static_cast<std::size_t>(y) * w * 3,
                static_cast<std::size_t>(w) * 3);
    std::memset(cv.At(w, h - 1 - y), 0, cv.stride - 3 * static_cast<std::size_t>(w));
  }
  // Quantise reads through cv, whose pixels belong to rgb, so rgb is moved away only in the branch
  // that does not need them.
  UniqueDib out = bits == 24 ? std::move(rgb) : Quantise(cv);
  if (out) {
    // The header counts pixels per metre: 300 dpi is stored as 11811.
    DibHeader(out.get()).biXPelsPerMeter = static_cast<std::int32_t>(std::lround(ppm * 1000));
    DibHeader(out.get()).biYPelsPerMeter = static_cast<std::int32_t>(std::lround(ppm * 1000));
  }
  return out;
}

SheetOptions A4Sheet(int dpi, int bits, std::uint64_t seed) {
  // 300 dpi gives 2480 x 3508 pixels.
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
  if (o.bareBorder > 0) {
    // The same paper again, drawn on nothing, put back along the edges.
    std::vector<std::uint8_t> bare(c.stride * static_cast<std::size_t>(c.h));
    const Canvas b{c.w, c.h, c.stride, bare.data()};
    // The grain depends on the seed and the canvas size; both match the first call, so the
    // restored border joins the drawing without a seam.
    PaintPaper(b, o.seed);
    // A pixel is restored when its distance to the nearest edge is below the border: with 10,
    // columns 0 to 9 and the last ten.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (std::min({x, y, c.w - 1 - x, c.h - 1 - y}) < o.bareBorder)
          std::memcpy(c.At(x, y), b.At(x, y), 3);
  }
  for (int y = 0; y < c.h; ++y)  // row padding too, so that equal seeds give equal files
    std::memset(c.At(c.w, y), 0, c.stride - 3 * static_cast<std::size_t>(c.w));
  if (o.bits == 24) return rgb;

  return Quantise(c);
}

void PaintSolidDisc(std::uint8_t* sheet, int cx, int cy, int radius) {
  const BitmapInfoHeader& h = DibHeader(sheet);
  if (h.biBitCount == 24) {
    PaintDiscOn({h.biWidth, h.biHeight, DibStride(h.biWidth, 24), DibPixels(sheet)}, cx, cy,
                radius);
    return;
  }
  if (h.biBitCount != 8) return;
  // Index 0 is the darkest grey only in the palette that Quantise writes, so an 8-bit sheet has to
  // come from there.
  const std::size_t stride = DibStride(h.biWidth, 8);
  for (int y = std::max(0, cy - radius); y <= std::min(h.biHeight - 1, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x <= std::min(h.biWidth - 1, cx + radius); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
        DibPixels(sheet)[static_cast<std::size_t>(y) * stride + x] = 0;
}

}  // namespace fenrik
