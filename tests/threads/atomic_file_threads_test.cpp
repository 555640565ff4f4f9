#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "common/atomic_file.h"
#include "tests/support/dib_fixtures.h"

namespace fenrik {
namespace {

// Workers commit files at once: each gets the mode the umask gives a new file, and the
// process's umask is still what it was.
TEST(AtomicFileThreads, ModesAndUmaskSurviveConcurrentWrites) {
  testing::TempDir dir;
  const mode_t saved = umask(022);
  constexpr int kWorkers = 16, kFiles = 100;
  std::vector<std::thread> workers;
  std::vector<int> failed(kWorkers, 0);
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kFiles; ++i) {
        AtomicFile f;
        if (!f.Open(dir / ("f" + std::to_string(w) + "_" + std::to_string(i))) ||
            std::fputs("x", f.file()) < 0 || !f.Commit())
          ++failed[w];
      }
    });
  for (std::thread& t : workers) t.join();
  const mode_t after = umask(saved);
  EXPECT_EQ(after, 022u);
  for (int w = 0; w < kWorkers; ++w) {
    EXPECT_EQ(failed[w], 0) << w;
    for (int i = 0; i < kFiles; ++i) {
      struct stat st {};
      ASSERT_EQ(stat((dir / ("f" + std::to_string(w) + "_" + std::to_string(i))).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644u) << w << " " << i;
    }
  }
}

}  // namespace
}  // namespace fenrik
