#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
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

// An exit at once while workers write pairs: whatever the moment, the folder holds whole pairs
// and no temporary file. Each round ends a child process the way a second stop signal does.
TEST(AtomicFileThreads, AnExitAtOnceLeavesWholePairsAndNoTemporaryFile) {
  for (int round = 0; round < 20; ++round) {
    testing::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<int> made{0};
      for (int w = 0; w < 8; ++w)
        std::thread([&dir, &made, w] {
          for (int i = 0;; ++i) {
            const std::string base = dir / ("p" + std::to_string(w) + "_" + std::to_string(i));
            AtomicFile image, mask;
            if (!image.Open(base + ".png") || std::fputs("image", image.file()) < 0 ||
                !mask.Open(base + "_m.png") || std::fputs("mask", mask.file()) < 0)
              return;
            AtomicFile* both[] = {&image, &mask};
            if (!AtomicFile::CommitTogether(both)) return;
            made.fetch_add(1);
          }
        }).detach();
      while (made.load() < 1 + round % 4) std::this_thread::yield();
      EndTemporaryFiles();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.insert(e.path().filename().string());
    for (const std::string& n : names) {
      ASSERT_NE(n[0], '.') << "round " << round << ": a temporary file was left: " << n;
      const bool isMask = n.size() > 6 && n.compare(n.size() - 6, 6, "_m.png") == 0;
      const std::string partner =
          isMask ? n.substr(0, n.size() - 6) + ".png" : n.substr(0, n.size() - 4) + "_m.png";
      EXPECT_TRUE(names.count(partner)) << "round " << round << ": " << n << " alone";
    }
  }
}

}  // namespace
}  // namespace fenrik
