#include "lineart/detail/line_mask.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/checks.h"

namespace fenrik {
namespace {

// Side of the square tiles in which a turned mask is filled.
constexpr int kBand = 64;

struct MaskTone {
  Thresholds thresholds;
  std::uint8_t ground;
  bool blackGround;

  std::uint8_t operator()(std::uint8_t b, std::uint8_t g, std::uint8_t r) const {
    if (!IsDark(b, g, r, thresholds)) return ground;
    const int v = MaskGreyLevel(b, g, r);
    return static_cast<std::uint8_t>(blackGround ? 255 - v : v);
  }
};

// Tone of each colour-table index; an index past the table reads as black, as in classification.
std::array<std::uint8_t, 256> IndexTones(std::span<const RgbQuad> palette, const MaskTone& tone) {
  const RgbQuad* table = palette.data();
  const std::size_t entries = palette.size();
  std::array<std::uint8_t, 256> tones{};
  for (std::size_t k = 0; k < tones.size(); ++k)
    tones[k] =
        k < entries ? tone(table[k].rgbBlue, table[k].rgbGreen, table[k].rgbRed) : tone(0, 0, 0);
  return tones;
}

// Walks the sheet in tiles of kBand rows by kBand columns and hands each pixel's tone to
// put(x, y, tone), so that a turned mask is written in whole cache lines and both images stay in
// cache while a tile is done.
template <typename Tone, typename Put>
void SweepSheet(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height, int bytes,
                Tone tone, Put put) {
  for (int y0 = 0; y0 < height; y0 += kBand) {
    const int y1 = std::min(height, y0 + kBand);
    for (int x0 = 0; x0 < width; x0 += kBand) {
      const int x1 = std::min(width, x0 + kBand);
      for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y) put(x, y, tone(pixels + y * stride + x * bytes));
    }
  }
}

template <typename Tone>
void FillMask(const ImageView& sheet, std::uint8_t* mask, bool rotate, Tone tone, int bytes) {
  const int width = sheet.width;
  const int height = sheet.height;
  const std::uint8_t* pixels = sheet.rows;
  const std::ptrdiff_t stride = sheet.stride;
  std::uint8_t* out = DibPixels(mask);
  const std::size_t maskStride = DibStride(DibHeader(mask).biWidth, 8);
  if (rotate) {
    SweepSheet(pixels, stride, width, height, bytes, tone,
               [&](int x, int y, std::uint8_t v) { out[x * maskStride + (height - 1 - y)] = v; });
  } else {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = pixels + y * stride;
      std::uint8_t* row = out + y * maskStride;
      for (int x = 0; x < width; ++x) row[x] = tone(in + x * bytes);
    }
  }
}

std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

int MaskGreyLevel(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  return static_cast<int>((red * 0.3 + blue * 0.11) + green * 0.59);
}

UniqueDib MakeLineMask(const ImageView& sheet, bool rotate, Thresholds thresholds,
                       bool blackGround) {
  const int depth = sheet.bits;
  if (!CheckSheetDepth(depth).ok()) return nullptr;
  UniqueDib mask(rotate ? CreateDib(sheet.height, sheet.width, 8)
                        : CreateDib(sheet.width, sheet.height, 8));
  if (!mask) return nullptr;
  RgbQuad* ramp = DibColorTable(mask.get());
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    ramp[i] = RgbQuad{v, v, v, 0};
  }
  const MaskTone tone{thresholds, static_cast<std::uint8_t>(blackGround ? 0 : 255), blackGround};
  if (depth == 24) {
    FillMask(
        sheet, mask.get(), rotate, [&](const std::uint8_t* p) { return tone(p[0], p[1], p[2]); },
        3);
  } else {
    const std::array<std::uint8_t, 256> tones = IndexTones(sheet.palette, tone);
    FillMask(
        sheet, mask.get(), rotate, [&](const std::uint8_t* p) { return tones[*p]; }, 1);
  }
  RemoveMaskSpecks(mask.get(), blackGround);
  return mask;
}

void RemoveMaskSpecks(std::uint8_t* mask, bool blackGround) {
  const BitmapInfoHeader& h = DibHeader(mask);
  const int width = h.biWidth;
  const int height = h.biHeight;
  const std::size_t stride = DibStride(width, 8);
  const std::uint8_t g = blackGround ? 0 : 255;
  const std::uint64_t ground8 = 0x0101010101010101ull * g;
  std::uint8_t* pixels = DibPixels(mask);
  for (int y = 1; y + 1 < height; ++y) {
    const std::uint8_t* below = pixels + (y - 1) * stride;
    std::uint8_t* row = pixels + y * stride;
    const std::uint8_t* above = pixels + (y + 1) * stride;
    for (int x = 1; x + 1 < width; ++x) {
      // Masks are mostly ground: step over it eight pixels at a time.
      while (x + 9 <= width && LoadWord(row + x) == ground8) x += 8;
      if (x + 1 >= width) break;  // a step can end on the last column, which stays
      if (row[x] == g) continue;
      if (below[x - 1] == g && below[x] == g && below[x + 1] == g && row[x - 1] == g &&
          row[x + 1] == g && above[x - 1] == g && above[x] == g && above[x + 1] == g)
        row[x] = g;
    }
  }
}

}  // namespace fenrik
