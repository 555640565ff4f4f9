/*
 * Writes images of three depths one by one, then again from eight threads, and compares the files
 * byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "imaging/png_writer.h"
#include "tests/support/dib_fixtures.h"

namespace fenrik {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Workers write at once; each file must come out as the same image written alone.
TEST(PngWriterThreads, ConcurrentWritesMatchLoneWrites) {
  testing::TempDir dir;
  constexpr int kWorkers = 8;
  std::vector<UniqueDib> images;
  for (int i = 0; i < kWorkers; ++i) {
    // Images 0, 3 and 6 have 24 bits, 1, 4 and 7 have 8, and 2 and 5 have 4, so different depths
    // are written at the same time.
    const int bits = i % 3 == 0 ? 24 : i % 3 == 1 ? 8 : 4;
    images.emplace_back(CreateDib(97 + i, 61, bits));
    const BitmapInfoHeader& h = DibHeader(images.back().get());
    // Multiplies before dividing, so each image gets its own pattern: byte 100 is 300 / 7 = 42 in
    // image 0 and 1000 / 7 = 142 in image 7.
    for (std::size_t k = 0; k < h.biSizeImage; ++k)
      DibPixels(images.back().get())[k] = static_cast<std::uint8_t>(k * (i + 3) / 7);
  }
  for (int i = 0; i < kWorkers; ++i)
    ASSERT_TRUE(WritePng(images[i].get(), dir / ("alone" + std::to_string(i) + ".png")).ok());
  std::vector<std::thread> workers;
  // Holds int, not bool: vector<bool> packs neighbours into shared words, and workers setting them
  // would race.
  std::vector<int> ok(kWorkers, 0);
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&, i] {
      ok[i] = WritePng(images[i].get(), dir / ("together" + std::to_string(i) + ".png")).ok();
    });
  for (std::thread& t : workers) t.join();
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_TRUE(ok[i]);
    EXPECT_EQ(Slurp(dir / ("together" + std::to_string(i) + ".png")),
              Slurp(dir / ("alone" + std::to_string(i) + ".png")))
        << i;
  }
}

}  // namespace
}  // namespace fenrik
