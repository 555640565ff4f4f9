/*
 * Writes masks one by one, then all together with one path that cannot be opened, and compares the
 * files byte for byte.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "lineart/line_mask.h"
#include "output/save_image.h"
#include "tests/support/dib_fixtures.h"

namespace fenrik {
namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Masks of several sheets built and saved at once, as capture workers do, one of them failing:
// each file must be what a lone call writes, and only the failing call fails.
TEST(LineMaskThreads, ConcurrentMasksMatchLoneMasks) {
  testing::TempDir dir;
  constexpr int kWorkers = 6;
  std::vector<UniqueDib> sheets;
  for (int i = 0; i < kWorkers; ++i) {
    sheets.emplace_back(CreateDib(83 + i, 57, i % 2 ? 24 : 8));
    const BitmapInfoHeader& h = DibHeader(sheets.back().get());
    // Sheet 1 multiplies by 6, so its byte 42 is 252 % 251 = 1.
    for (std::size_t k = 0; k < h.biSizeImage; ++k)
      DibPixels(sheets.back().get())[k] = static_cast<std::uint8_t>((k * (i + 5)) % 251);
  }
  auto name = [&](const char* kind, int i) {
    // Sheet 0 gets a path inside a folder that is not created, which is what makes its save fail.
    return dir / (kind + std::to_string(i) + (i == 0 ? "/x.orl" : ".orl"));
  };
  const auto write = [&](int i, const std::string& path) {
    UniqueDib mask =
        MakeLineMask(ViewOfDib(sheets[i].get()), i % 2, Thresholds{200, 180, 190}, i % 3 == 0);
    return mask ? SaveImage(mask.get(), path) : Result::Failure(Status::kNoMemory, "mask");
  };
  // Starts at 1 because sheet 0 is the one meant to fail.
  for (int i = 1; i < kWorkers; ++i) ASSERT_TRUE(write(i, name("alone", i)).ok()) << i;
  std::vector<Result> results(kWorkers);
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&, i] { results[i] = write(i, name("together", i)); });
  for (std::thread& t : workers) t.join();
  for (int i = 1; i < kWorkers; ++i) {
    // Without this check, two files that are both missing would compare as equal.
    EXPECT_FALSE(Slurp(name("alone", i)).empty()) << i;
    EXPECT_EQ(Slurp(name("together", i)), Slurp(name("alone", i))) << i;
  }
  // A mask that could not be built would give kNoMemory, so this status also shows that the
  // failure came from saving.
  EXPECT_EQ(results[0].status, Status::kIoError);
  for (int i = 1; i < kWorkers; ++i)
    EXPECT_EQ(results[i].written, std::vector<std::string>{name("together", i)}) << i;
}

}  // namespace
}  // namespace fenrik
