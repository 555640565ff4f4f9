#include "lineart/classify.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace fenrik {
namespace {

// Branch-free so that the compiler can vectorise the 24-bit row loop: 12 when all three channels
// lie below their thresholds, 13 when blue and green do and red lies above, else 11.
inline std::uint8_t ClassOf(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t tb,
                            std::uint8_t tg, std::uint8_t tr) {
  const unsigned dark = static_cast<unsigned>(b < tb) & static_cast<unsigned>(g < tg);
  const unsigned red = static_cast<unsigned>(r < tr) + 2u * static_cast<unsigned>(r > tr);
  return static_cast<std::uint8_t>(11u + dark * red);
}

// Per-channel tables: 0xFF where blue (green) lies below its threshold; 1 where red lies below,
// 2 above, 0 on it. The class is 11 plus the AND of the three.
struct ChannelTables {
  std::array<std::uint8_t, 256> blue, green, red;
  explicit ChannelTables(Thresholds t) {
    for (int v = 0; v < 256; ++v) {
      blue[v] = v < t.blue ? 0xFF : 0;
      green[v] = v < t.green ? 0xFF : 0;
      red[v] = v < t.red ? 1 : v > t.red ? 2 : 0;
    }
  }
};

void ClassifyRow24(const std::uint8_t* src, std::uint8_t* out, int count, const ChannelTables& t) {
  for (int x = 0; x < count; ++x, src += 3)
    out[x] = static_cast<std::uint8_t>(11 + (t.blue[src[0]] & t.green[src[1]] & t.red[src[2]]));
}

void ClassifyRow8(const std::uint8_t* src, std::uint8_t* out, int count,
                  const std::array<std::uint8_t, 256>& lut) {
  for (int x = 0; x < count; ++x) out[x] = lut[src[x]];
}

// One class per possible index; an index past the sheet's colour table reads as black.
std::array<std::uint8_t, 256> IndexClasses(const std::uint8_t* sheet, Thresholds t) {
  const std::size_t entries = DibColorCount(sheet);
  const RgbQuad* table = DibColorTable(sheet);
  std::array<std::uint8_t, 256> lut{};
  for (std::size_t k = 0; k < lut.size(); ++k) {
    const RgbQuad c = k < entries ? table[k] : RgbQuad{0, 0, 0, 0};
    lut[k] = ClassOf(c.rgbBlue, c.rgbGreen, c.rgbRed, t.blue, t.green, t.red);
  }
  return lut;
}

void SetClassColors(std::uint8_t* image, LineColors colors) {
  RgbQuad* table = DibColorTable(image);
  auto set = [&](int index, ColorRef c) {
    table[index] = RgbQuad{BlueOf(c), GreenOf(c), RedOf(c), 0};
  };
  set(kMainLineIndex, colors.mainLine);
  set(kBoundaryLineIndex, colors.boundaryLine);
  set(kBackgroundIndex, colors.background);
}

// Side of the square tiles of the turned placement: a tile of classes fits in L1 and each turned
// row receives whole cache lines.
constexpr int kTile = 64;

}  // namespace

UniqueDib ClassifySheet(const std::uint8_t* sheet, Thresholds thresholds, LineColors colors,
                        int rotate) {
  const BitmapInfoHeader& sh = DibHeader(sheet);
  const int depth = sh.biBitCount;
  if (depth != 24 && depth != 8) return nullptr;
  const int w = sh.biWidth;
  const int h = sh.biHeight;
  const bool turn = rotate == 1;
  UniqueDib out(turn ? CreateDib(h, w, 8) : CreateDib(w, h, 8));
  if (!out) return nullptr;
  SetClassColors(out.get(), colors);

  const std::size_t srcStride = DibStride(w, depth);
  const std::size_t dstStride = DibStride(turn ? h : w, 8);
  const std::uint8_t* src = DibPixels(sheet);
  std::uint8_t* dst = DibPixels(out.get());
  const ChannelTables tables(thresholds);
  std::array<std::uint8_t, 256> lut{};
  if (depth == 8) lut = IndexClasses(sheet, thresholds);
  auto classifyRow = [&](int row, int x0, int count, std::uint8_t* into) {
    const std::uint8_t* s = src + static_cast<std::size_t>(row) * srcStride;
    if (depth == 24)
      ClassifyRow24(s + 3 * static_cast<std::size_t>(x0), into, count, tables);
    else
      ClassifyRow8(s + x0, into, count, lut);
  };

  if (!turn) {
    for (int i = 0; i < h; ++i) classifyRow(i, 0, w, dst + static_cast<std::size_t>(i) * dstStride);
    return out;
  }

  // Sheet (x, i) goes to stored row x, column h - 1 - i. A tile of sheet rows i0.. and columns
  // x0.. is classified into `tile`, then each of its columns is written as one run of a turned row.
  alignas(64) std::uint8_t tile[kTile][kTile];
  for (int i0 = 0; i0 < h; i0 += kTile) {
    const int rows = std::min(kTile, h - i0);
    const int col0 = h - i0 - rows;  // turned column of sheet row i0 + rows - 1
    for (int x0 = 0; x0 < w; x0 += kTile) {
      const int cols = std::min(kTile, w - x0);
      for (int r = 0; r < rows; ++r) classifyRow(i0 + r, x0, cols, tile[r]);
      for (int c = 0; c < cols; ++c) {
        std::uint8_t* d = dst + static_cast<std::size_t>(x0 + c) * dstStride + col0;
        for (int j = 0; j < rows; ++j) d[j] = tile[rows - 1 - j][c];
      }
    }
  }
  return out;
}

}  // namespace fenrik
