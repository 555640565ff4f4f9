#include "app/preview_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/image_view.h"

namespace fenrik {
namespace {

struct Layout {
  int width, height, bits;
  std::size_t stride;
  const std::uint8_t* pixels;
  std::array<QRgb, 256> colors;           // palette pictures: the colour of each index
  std::array<std::uint64_t, 256> packed;  // and the same as a Packed sample
};

// A sample's red, green and blue, and a count of one, in 16-bit fields of one word: up to 4 × 4
// samples add up without a carry from one field into the next.
constexpr std::uint64_t Packed(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint64_t{r} << 48 | std::uint64_t{g} << 32 | std::uint64_t{b} << 16 | 1;
}

// Rows are reached by offsets upwards from the bottom row: a block stored top-down (none reaches
// the preview: the readers and the DIB module make bottom-up blocks) is drawn black, never read
// outside its rows.
Layout LayoutOf(const ImageView& v) {
  const bool upwards = v.stride >= 0;
  Layout l{v.width,
           v.height,
           upwards ? v.bits : 0,
           static_cast<std::size_t>(upwards ? v.stride : 0),
           v.rows,
           {},
           {}};
  l.colors.fill(qRgb(0, 0, 0));  // an index past the table reads as black, as classification does
  l.packed.fill(Packed(0, 0, 0));
  if (l.bits <= 8) {
    const RgbQuad* table = v.palette.data();
    const std::size_t n = std::min<std::size_t>(v.palette.size(), 256);
    for (std::size_t k = 0; k < n; ++k) {
      l.colors[k] = qRgb(table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue);
      l.packed[k] = Packed(table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue);
    }
  }
  return l;
}

// One sample: the byte offset of the pixel's row and its column.
inline QRgb Sample(const Layout& l, std::size_t rowOffset, int column) {
  const std::uint8_t* row = l.pixels + rowOffset;
  switch (l.bits) {
    case 24: {
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(column);
      return qRgb(p[2], p[1], p[0]);
    }
    case 8:
      return l.colors[row[column]];
    case 4: {
      const std::uint8_t b = row[column >> 1];
      return l.colors[(column & 1) ? (b & 0x0F) : (b >> 4)];
    }
    case 1:
      return l.colors[(row[column >> 3] >> (7 - (column & 7))) & 1];
    default:
      return qRgb(0, 0, 0);
  }
}

}  // namespace

QSize FrameSize(const FramedDib& picture) {
  if (!picture.dib) return {};
  const ImageView v = ViewOfDib(picture.dib);
  return picture.turned ? QSize(v.height, v.width) : QSize(v.width, v.height);
}

std::optional<DibPixel> PixelUnder(const FramedDib& picture, int x, int y) {
  const QSize size = FrameSize(picture);
  if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) return std::nullopt;
  const ImageView v = ViewOfDib(picture.dib);
  // Turned: the sheet's stored row i, column c lands at frame (H - 1 - i, W - 1 - c).
  if (picture.turned) return DibPixel{v.width - 1 - y, v.height - 1 - x};
  return DibPixel{x, v.height - 1 - y};
}

QRgb PixelColor(const std::uint8_t* dib, DibPixel p) {
  const Layout l = LayoutOf(ViewOfDib(dib));
  return Sample(l, static_cast<std::size_t>(p.storedRow) * l.stride, p.column);
}

std::optional<int> PixelIndex(const std::uint8_t* dib, DibPixel p) {
  const ImageView v = ViewOfDib(dib);
  const std::uint8_t* row = v.Row(p.storedRow);
  switch (v.bits) {
    case 8:
      return row[p.column];
    case 4:
      return (p.column & 1) ? (row[p.column >> 1] & 0x0F) : (row[p.column >> 1] >> 4);
    default:
      return std::nullopt;
  }
}

