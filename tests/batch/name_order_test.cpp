#include "batch/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace fenrik {
namespace {

// Each list is in the expected order; sorting any shuffle of it must give it back.
const std::vector<std::vector<std::string>> kOrdered = {
    {"a1.bmp", "a2.bmp", "a10.bmp", "a100.bmp"},
    {"cut9.bmp", "cut09x.bmp", "cut10.bmp"},
    // Equal values fall back to bytes: more leading zeros first ('0' < '1').
    {"a001.bmp", "a01.bmp", "a1.bmp", "a2.bmp"},
    {"0.bmp", "00.bmp", "1.bmp"},
    // Numbers longer than any integer type.
    {"s99999999999999999999.bmp", "s100000000000000000000.bmp"},
    // Several runs: the first that differs decides.
    {"/sc1/c2.bmp", "/sc1/c10.bmp", "/sc2/c1.bmp", "/sc10/c1.bmp"},
    // Digits against other bytes: byte order, as without digit runs.
    {"a-1.bmp", "a.bmp", "a1.bmp", "aA.bmp", "ab.bmp"},
    // A prefix goes first; UTF-8 after ASCII.
    {"a", "a1", "a1b", "b", "ア1.bmp", "ア2.bmp"},
};

TEST(NameOrderTest, SortsDigitRunsByValue) {
  std::mt19937 random(7);
  for (const auto& ordered : kOrdered) {
    for (int round = 0; round < 5; ++round) {
      std::vector<std::string> shuffled = ordered;
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      SortByNameOrder(shuffled);
      EXPECT_EQ(shuffled, ordered);
    }
  }
}

TEST(NameOrderTest, IsAStrictOrder) {
  std::vector<std::string> all;
  for (const auto& ordered : kOrdered) all.insert(all.end(), ordered.begin(), ordered.end());
  for (const std::string& a : all) {
    EXPECT_FALSE(NameOrderLess(a, a)) << a;
    for (const std::string& b : all) {
      if (a != b) {
        EXPECT_NE(NameOrderLess(a, b), NameOrderLess(b, a)) << a << " " << b;
      }
      for (const std::string& c : all) {
        if (NameOrderLess(a, b) && NameOrderLess(b, c)) {
          EXPECT_TRUE(NameOrderLess(a, c)) << a << " " << b << " " << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace fenrik
