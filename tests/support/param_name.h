#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fenrik::testing {

// A case's text as a test name: letters and digits kept, every run of anything else one '_',
// none at either end, cut to `longest`. CTest, `ctest -R` and flake histories key on these names,
// so they come from what a case says, never from its bytes.
inline std::string ParamName(std::string_view text, std::size_t longest = 64) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
    if (name.size() >= longest) break;
  }
  return name.empty() ? "none" : name;
}

// INSTANTIATE_TEST_SUITE_P's name generator: each case named by what PrintTo says of it.
struct PrintedName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return ParamName(::testing::PrintToString(info.param));
  }
};

// The same after the case's place in its table, for tables whose cases differ only in
// punctuation that a name cannot hold.
struct NumberedName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return std::to_string(info.index) + "_" + ParamName(::testing::PrintToString(info.param));
  }
};

}  // namespace fenrik::testing
