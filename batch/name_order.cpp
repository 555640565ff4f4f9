#include "batch/name_order.h"

#include <algorithm>

namespace fenrik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// <0, 0 or >0 as `a` goes before, beside or after `b`, digit runs by value.
int CompareByValue(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t endA = i, endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      // Leading zeros carry no value; one digit stays so that "0" is a number.
      while (i + 1 < endA && a[i] == '0') ++i;
      while (j + 1 < endB && b[j] == '0') ++j;
      // Any number of digits: a longer run without leading zeros is the larger number.
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      if (const int c = a.substr(i, endA - i).compare(b.substr(j, endB - j)); c != 0) return c;
      i = endA;
      j = endB;
      continue;
    }
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NameOrderLess(std::string_view a, std::string_view b) {
  if (const int c = CompareByValue(a, b); c != 0) return c < 0;
  return a < b;
}

void SortByNameOrder(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end(),
            [](const std::string& a, const std::string& b) { return NameOrderLess(a, b); });
}

}  // namespace fenrik
