/*
 * Checks FormatDevice on one device record: the default line, single fields, escapes and text that
 * names no field.
 */
#include "cli/device_format.h"

#include <gtest/gtest.h>

namespace fenrik::cli {
namespace {

TEST(DeviceFormatTest, FillsTheFieldsAndKeepsThemApart) {
  // The tab inside the type must come out as a space, or the default line would split into five
  // columns.
  const DeviceFields d{"epson2:net:10.0.0.7", "Epson", "GT-X980 Pro", "flatbed\tscanner"};
  struct Case {
    const char* format;
    const char* line;
  };
  const Case cases[] = {
      {kDefaultDeviceFormat, "epson2:net:10.0.0.7\tEpson\tGT-X980 Pro\tflatbed scanner\n"},
      {"%i %d%n", "3 epson2:net:10.0.0.7\n"},
      {"[%m]\\t100%%\\\\", "[GT-X980 Pro]\t100%\\"},
      {"%x %", "%x %"},  // unknown fields stay as typed
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDevice(c.format, d, 3), c.line) << c.format;
}

}  // namespace
}  // namespace fenrik::cli
