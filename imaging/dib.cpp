#include "imaging/dib.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "imaging/checks.h"

namespace fenrik {

const std::array<StockColor, 20> kStockColors = {{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

namespace {
constexpr std::array<std::uint8_t, 256> BuildStockColorMap() {
  std::array<std::uint8_t, 256> map{};
  for (int i = 0; i < 256; ++i) {
    if (i < 10)
      map[i] = static_cast<std::uint8_t>(i);
    else if (i >= 246)
      map[i] = static_cast<std::uint8_t>(i - 236);
    else
      map[i] = 0;
  }
  return map;
}
}  // namespace

const std::array<std::uint8_t, 256> kStockColorMap = BuildStockColorMap();

std::size_t DibColorTableSize(const BitmapInfoHeader& header) {
  if (header.biClrUsed != 0) return std::size_t{4} * header.biClrUsed;
  if (header.biBitCount <= 8) return std::size_t{4} << header.biBitCount;
  return 0;
}

std::size_t DibBlockSize(const std::uint8_t* dib) {
  const BitmapInfoHeader& h = DibHeader(dib);
  const std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  return h.biSize + DibColorTableSize(h) + DibStride(h.biWidth, h.biBitCount) * rows;
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

UniqueDib AllocateDibBlock(std::size_t bytes) {
  if (bytes < sizeof(BitmapInfoHeader)) return nullptr;
  if (bytes < 2 * kHugePage) return UniqueDib(static_cast<DibHandle>(std::malloc(bytes)));
  // A sheet's block is a fresh mapping each time (the batch tool hands large blocks back to the
  // system): in huge pages it is filled with a few hundred faults less per megabyte. Aligned so
  // that every whole 2 MiB of it can be one; the tail stays in small pages.
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // advice only: failure is harmless
#endif
  return UniqueDib(static_cast<DibHandle>(p));
}

void FreeDib(DibHandle dib) { std::free(dib); }

UniqueDib CreateDib(int width, int height, int bits) {
  if (width <= 0 || height <= 0 || bits <= 0 || bits > 32) return nullptr;
  if (!CheckPixelCeiling(width, height).ok()) return nullptr;
  const int colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  const std::uint64_t image = std::uint64_t{DibStride(width, bits)} * std::uint64_t(height);
  if (image > std::numeric_limits<std::uint32_t>::max()) return nullptr;

  BitmapInfoHeader h{};
  h.biSize = sizeof(BitmapInfoHeader);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  h.biCompression = 0;
  h.biSizeImage = static_cast<std::uint32_t>(image);
  h.biClrUsed = static_cast<std::uint32_t>(colors);

  UniqueDib block = AllocateDibBlock(sizeof h + DibColorTableSize(h) + image);
  if (!block) return nullptr;
  DibHandle dib = block.get();
  std::memcpy(dib, &h, sizeof h);
  // The pixels are left for the caller to write, but the bytes that pad each row are zeroed once:
  // no caller writes them, and files must not carry whatever the allocator left there.
  const std::size_t stride = DibStride(width, bits);
  const std::size_t used = (std::size_t(width) * bits + 7) / 8;
  if (used < stride) {
    std::uint8_t* row = DibPixels(dib);
    for (int y = 0; y < height; ++y, row += stride) std::memset(row + used, 0, stride - used);
  }
  RgbQuad* table = DibColorTable(dib);
  for (int i = 0; i < colors; ++i) {
    const StockColor& s = kStockColors[kStockColorMap[i]];
    table[i] = RgbQuad{s.blue, s.green, s.red, 0};
  }
  return block;
}

SharedDib ShareDib(UniqueDib dib) {
  return SharedDib(dib.release(), [](const std::uint8_t* p) { FreeDib(const_cast<DibHandle>(p)); });
}

UniqueDib CopyDib(const std::uint8_t* dib) {
  const std::size_t n = DibBlockSize(dib);
  UniqueDib copy = AllocateDibBlock(n);
  if (copy) std::memcpy(copy.get(), dib, n);
  return copy;
}

}  // namespace fenrik