namespace {

constexpr std::size_t kOutside = std::size_t(-1);

// The sample at a row's byte offset and a column, packed.
template <int kBits>
inline std::uint64_t PackedAt(const Layout& l, std::size_t row, int column) {
  const std::uint8_t* base = l.pixels + row;
  if constexpr (kBits == 24) {
    const std::uint8_t* p = base + 3 * static_cast<std::size_t>(column);
    return Packed(p[2], p[1], p[0]);
  } else if constexpr (kBits == 8) {
    return l.packed[base[column]];
  } else if constexpr (kBits == 4) {
    const std::uint8_t b = base[column >> 1];
    return l.packed[(column & 1) ? (b & 0x0F) : (b >> 4)];
  } else {
    return l.packed[(base[column >> 3] >> (7 - (column & 7))) & 1];
  }
}

template <int kBits>
inline QRgb ColorAt(const Layout& l, std::size_t row, int column) {
  const std::uint8_t* base = l.pixels + row;
  if constexpr (kBits == 24) {
    const std::uint8_t* p = base + 3 * static_cast<std::size_t>(column);
    return qRgb(p[2], p[1], p[0]);
  } else if constexpr (kBits == 8) {
    return l.colors[base[column]];
  } else if constexpr (kBits == 4) {
    const std::uint8_t b = base[column >> 1];
    return l.colors[(column & 1) ? (b & 0x0F) : (b >> 4)];
  } else {
    return l.colors[(base[column >> 3] >> (7 - (column & 7))) & 1];
  }
}

inline QRgb Mean(std::uint64_t sum, QRgb backdrop) {
  const int count = static_cast<int>(sum & 0xFFFF);
  if (count == 0) return backdrop;
  return qRgb(static_cast<int>(sum >> 48) / count, static_cast<int>((sum >> 32) & 0xFFFF) / count,
              static_cast<int>((sum >> 16) & 0xFFFF) / count);
}

// Fills rows [firstRow, endRow) of `out` (rows × columns, row after row) where out pixel (r, c)
// averages the samples at the n row offsets of r and the n columns of c. Memory is walked along a
// DIB row in the inner loop whichever way the picture is turned; the caller lays the result out.
template <int kBits>
void Average(const Layout& l, int n, const std::vector<std::size_t>& rowOf,
             const std::vector<int>& columnOf, QRgb backdrop, QRgb* out, int firstRow, int endRow,
             int columns) {
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(columns));
  out += static_cast<std::size_t>(firstRow) * columns;
  for (int r = firstRow; r < endRow; ++r, out += columns) {
    const std::size_t* sampleRows = &rowOf[static_cast<std::size_t>(r) * n];
    if (n == 1) {
      const std::size_t row = sampleRows[0];
      for (int c = 0; c < columns; ++c) {
        const int column = columnOf[c];
        out[c] = row == kOutside || column < 0 ? backdrop : ColorAt<kBits>(l, row, column);
      }
      continue;
    }
    std::fill(sums.begin(), sums.end(), 0);
    for (int s = 0; s < n; ++s) {
      const std::size_t row = sampleRows[s];
      if (row == kOutside) continue;
      const int* sampleColumns = columnOf.data();
      for (int c = 0; c < columns; ++c, sampleColumns += n) {
        std::uint64_t sum = 0;
        for (int k = 0; k < n; ++k)
          if (sampleColumns[k] >= 0) sum += PackedAt<kBits>(l, row, sampleColumns[k]);
        sums[c] += sum;
      }
    }
    for (int c = 0; c < columns; ++c) out[c] = Mean(sums[c], backdrop);
  }
}

}  // namespace

int SamplesAt(double zoom) {
  return zoom >= 1 ? 1 : std::min(4, static_cast<int>(std::ceil(1 / zoom - 1e-9)));
}

