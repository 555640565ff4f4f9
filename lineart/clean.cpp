#include "lineart/clean.h"

#include <cstddef>
#include <cstring>

#include "imaging/dib.h"

namespace fenrik {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

}  // namespace

void CleanStrayPixels(std::uint8_t* image, int boundary, int background, int main) {
  const BitmapInfoHeader& h = DibHeader(image);
  if (h.biBitCount != 8 || h.biWidth < 3 || h.biHeight < 3) return;
  const int w = h.biWidth;
  const std::size_t stride = DibStride(w, 8);
  const std::uint8_t bd = static_cast<std::uint8_t>(boundary);
  const std::uint8_t bg = static_cast<std::uint8_t>(background);
  const std::uint8_t mn = static_cast<std::uint8_t>(main);
  const std::uint64_t allGround = kOnes * bg;
  std::uint8_t* px = DibPixels(image);

  for (int y = 1; y <= h.biHeight - 2; ++y) {
    std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* dn = row - stride;
    const std::uint8_t* up = row + stride;
    int x = 1;
    while (x <= w - 2) {
      // Most of a sheet is background: step over it eight pixels at a time.
      if (x + 8 <= w - 1) {
        std::uint64_t word;
        std::memcpy(&word, row + x, 8);
        if (word == allGround) {
          x += 8;
          continue;
        }
      }
      const std::uint8_t p = row[x];
      if (p != bg) {
        const std::uint8_t v[8] = {dn[x - 1],  dn[x],     dn[x + 1], row[x - 1],
                                   row[x + 1], up[x - 1], up[x],     up[x + 1]};
        int ground = 0, mains = 0, bounds = 0;
        for (std::uint8_t n : v) {
          ground += n == bg;
          mains += n == mn;
          bounds += n == bd;
        }
        if (p == mn && mains == 0)
          row[x] = ground >= 4 ? bg : bd;
        else if (p == bd && bounds == 0)
          row[x] = ground >= 4 ? bg : mn;
      }
      ++x;
    }
  }
}

}  // namespace fenrik
