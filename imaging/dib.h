#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fenrik {

// One packed DIB in one block: header, colour table, pixel rows bottom row first, each row padded
// to 4 bytes. The handle is the block's address; locking and unlocking have nothing to do.
using DibHandle = std::uint8_t*;

// COLORREF: red in the low byte, then green, then blue.
using ColorRef = std::uint32_t;
constexpr ColorRef MakeColorRef(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ColorRef{r} | ColorRef{g} << 8 | ColorRef{b} << 16;
}
constexpr std::uint8_t RedOf(ColorRef c) { return c & 0xFF; }
constexpr std::uint8_t GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

struct BitmapInfoHeader {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct RgbQuad {
  std::uint8_t rgbBlue;
  std::uint8_t rgbGreen;
  std::uint8_t rgbRed;
  std::uint8_t rgbReserved;
};
static_assert(sizeof(RgbQuad) == 4);

struct StockColor {
  std::uint8_t red, green, blue;
};

// The 20 colours of the platform's stock default palette, and the map from a colour-table entry
// to the stock colour it takes.
extern const std::array<StockColor, 20> kStockColors;
extern const std::array<std::uint8_t, 256> kStockColorMap;

// Row length in bytes: ((width × bits + 31) / 32) × 4.
constexpr std::size_t DibStride(std::int64_t width, int bits) {
  return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

// 4 × biClrUsed, or 4 × 2^bits up to 8 bits when biClrUsed is 0, else 0.
std::size_t DibColorTableSize(const BitmapInfoHeader& header);

inline BitmapInfoHeader& DibHeader(std::uint8_t* dib) {
  return *reinterpret_cast<BitmapInfoHeader*>(dib);
}
inline const BitmapInfoHeader& DibHeader(const std::uint8_t* dib) {
  return *reinterpret_cast<const BitmapInfoHeader*>(dib);
}
inline RgbQuad* DibColorTable(std::uint8_t* dib) {
  return reinterpret_cast<RgbQuad*>(dib + DibHeader(dib).biSize);
}
inline const RgbQuad* DibColorTable(const std::uint8_t* dib) {
  return reinterpret_cast<const RgbQuad*>(dib + DibHeader(dib).biSize);
}
// Block start + biSize + colour table.
inline std::uint8_t* DibPixels(std::uint8_t* dib) {
  return dib + DibHeader(dib).biSize + DibColorTableSize(DibHeader(dib));
}
inline const std::uint8_t* DibPixels(const std::uint8_t* dib) {
  return dib + DibHeader(dib).biSize + DibColorTableSize(DibHeader(dib));
}
// Entries in the colour table (DibColorTableSize / 4).
inline std::size_t DibColorCount(const std::uint8_t* dib) {
  return DibColorTableSize(DibHeader(dib)) / 4;
}
// The header's width, height (negative for a top-down block) and bits per pixel.
inline int DibWidth(const std::uint8_t* dib) { return DibHeader(dib).biWidth; }
inline int DibHeight(const std::uint8_t* dib) { return DibHeader(dib).biHeight; }
inline int DibDepth(const std::uint8_t* dib) { return DibHeader(dib).biBitCount; }
// Bytes of the whole block: header, colour table and |height| rows.
std::size_t DibBlockSize(const std::uint8_t* dib);

// Releases a block made by CreateDib, AllocateDibBlock or a sheet reader. Null is ignored.
void FreeDib(DibHandle dib);

struct DibDeleter {
  void operator()(std::uint8_t* dib) const { FreeDib(dib); }
};
// The one owner of an image.
using UniqueDib = std::unique_ptr<std::uint8_t, DibDeleter>;

// A new image with header and stock colour table filled and the pixels not cleared; null when
// the sizes are not positive, pass the pixel ceiling, overflow, or the block cannot be allocated.
UniqueDib CreateDib(int width, int height, int bits);

// A raw block of `bytes` for a reader that fills header and all itself; null when it cannot be had.
UniqueDib AllocateDibBlock(std::size_t bytes);
// An image read by several holders (the composite base); the last holder frees it.
using SharedDib = std::shared_ptr<const std::uint8_t>;
SharedDib ShareDib(UniqueDib dib);
// A block of its own with the same bytes; null when it cannot be allocated.
UniqueDib CopyDib(const std::uint8_t* dib);

}  // namespace fenrik
