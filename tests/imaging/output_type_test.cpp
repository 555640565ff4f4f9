/*
 * Checks how an output path becomes its mask's path, what depth and codec a type number stands
 * for, and when a mask is written. Numbers outside 0 to 6 are tried too: the table lookup gives
 * null for them, while the mask rules still answer.
 */
#include "imaging/output_type.h"

#include <gtest/gtest.h>

#include "common/limits.h"

namespace fenrik {
namespace {

TEST(OutputType, MaskNames) {
  // Four characters are cut from the end whatever they are: "abcd" leaves an empty stem, and "abc"
  // is too short and gives no path.
  const struct {
    const char* output;
    const char* suffix;
    int type;
    std::optional<std::string> mask;
  } cases[] = {
      {"/out/a001.bmp", "_m", kBmp256, "/out/a001_m.bmp"},
      {"/out/a001.orp", "_m", kOrviaPair, "/out/a001.orl"},  // the suffix is not used
      {"/out/a001.png", "_k", kPng16, "/out/a001_k.png"},
      {"/out/a001.bmp", "", kBmpFull, "/out/a001.bmp"},
      {"/out/a001.bmp", "_m", 7, "/out/a001"},  // no list position: the bare stem
      {"abc", "_m", kBmp256, std::nullopt},
      {"abcd", "_m", kBmp256, "_m.bmp"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskPathFor(c.output, c.suffix, c.type), c.mask) << c.output << " " << c.type;

  // Replacing ".bmp" with "_m.bmp" adds two bytes, so this stem lands exactly on kMaxPathBytes and
  // one more letter gives no path.
  const std::string fits(kMaxPathBytes - 6, 'a');
  EXPECT_EQ(MaskPathFor(fits + ".bmp", "_m", kBmp256)->size(), kMaxPathBytes);
  EXPECT_EQ(MaskPathFor(fits + "a.bmp", "_m", kBmp256), std::nullopt);
}

TEST(OutputType, TheTableAndWhoWritesAMask) {
  // Indexed by type number.
  const int depths[] = {4, 4, 8, 24, 4, 8, 24};
  for (int t = 0; t <= 6; ++t) {
    ASSERT_NE(FindOutputType(t), nullptr) << t;
    EXPECT_EQ(FindOutputType(t)->depth, depths[t]) << t;
    EXPECT_EQ(FindOutputType(t)->codec, t >= 4 || t == 0 ? Codec::kPng : Codec::kBmp) << t;
  }
  EXPECT_EQ(FindOutputType(-1), nullptr);
  EXPECT_EQ(FindOutputType(7), nullptr);

  EXPECT_TRUE(WritesMask(kOrviaPair, false, false));
  EXPECT_FALSE(WritesMask(kOrviaPair, true, true));  // no processing writes the sheet alone
  EXPECT_FALSE(WritesMask(kBmp256, false, false));
  EXPECT_TRUE(WritesMask(kBmp256, true, false));
  EXPECT_TRUE(WritesMask(7, true, false));
  EXPECT_FALSE(WritesMask(7, false, false));
}

}  // namespace
}  // namespace fenrik
