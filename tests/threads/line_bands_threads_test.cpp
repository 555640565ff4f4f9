/*
 * Runs the same classify, thin and clean steps twice over a few synthetic sheets, first one after
 * another and then side by side, and compares the pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/thin.h"
#include "tests/support/lineart_reference.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

constexpr LineColors kColors{MakeColorRef(0, 0, 1), MakeColorRef(255, 0, 0),
                             MakeColorRef(255, 255, 255)};

// Several sheets classified and cleaned at once, as capture workers do, each on several threads of
// its own: each must come out as a lone one-thread run leaves it.
TEST(LineBandsThreads, SheetsClassifiedAndCleanedAtOnceOnSeveralThreadsEach) {
  constexpr int kSheets = 3;
  std::vector<UniqueDib> sheets, alone;
  for (int i = 0; i < kSheets; ++i) {
    sheets.push_back(SynthesizeSheet({700 + 40 * i, 900, 24, 21u + i}));
    ASSERT_TRUE(sheets.back());
    alone.push_back(ClassifySheet(ViewOfDib(sheets.back().get()), {200, 200, 200}, kColors, i % 2));
    ASSERT_TRUE(alone.back());
    // The workers below repeat these calls in the same order with the same indices. A change here
    // has to be made there too, or the comparison fails for reasons other than threading.
    ThinLine(alone.back().get(), 13, 11, 1);
    ThinLine(alone.back().get(), 12, 11, 1);
    CleanStrayPixels(alone.back().get(), 13, 11, 12, 1);
  }
  // Sized before the threads start, so each worker fills its own slot without a lock.
  std::vector<UniqueDib> several(kSheets);
  std::vector<std::thread> workers;
  for (int i = 0; i < kSheets; ++i)
    workers.emplace_back([&, i] {
      several[i] =
          ClassifySheet(ViewOfDib(sheets[i].get()), {200, 200, 200}, kColors, i % 2, {}, 2 + i);
      // An empty slot is reported by the main thread after the join.
      if (!several[i]) return;
      ThinLine(several[i].get(), 13, 11, 1);
      ThinLine(several[i].get(), 12, 11, 1);
      CleanStrayPixels(several[i].get(), 13, 11, 12, 2 + i);
    });
  for (std::thread& t : workers) t.join();
  for (int i = 0; i < kSheets; ++i) {
    ASSERT_TRUE(several[i]) << i;
    EXPECT_EQ(testing::PixelsOf(several[i].get()), testing::PixelsOf(alone[i].get())) << i;
  }
}

}  // namespace
}  // namespace fenrik
