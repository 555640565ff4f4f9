#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fenrik {

// The order in which picked or given files enter the file list, and so are numbered: names
// compared byte by byte, except that runs of digits compare by their value, so "a2" comes before
// "a10". Runs of equal value ("a01", "a1") fall back to byte order, so the order stays total.
bool NameOrderLess(std::string_view a, std::string_view b);

// Sorts paths into that order.
void SortByNameOrder(std::vector<std::string>& paths);

}  // namespace fenrik
