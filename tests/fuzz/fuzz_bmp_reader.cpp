#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/bmp_file.h"
#include "imaging/dib.h"

// Any bytes: the reader refuses with a reason or delivers a block the layout rules can walk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fenrik::BmpLoadResult r = fenrik::ReadBmp(std::span<const std::uint8_t>(data, size));
  if (!r.dib) {
    if (r.result.reason.empty()) __builtin_trap();
    return 0;
  }
  const std::uint8_t* dib = r.dib.get();
  const fenrik::BitmapInfoHeader& h = fenrik::DibHeader(dib);
  if (h.biWidth <= 0 || h.biHeight <= 0) __builtin_trap();
  if (h.biSizeImage != fenrik::DibStride(h.biWidth, h.biBitCount) * h.biHeight) __builtin_trap();
  // Touch every byte of the block, so a block shorter than its header says shows up under ASan.
  unsigned sum = 0;
  for (std::size_t i = 0, n = fenrik::DibBlockSize(dib); i < n; ++i) sum += dib[i];
  return static_cast<int>(sum & 0);
}
