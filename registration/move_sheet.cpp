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

// A pixel's blue, green and red in the low byte of three 16-bit lanes.
std::uint64_t Lanes(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  const std::uint64_t x = v;
  return (x & 0xFF) | (x & 0xFF00) << 8 | (x & 0xFF0000) << 16;
}

// Each lane's 16 bits rounded down to their high 8, in the lane's low byte.
std::uint64_t Round8(std::uint64_t lanes) {
  return ((lanes + 0x0000008000800080ull) >> 8) & 0x000000FF00FF00FFull;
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

void ShiftSheet(std::uint8_t* sheet, int dx, int dy) {
  const int w = DibWidth(sheet), h = std::abs(DibHeight(sheet)), bits = DibDepth(sheet);
  if (bits != 8 && bits != 24) return;
  const std::size_t bpp = bits / 8, stride = DibStride(w, bits), used = w * bpp;
  const std::uint8_t fill = bits == 8 ? LightestEntry(sheet) : 255;
  const int x0 = std::clamp(dx, 0, w), x1 = std::clamp(w + dx, 0, w);  // columns covered
  // Rows are visited so that each is read before anything is written over it.
  for (int k = 0; k < h; ++k) {
    const int y = dy > 0 ? h - 1 - k : k;
    std::uint8_t* row = ScreenRow(sheet, y);
    const int sy = y - dy;
    if (sy < 0 || sy >= h || x1 <= x0) {
      std::memset(row, fill, used);
    } else {
      std::memmove(row + x0 * bpp, ScreenRow(sheet, sy) + (x0 - dx) * bpp, (x1 - x0) * bpp);
      std::memset(row, fill, x0 * bpp);
      std::memset(row + x1 * bpp, fill, (w - x1) * bpp);
    }
    std::memset(row + used, 0, stride - used);
  }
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
  std::vector<const std::uint8_t*> rows(h);
  for (int y = 0; y < h; ++y) rows[y] = ScreenRow(sheet, y);
  static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
  // A pixel of the input, white outside it.
  auto pixel = [&](int x, int y) -> const std::uint8_t* {
    if (x < 0 || y < 0 || x >= w || y >= h) return kWhite;
    return bits == 24 ? rows[y] + 3 * static_cast<std::size_t>(x) : lut[rows[y][x]];
  };
  // Positions in 32.32 fixed point: exact enough over any row, and cheap to step.
  constexpr double kOne = 4294967296.0;
  const double c = std::cos(angle), s = std::sin(angle);
  const std::int64_t stepX = std::llround(c * kOne), stepY = std::llround(-s * kOne);
  const std::size_t stride = DibStride(w, 24);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = ScreenRow(out.get(), y);
    std::memset(row + 3 * static_cast<std::size_t>(w), 0, stride - 3 * static_cast<std::size_t>(w));
    // The input point under output (x + 0.5, y + 0.5), less half a pixel: in pixel indices.
    const double vy = y + 0.5 - to.y, vx0 = 0.5 - to.x;
    std::int64_t fx = std::llround((from.x + vx0 * c + vy * s - 0.5) * kOne);
    std::int64_t fy = std::llround((from.y - vx0 * s + vy * c - 0.5) * kOne);
    std::uint8_t* __restrict o = row;
    for (int x = 0; x < w; ++x, fx += stepX, fy += stepY, o += 3) {
      const int ix = static_cast<int>(fx >> 32), iy = static_cast<int>(fy >> 32);
      // Eight bits of each fraction, rounded.
      const unsigned wx = static_cast<unsigned>(((fx & 0xFFFFFFFF) + (1ll << 23)) >> 24);
      const unsigned wy = static_cast<unsigned>(((fy & 0xFFFFFFFF) + (1ll << 23)) >> 24);
      if (bits == 24 && static_cast<unsigned>(ix) < static_cast<unsigned>(w - 2) &&
          static_cast<unsigned>(iy) < static_cast<unsigned>(h - 1)) {
        // All three channels at once, one in each 16 bits of a word (the fourth byte read is the
        // next pixel's, left out).
        const std::uint8_t* a = rows[iy] + 3 * static_cast<std::size_t>(ix);
        const std::uint8_t* d = rows[iy + 1] + 3 * static_cast<std::size_t>(ix);
        const std::uint64_t top = Lanes(a) * (256 - wx) + Lanes(a + 3) * wx;
        const std::uint64_t bottom = Lanes(d) * (256 - wx) + Lanes(d + 3) * wx;
        const std::uint64_t v = Round8(Round8(top) * (256 - wy) + Round8(bottom) * wy);
        o[0] = static_cast<std::uint8_t>(v);
        o[1] = static_cast<std::uint8_t>(v >> 16);
        o[2] = static_cast<std::uint8_t>(v >> 32);
        continue;
      }
      const std::uint8_t* a = pixel(ix, iy);
      const std::uint8_t* b = pixel(ix + 1, iy);
      const std::uint8_t* d = pixel(ix, iy + 1);
      const std::uint8_t* e = pixel(ix + 1, iy + 1);
      for (int k = 0; k < 3; ++k) {
        const unsigned top = (a[k] * (256 - wx) + b[k] * wx + 128) >> 8;
        const unsigned bottom = (d[k] * (256 - wx) + e[k] * wx + 128) >> 8;
        o[k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 128) >> 8);
      }
    }
  }
  return out;
}

}  // namespace fenrik