void DrawFramed(const FramedDib& picture, double zoom, QPointF origin, QRgb backdrop,
                QImage& target, int threads, bool nearest) {
  const int tw = target.width(), th = target.height();
  if (!picture.dib || zoom <= 0 || tw <= 0 || th <= 0) {
    target.fill(backdrop);
    return;
  }
  const Layout l = LayoutOf(ViewOfDib(picture.dib));
  const QSize frame = FrameSize(picture);
  const int n = nearest ? 1 : SamplesAt(zoom);
  // Frame coordinate of every sample along x and along y, -1 outside the picture.
  const auto axis = [&](int count, double start, int limit) {
    std::vector<int> at(static_cast<std::size_t>(count) * n);
    for (int t = 0; t < count; ++t)
      for (int s = 0; s < n; ++s) {
        const double f = start + (t + (s + 0.5) / n) / zoom;
        const int v = static_cast<int>(std::floor(f));
        at[static_cast<std::size_t>(t) * n + s] = v >= 0 && v < limit ? v : -1;
      }
    return at;
  };
  const std::vector<int> xs = axis(tw, origin.x(), frame.width());
  const std::vector<int> ys = axis(th, origin.y(), frame.height());
  // Frame x and y become a stored row and a column; which is which depends on the turn.
  // Not turned: stored row H - 1 - y, column x. Turned: stored row H - 1 - x, column W - 1 - y.
  const std::vector<int>& rowAxis = picture.turned ? xs : ys;
  const std::vector<int>& columnAxis = picture.turned ? ys : xs;
  std::vector<std::size_t> rowOf;
  rowOf.reserve(rowAxis.size());
  for (int v : rowAxis)
    rowOf.push_back(v < 0 ? kOutside : static_cast<std::size_t>(l.height - 1 - v) * l.stride);
  std::vector<int> columnOf;
  columnOf.reserve(columnAxis.size());
  for (int v : columnAxis) columnOf.push_back(v < 0 ? -1 : picture.turned ? l.width - 1 - v : v);

  // Turned, a DIB row runs down the target: fill the target's transpose, then lay it out.
  const int rows = picture.turned ? tw : th, columns = picture.turned ? th : tw;
  std::vector<QRgb> transposed;
  QRgb* out;
  if (picture.turned) {
    transposed.resize(static_cast<std::size_t>(rows) * columns);
    out = transposed.data();
  } else if (target.bytesPerLine() == tw * 4) {
    out = reinterpret_cast<QRgb*>(target.bits());
  } else {
    transposed.resize(static_cast<std::size_t>(rows) * columns);
    out = transposed.data();
  }
  const auto band = [&](int first, int end) {
    switch (l.bits) {
      case 24:
        return Average<24>(l, n, rowOf, columnOf, backdrop, out, first, end, columns);
      case 8:
        return Average<8>(l, n, rowOf, columnOf, backdrop, out, first, end, columns);
      case 4:
        return Average<4>(l, n, rowOf, columnOf, backdrop, out, first, end, columns);
      case 1:
        return Average<1>(l, n, rowOf, columnOf, backdrop, out, first, end, columns);
      default:
        std::fill(out + static_cast<std::size_t>(first) * columns,
                  out + static_cast<std::size_t>(end) * columns, backdrop);
    }
  };
  // Bands of rows on threads of their own; a thread that cannot be had leaves its band to this one.
  const int bands = std::clamp(threads, 1, std::max(1, rows / 16));
  std::vector<std::thread> helpers;
  std::vector<std::pair<int, int>> leftOver;
  for (int b = 1; b < bands; ++b) {
    const int first = rows * b / bands, end = rows * (b + 1) / bands;
    try {
      helpers.emplace_back(band, first, end);
    } catch (const std::system_error&) {
      leftOver.emplace_back(first, end);
    }
  }
  band(0, rows / bands);
  for (const auto& [first, end] : leftOver) band(first, end);
  for (std::thread& t : helpers) t.join();
  if (transposed.empty()) return;
  for (int ty = 0; ty < th; ++ty) {
    QRgb* line = reinterpret_cast<QRgb*>(target.scanLine(ty));
    if (picture.turned) {
      for (int tx = 0; tx < tw; ++tx) line[tx] = transposed[static_cast<std::size_t>(tx) * th + ty];
    } else {
      std::copy_n(&transposed[static_cast<std::size_t>(ty) * tw], tw, line);
    }
  }
}

}  // namespace fenrik
