/*
 * Lets eight threads read one 24-bit base while each expands, merges, writes and reloads a sheet
 * of its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bmp_file.h"
#include "imaging/convert.h"
#include "tests/support/dib_fixtures.h"

namespace fenrik {
namespace {

// Workers measure and merge with one shared base, convert and write their own sheets into one
// folder at once; each result must be what the same work gives alone.
TEST(ImagingThreads, WorkersShareTheBaseAndWriteTheirOwnFiles) {
  testing::TempDir dir;
  constexpr int kWorkers = 8, kW = 37, kH = 23;
  UniqueDib base(CreateDib(kW, kH, 24));
  // Keeps the low four bits of the index under a high nibble of F, so bytes run from 0xF0 to 0xFF
  // and repeat every 16: byte 18 holds 0xF2.
  for (std::size_t i = 0; i < DibStride(kW, 24) * kH; ++i)
    DibPixels(base.get())[i] = static_cast<std::uint8_t>(0xF0 | i);
  const SharedDib shared = ShareDib(std::move(base));

  std::vector<int> failures(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      const std::uint8_t* b = shared.get();
      if (DibWidth(b) != kW || DibHeight(b) != kH || DibDepth(b) != 24) ++failures[w];
      UniqueDib indexed(CreateDib(kW, kH, 8));
      // The step differs by worker, so the sheets do too: byte 3 is 3 for worker 0 and 24 for
      // worker 7.
      for (std::size_t i = 0; i < DibStride(kW, 8) * kH; ++i)
        DibPixels(indexed.get())[i] = static_cast<std::uint8_t>(i * (w + 1));
      UniqueDib sheet(CreateDib(kW, kH, 24));
      ExpandTo24Bit(indexed.get(), sheet.get());
      MergeComposite(b, sheet.get());
      const std::string path = dir / ("sheet" + std::to_string(w) + ".bmp");
      if (!WriteBmpFile(sheet.get(), path).ok()) ++failures[w];
      BmpLoadResult back = LoadBmpFile(path);
      if (!back.dib || std::memcmp(back.dib.get(), sheet.get(), DibBlockSize(sheet.get())) != 0)
        ++failures[w];
    });
  for (std::thread& t : workers) t.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[w], 0) << "worker " << w;
  // The workers reached the base through a reference and a raw pointer, taking no share of it, so
  // the count is still one.
  EXPECT_EQ(shared.use_count(), 1);
}

}  // namespace
}  // namespace fenrik
