/*
 * Fills message templates in one pass over the template, so text put in by an argument is not
 * itself searched for fields.
 */
#include "common/text.h"

namespace fenrik {

std::string FillText(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size() + 64);
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // With the single argument 3, "%d,%d" becomes "3,%d".
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
        next != args.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace fenrik
