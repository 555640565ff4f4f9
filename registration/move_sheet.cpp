#include "registration/move_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fenrik {
namespace {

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

void KeepResolution(const std::uint8_t* from, std::uint8_t* to) {
  DibHeader(to).biXPelsPerMeter = DibHeader(from).biXPelsPerMeter;
  DibHeader(to).biYPelsPerMeter = DibHeader(from).biYPelsPerMeter;
}

std::uint8_t LightestEntry(const std::uint8_t* dib) {
  const RgbQuad* t = DibColorTable(dib);
  const std::size_t n = std::min<std::size_t>(DibColorCount(dib), 256);
  std::size_t best = 0;
  int light = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const int l = t[i].rgbBlue + t[i].rgbGreen + t[i].rgbRed;
    if (l > light) light = l, best = i;
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

UniqueDib ShiftSheet(const std::uint8_t* sheet, int dx, int dy) {
  const int w = DibWidth(sheet), h = std::abs(DibHeight(sheet)), bits = DibDepth(sheet);
  if (bits != 8 && bits != 24) return nullptr;
  UniqueDib out(CreateDib(w, h, bits));
  if (!out) return nullptr;
  KeepResolution(sheet, out.get());
  const int bpp = bits / 8;
  std::uint8_t fill = 255;
  if (bits == 8) {
    const std::size_t n = std::min<std::size_t>(DibColorCount(sheet), 256);
    std::memcpy(DibColorTable(out.get()), DibColorTable(sheet), 4 * n);
    fill = LightestEntry(sheet);
  }
  const std::size_t stride = DibStride(w, bits);
  const int x0 = std::clamp(dx, 0, w), x1 = std::clamp(w + dx, 0, w);  // output columns covered
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = ScreenRow(out.get(), y);
    const std::size_t used = static_cast<std::size_t>(w) * bpp;
    std::memset(row, fill, used);
    std::memset(row + used, 0, stride - used);
    const int sy = y - dy;
    if (sy < 0 || sy >= h || x1 <= x0) continue;
    std::memcpy(row + static_cast<std::size_t>(x0) * bpp,
                ScreenRow(sheet, sy) + static_cast<std::size_t>(x0 - dx) * bpp,
                static_cast<std::size_t>(x1 - x0) * bpp);
  }
  return out;
}

UniqueDib TurnSheet(const std::uint8_t* sheet, SheetPoint from, SheetPoint to, double angle) {
  const int w = DibWidth(sheet), h = std::abs(DibHeight(sheet)), bits = DibDepth(sheet);
  if (bits != 8 && bits != 24) return nullptr;
  UniqueDib out(CreateDib(w, h, 24));
  if (!out) return nullptr;
  KeepResolution(sheet, out.get());
  // Colours of an 8-bit sheet's entries, blue first; indices past its table read as black.
  std::uint8_t lut[256][3] = {};
  if (bits == 8) {
    const RgbQuad* t = DibColorTable(sheet);
    const std::size_t n = std::min<std::size_t>(DibColorCount(sheet), 256);
    for (std::size_t i = 0; i < n; ++i) {
      lut[i][0] = t[i].rgbBlue;
      lut[i][1] = t[i].rgbGreen;
      lut[i][2] = t[i].rgbRed;
    }
  }
  static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
  auto pixel = [&](int x, int y) -> const std::uint8_t* {
    if (x < 0 || y < 0 || x >= w || y >= h) return kWhite;
    const std::uint8_t* row = ScreenRow(sheet, y);
    return bits == 24 ? row + 3 * static_cast<std::size_t>(x) : lut[row[x]];
  };
  const double c = std::cos(angle), s = std::sin(angle);
  const std::size_t stride = DibStride(w, 24);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = ScreenRow(out.get(), y);
    std::memset(row + 3 * static_cast<std::size_t>(w), 0, stride - 3 * static_cast<std::size_t>(w));
    // The input point under output (x + 0.5, y + 0.5), less half a pixel: in pixel indices.
    const double vy = y + 0.5 - to.y;
    const double vx0 = 0.5 - to.x;
    double fx = from.x + vx0 * c + vy * s - 0.5;
    double fy = from.y - vx0 * s + vy * c - 0.5;
    for (int x = 0; x < w; ++x, fx += c, fy -= s) {
      const double ffx = std::floor(fx), ffy = std::floor(fy);
      const int ix = static_cast<int>(ffx), iy = static_cast<int>(ffy);
      const int wx = static_cast<int>((fx - ffx) * 256 + 0.5),
                wy = static_cast<int>((fy - ffy) * 256 + 0.5);
      std::uint8_t* o = row + 3 * static_cast<std::size_t>(x);
      const bool inside = ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h;
      const std::uint8_t *a, *b, *d, *e;
      if (inside && bits == 24) {
        a = ScreenRow(sheet, iy) + 3 * static_cast<std::size_t>(ix);
        b = a + 3;
        d = ScreenRow(sheet, iy + 1) + 3 * static_cast<std::size_t>(ix);
        e = d + 3;
      } else {
        a = pixel(ix, iy), b = pixel(ix + 1, iy), d = pixel(ix, iy + 1), e = pixel(ix + 1, iy + 1);
      }
      for (int k = 0; k < 3; ++k) {
        const int top = a[k] * (256 - wx) + b[k] * wx;
        const int bottom = d[k] * (256 - wx) + e[k] * wx;
        o[k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
      }
    }
  }
  return out;
}

}  // namespace fenrik
