/*
 * Checks that FillText fills fields from left to right and treats arguments as plain data.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace fenrik {
namespace {

TEST(FillText, FieldsTakeArgumentsAsData) {
  struct Case {
    const char* text;
    std::initializer_list<std::string_view> args;
    const char* want;
  };
  // The "%d%s" inside the first argument is not filled again, and a field without an argument
  // stays as written.
  const Case cases[] = {
      {"%sの書き込みに失敗しました", {"/tmp/a%d%s.bmp"}, "/tmp/a%d%s.bmpの書き込みに失敗しました"},
      {"元画像=(%d,%d) 今回の画像=(%d,%d)",
       {"100", "50", "100", "60"},
       "元画像=(100,50) 今回の画像=(100,60)"},
      {"%s and %s", {"one"}, "one and %s"},
      {"100%", {}, "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(FillText(c.text, c.args), c.want) << c.text;
}

}  // namespace
}  // namespace fenrik
