/*
 * Describes a packed DIB in place, copying no pixels, so the block must outlive the view; also
 * picks a colour table's lightest entry by unweighted channel sum.
 */
#include "imaging/image_view.h"

#include <algorithm>

namespace fenrik {

ImageView ViewOfDib(const std::uint8_t* dib) {
  ImageView v;
  if (!dib) return v;
  const BitmapInfoHeader& h = DibHeader(dib);
  const bool topDown = h.biHeight < 0;
  v.width = h.biWidth;
  v.height = topDown ? -h.biHeight : h.biHeight;
  v.bits = h.biBitCount;
  v.palette = {DibColorTable(dib), DibColorCount(dib)};
  const auto stride = static_cast<std::ptrdiff_t>(DibStride(v.width, v.bits));
  const std::uint8_t* first = DibPixels(dib);  // the first row stored
  if (topDown) {
    v.stride = -stride;
    // The bottom row is stored last here: with height 3 and a row length of 8, rows starts 16
    // bytes in and steps by -8.
    v.rows = v.height > 0 ? first + (v.height - 1) * stride : first;
  } else {
    v.stride = stride;
    v.rows = first;
  }
  return v;
}

std::uint8_t LightestIndex(std::span<const RgbQuad> palette) {
  const std::size_t n = std::min<std::size_t>(palette.size(), 256);
  std::size_t best = 0;
  int light = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const int l = palette[i].rgbBlue + palette[i].rgbGreen + palette[i].rgbRed;
    if (l > light) light = l, best = i;
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace fenrik
