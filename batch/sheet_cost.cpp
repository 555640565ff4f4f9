#include "batch/sheet_cost.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/regular_file.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_layout.h"
#include "imaging/dib.h"

namespace fenrik {
namespace {

constexpr std::size_t kHeadBytes = 64 << 10;  // as the BMP loader's first read

std::uint64_t ImageBytes(std::int64_t w, std::int64_t h, int bits) {
  if (w <= 0 || h <= 0 || bits <= 0) return 0;
  const std::uint64_t stride = (std::uint64_t(w) * std::uint64_t(bits) + 31) / 32 * 4;
  return stride * std::uint64_t(h) + 40 + 4 * 256;
}

}  // namespace

std::optional<SheetShape> ProbeSheetShape(const std::string& path) {
  RegularFile file = OpenRegularFile(path);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kHeadBytes)));
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(file.fd.get(), head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  bmp::Layout L;
  if (!bmp::ParseLayout(head, file.size, L).empty()) return std::nullopt;
  SheetShape shape;
  shape.width = L.width;
  shape.height = L.height;
  shape.bits = static_cast<int>(L.bits);
  // RLE rows, or a table past the first read: the loader holds the whole file while it decodes.
  if (bmp::IsRle(L) || L.pixelOffset > head.size()) shape.readBuffer = file.size;
  return shape;
}

SheetShape ShapeOfDib(const std::uint8_t* dib) {
  const BitmapInfoHeader& h = DibHeader(dib);
  return {h.biWidth, h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight, h.biBitCount, 0};
}

std::uint64_t SheetWorkingSet(const SheetShape& shape, const SheetWork& work) {
  const std::int64_t w = shape.width, h = shape.height;
  const std::uint64_t sheet = ImageBytes(w, h, shape.bits);
  const std::uint64_t loading = sheet + shape.readBuffer;
  // A sheet of a depth the job does not take is loaded, then refused.
  if (shape.bits != 8 && shape.bits != 24) return loading;
  // The composite widens an 8-bit sheet: both are held while it is copied.
  std::uint64_t held = sheet, widening = 0;
  if (work.composite && shape.bits == 8) {
    held = ImageBytes(w, h, 24);
    widening = sheet + held;
  }
  if (!work.processing) return std::max({loading, widening, held});
  const std::uint64_t classified = ImageBytes(w, h, 8);
  const std::uint64_t output = work.outputBits > 0 ? ImageBytes(w, h, work.outputBits) : 0;
  const std::uint64_t mask = work.mask ? ImageBytes(w, h, 8) : 0;
  // The output of another depth is a copy made while the classified image still lives; the
  // mask is made from the sheet once the output exists.
  const std::uint64_t converting = classified + (work.outputBits != 8 ? output : 0);
  const std::uint64_t masking = (work.outputBits == 8 ? classified : output) + mask;
  return std::max({loading, widening, held + std::max(converting, masking)});
}

}  // namespace fenrik
