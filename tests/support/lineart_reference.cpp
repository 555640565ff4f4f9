/*
 * Thins lines and cleans stray pixels one pixel at a time, giving results to compare other
 * implementations with. Both sweeps change the image in place through At and leave its outermost
 * pixels out of their visits, so all eight neighbours can be read without bounds checks. Because
 * of the in-place writes, the visiting order is part of the result.
 */
#include "tests/support/lineart_reference.h"

#include <array>

namespace fenrik::testing {
namespace {

// Counts the separate groups of set neighbours around a pixel, looking at each unset side followed
// by a set slot. f[8] must repeat f[0] to close the ring. With only right and left set the count
// is 2: removing the pixel would split the line.
int Crossings(const std::array<int, 9>& f) {
  int c = 0;
  for (int i = 0; i < 4; ++i)
    if (f[2 * i] == 0 && (f[2 * i + 1] == 1 || f[2 * i + 2] == 1)) ++c;
  return c;
}

}  // namespace

std::uint8_t& At(std::uint8_t* image, int x, int y) {
  const int w = DibHeader(image).biWidth;
  return DibPixels(image)[static_cast<std::size_t>(y) * DibStride(w, 8) + x];
}

UniqueDib MakeIndexImage(int width, int height, std::uint8_t fill) {
  UniqueDib dib(CreateDib(width, height, 8));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) At(dib.get(), x, y) = fill;
  return dib;
}

std::vector<std::uint8_t> PixelsOf(const std::uint8_t* image) {
  const BitmapInfoHeader& h = DibHeader(image);
  const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
  // Rounded up to whole bytes: a 1-bit row of 10 pixels gives 2 bytes of its stride.
  const std::size_t bytes = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 7) / 8;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < h.biHeight; ++y) {
    const std::uint8_t* row = DibPixels(image) + y * stride;
    out.insert(out.end(), row, row + bytes);
  }
  return out;
}

int ReferenceThinLine(std::uint8_t* image, int line, int background) {
  const int L = line & 0xFF, G = background & 0xFF;
  const int w = DibHeader(image).biWidth, h = DibHeader(image).biHeight;
  // Slot k: right, lower right, below, lower left, left, upper left, above, upper right.
  const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  // Too small to visit, or a class that could never shrink: left alone.
  if (w < 3 || h < 3 || L == G || L == 255) return 0;
  int passes = 0;
  while (true) {
    ++passes;
    int removals = 0;
    for (int y = 1; y <= h - 2; ++y) {
      for (int x = 1; x <= w - 2; ++x) {
        if (At(image, x, y) != L) continue;
        std::array<int, 9> f{};
        int n = 0, p = 0;
        for (int k = 0; k < 8; ++k) {
          const int v = At(image, x + dx[k], y + dy[k]);
          // 255 marks a pixel removed earlier in this pass. It still counts as set, so the pass
          // judges the shape it began with, while `p` counts only line pixels still standing.
          f[k] = (v == L || v == 255) ? 1 : 0;
          n += f[k];
          p += v == L;
        }
        f[8] = f[0];
        // Kept are pixels with all four sides set, line ends and lone pixels, those with no line
        // neighbour left, and those joining separate groups.
        bool keep = (f[0] && f[2] && f[4] && f[6]) || n < 2 || p == 0 || Crossings(f) != 1;
        // The pixel at y - 1 was visited before this one. If it was removed, the test is repeated
        // with it gone, so that two removals in one pass can't break a line together. The slot is
        // set again for the left-hand test below.
        if (!keep && At(image, x, y - 1) == 255) {
          f[2] = 0;
          if (Crossings(f) != 1)
            keep = true;
          else
            f[2] = 1;
        }
        if (!keep && At(image, x - 1, y) == 255) {
          f[4] = 0;
          if (Crossings(f) != 1) keep = true;
        }
        if (keep) continue;
        At(image, x, y) = 255;
        ++removals;
      }
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(image, x, y) == 255) At(image, x, y) = static_cast<std::uint8_t>(G);
    // The final pass, which removes nothing, is counted too: an image with nothing to thin returns
    // 1. Every other pass takes at least one line pixel, so the loop ends.
    if (removals == 0) return passes;
  }
}

void ReferenceCleanStrayPixels(std::uint8_t* image, int boundary, int background, int main) {
  const int w = DibHeader(image).biWidth, h = DibHeader(image).biHeight;
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      const int p = At(image, x, y);
      if (p == background) continue;
      int b = 0, mains = 0, bounds = 0;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
          if (i == 0 && j == 0) continue;
          const int v = At(image, x + i, y + j);
          b += v == background;
          mains += v == main;
          bounds += v == boundary;
        }
      }
      // A main pixel with no main neighbour becomes background when at least four neighbours are
      // background, else boundary: 5 gives background, 3 gives boundary. Later pixels see the new
      // value.
      if (p == main && mains == 0)
        At(image, x, y) = static_cast<std::uint8_t>(b >= 4 ? background : boundary);
      else if (p == boundary && bounds == 0)
        At(image, x, y) = static_cast<std::uint8_t>(b >= 4 ? background : main);
    }
  }
}

}  // namespace fenrik::testing
