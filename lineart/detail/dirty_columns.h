// A band swept on its own saw its neighbour's rows as they stood; once the neighbour has written
// them, the pixels a change can reach are decided again, row by row down the band. Shared by the
// stray-pixel cleanup and the thinning, which decide a pixel each in their own way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace fenrik::detail {

struct DirtyColumns {
  int a, b;  // inclusive
};

// Columns a..b, held within 1 .. width - 2, into a list built left to right.
inline void AddDirty(std::vector<DirtyColumns>& list, int a, int b, int width) {
  a = std::max(a, 1);
  b = std::min(b, width - 2);
  if (a > b) return;
  if (!list.empty() && a <= list.back().b + 1)
    list.back().b = std::max(list.back().b, b);
  else
    list.push_back({a, b});
}

// From the columns in `dirty` of row y0 down to row y1 (exclusive): each pixel in the list is
// decided again by redecide(x, y), and a change puts it and its two neighbours on the next row's
// list (the pixel to its right, which reads it, is taken next on the same row).
template <typename Redecide>
void RedecideDown(std::vector<DirtyColumns>& dirty, std::vector<DirtyColumns>& next, int width,
                  int y0, int y1, Redecide redecide) {
  for (int y = y0; y < y1 && !dirty.empty(); ++y) {
    next.clear();
    std::size_t i = 0;
    int x = dirty[0].a;
    while (x <= width - 2) {
      if (redecide(x, y)) {
        AddDirty(next, x - 1, x + 1, width);
        ++x;  // the pixel to the right reads this one
        continue;
      }
      ++x;
      while (i < dirty.size() && dirty[i].b < x) ++i;
      if (i == dirty.size()) break;
      x = std::max(x, dirty[i].a);
    }
    std::swap(dirty, next);
  }
}

}  // namespace fenrik::detail
