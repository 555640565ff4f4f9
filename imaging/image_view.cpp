#include "imaging/image_view.h"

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
    v.rows = v.height > 0 ? first + (v.height - 1) * stride : first;
  } else {
    v.stride = stride;
    v.rows = first;
  }
  return v;
}

}  // namespace fenrik
