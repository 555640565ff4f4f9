/*
 * Turns one scanned frame, top line first, into a packed bottom-up DIB. The sizes are checked
 * against the buffer before any pixel is read; then the format and depth choose a colour, grey or
 * raw conversion, and the resolution is written last, whichever was taken. Scanner lines and DIB
 * rows have strides of their own, so rows are copied one by one and the padding is zeroed.
 */
#include "scan/detail/sane_frame.h"

#include <cstring>
#include <limits>

#include "imaging/checks.h"

namespace fenrik {
namespace {

int BitsPerPixel(const FrameInfo& f) {
  return f.format == FrameFormat::kRgb ? 3 * f.depth : f.depth;
}

bool SizesFit(const FrameInfo& f, std::size_t size) {
  if (f.pixelsPerLine <= 0 || f.lines <= 0 || f.depth <= 0 || f.depth > 16) return false;
  if (!CheckPixelCeiling(f.pixelsPerLine, f.lines).ok()) return false;
  // Bits are rounded up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2. The 64-bit sums
  // keep wide lines from overflowing, and a negative bytesPerLine fails the next test before it is
  // cast to unsigned.
  const std::int64_t needed = (std::int64_t{f.pixelsPerLine} * BitsPerPixel(f) + 7) / 8;
  if (f.bytesPerLine < needed) return false;
  return std::uint64_t(f.bytesPerLine) * std::uint64_t(f.lines) <= size;
}

void SetResolution(DibHandle dib, int dpi) {
  if (dpi <= 0) return;
  // Dots per inch to pixels per metre, rounded to nearest: 300 gives 11811.02, stored as 11811.
  const auto ppm = static_cast<std::int32_t>(dpi * 10000 / 254.0 + 0.5);
  DibHeader(dib).biXPelsPerMeter = ppm;
  DibHeader(dib).biYPelsPerMeter = ppm;
}

// Scanner lines come top first; stored row 0 is the bottom one.
const std::uint8_t* Line(const FrameInfo& f, const std::uint8_t* data, int storedRow) {
  return data + std::size_t(f.lines - 1 - storedRow) * std::size_t(f.bytesPerLine);
}

DibHandle RawFrame(const FrameInfo& f, const std::uint8_t* data) {
  const int bits = BitsPerPixel(f);
  BitmapInfoHeader h{};
  h.biSize = sizeof h;
  h.biWidth = f.pixelsPerLine;
  h.biHeight = f.lines;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  const std::size_t stride = DibStride(f.pixelsPerLine, bits);
  const std::uint64_t image = std::uint64_t{stride} * std::uint64_t(f.lines);
  // biSizeImage has only 32 bits, so a larger image is refused rather than recorded with a
  // truncated size.
  if (image > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  h.biSizeImage = static_cast<std::uint32_t>(image);
  const std::size_t table = DibColorTableSize(h);
  UniqueDib block = AllocateDibBlock(sizeof h + table + image);
  if (!block) return nullptr;
  DibHandle dib = block.get();
  std::memcpy(dib, &h, sizeof h);
  std::memset(dib + sizeof h, 0, table);
  const std::size_t used = (std::size_t(f.pixelsPerLine) * bits + 7) / 8;
  for (int y = 0; y < f.lines; ++y) {
    std::uint8_t* row = DibPixels(dib) + std::size_t(y) * stride;
    std::memcpy(row, Line(f, data, y), used);
    std::memset(row + used, 0, stride - used);
  }
  return block.release();
}

}  // namespace

// The caller owns the returned block and must free it; the input data is only read and not kept.
DibHandle FrameToDib(const FrameInfo& f, const std::uint8_t* data, std::size_t size) {
  if (!data || !SizesFit(f, size)) return nullptr;
  const int w = f.pixelsPerLine;
  DibHandle dib = nullptr;
  if (f.format == FrameFormat::kRgb && f.depth == 8) {
    dib = CreateDib(w, f.lines, 24).release();
    if (!dib) return nullptr;
    const std::size_t stride = DibStride(w, 24);
    for (int y = 0; y < f.lines; ++y) {
      const std::uint8_t* src = Line(f, data, y);
      std::uint8_t* dst = DibPixels(dib) + std::size_t(y) * stride;
      for (int x = 0; x < w; ++x) {
        // The scanner sends red, green, blue and a DIB stores blue, green, red, so the outer two
        // samples trade places.
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
      std::memset(dst + 3 * w, 0, stride - 3 * std::size_t(w));
    }
  } else if (f.format == FrameFormat::kGray && (f.depth == 8 || f.depth == 1)) {
    dib = CreateDib(w, f.lines, f.depth).release();
    if (!dib) return nullptr;
    RgbQuad* table = DibColorTable(dib);
    if (f.depth == 8) {
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table[i] = RgbQuad{v, v, v, 0};
      }
    } else {
      table[0] = RgbQuad{255, 255, 255, 0};
      table[1] = RgbQuad{0, 0, 0, 0};
    }
    const std::size_t stride = DibStride(w, f.depth);
    const std::size_t used = (std::size_t(w) * f.depth + 7) / 8;
    for (int y = 0; y < f.lines; ++y) {
      std::uint8_t* dst = DibPixels(dib) + std::size_t(y) * stride;
      std::memcpy(dst, Line(f, data, y), used);
      std::memset(dst + used, 0, stride - used);
      // Bits past the last pixel of a 1-bit line are whatever the scanner left there.
      if (f.depth == 1 && w % 8 != 0)
        dst[used - 1] &= static_cast<std::uint8_t>(0xFF << (8 - w % 8));
    }
  } else {
    dib = RawFrame(f, data);
    if (!dib) return nullptr;
  }
  SetResolution(dib, f.dpi);
  return dib;
}

}  // namespace fenrik
