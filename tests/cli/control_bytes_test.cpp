#include "cli/control_bytes.h"

#include <gtest/gtest.h>

namespace fenrik {
namespace {

TEST(EscapeControlBytes, ShowsWhatATerminalWouldObeyAndKeepsTheRest) {
  struct Case {
    std::string_view text;
    const char* shown;
  };
  const Case cases[] = {
      {"/scans/a001.bmp", "/scans/a001.bmp"},
      {"絵ｶﾀｶﾅ???.bmp\nﾌｧｲﾙ=x", "絵ｶﾀｶﾅ???.bmp\nﾌｧｲﾙ=x"},  // the line break is the message's
      {"a\x1b[2Jb.bmp", "a\\x1b[2Jb.bmp"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"over\rwrite\ttab\x7f", "over\\x0dwrite\\x09tab\\x7f"},
      {std::string_view("nul\0byte", 8), "nul\\x00byte"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},                             // C1 CSI as UTF-8
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},      // U+00A0, é: printable
      {"bad\xff\xfe", "bad\\xff\\xfe"},              // no UTF-8
      {"\xe3\x81", "\\xe3\\x81"},                    // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},      // U+1F600
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"c:\\out\\", "c:\\out\\"},                    // backslashes stay as typed
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace fenrik
