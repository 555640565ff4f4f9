#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "lineart/classify.h"
#include "lineart/thin.h"
#include "tests/support/lineart_reference.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

// Several sheets thinned at once, as capture workers do, each sheet on several threads of its
// own: each must come out as a lone one-thread thinning leaves it.
TEST(ThinLineThreads, SheetsThinnedAtOnceOnSeveralThreadsEach) {
  constexpr int kSheets = 3;
  std::vector<UniqueDib> sheets, alone;
  for (int i = 0; i < kSheets; ++i) {
    UniqueDib sheet = SynthesizeSheet({640 + 40 * i, 820, 24, 11u + i});
    PaintSolidDisc(sheet.get(), 300, 400, 60);
    sheets.push_back(ClassifySheet(
        ViewOfDib(sheet.get()), {200, 200, 200},
        {MakeColorRef(0, 0, 1), MakeColorRef(255, 0, 0), MakeColorRef(255, 255, 255)}, i % 2));
    ASSERT_TRUE(sheets.back());
    alone.emplace_back(AllocateDibBlock(DibBlockSize(sheets.back().get())));
    std::memcpy(alone.back().get(), sheets.back().get(), DibBlockSize(sheets.back().get()));
    ThinLine(alone.back().get(), 13, 11, 1);
    ThinLine(alone.back().get(), 12, 11, 1);
  }
  std::vector<std::thread> workers;
  for (int i = 0; i < kSheets; ++i)
    workers.emplace_back([&, i] {
      ThinLine(sheets[i].get(), 13, 11, 2 + i);
      ThinLine(sheets[i].get(), 12, 11, 2 + i);
    });
  for (std::thread& t : workers) t.join();
  for (int i = 0; i < kSheets; ++i)
    EXPECT_EQ(testing::PixelsOf(sheets[i].get()), testing::PixelsOf(alone[i].get())) << i;
}

}  // namespace
}  // namespace fenrik
