#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  int FilesIn() const {
    return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  testing::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

TEST_F(AtomicFileTest, CommitReplacesTheNameAndAbandonLeavesItAlone) {
  const std::string path = (dir_ / "a.bmp").string();
  std::ofstream(path) << "old";
  {
    AtomicFile f;
    ASSERT_TRUE(f.Open(path));
    std::fputs("half", f.file());
  }  // dropped without Commit: the old file stays, no temporary remains
  EXPECT_EQ(FilesIn(), 1);
  std::ifstream in(path);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "old");

  AtomicFile g;
  ASSERT_TRUE(g.Open(path));
  std::fputs("new", g.file());
  ASSERT_TRUE(g.Commit());
  std::ifstream in2(path);
  in2 >> s;
  EXPECT_EQ(s, "new");
  EXPECT_EQ(FilesIn(), 1);
}

TEST_F(AtomicFileTest, ANameNearTheFileSystemsLimitIsWritten) {
  // 250 bytes: a valid name, too long to carry the temporary name's ten bytes in full.
  const std::string path = (dir_ / (std::string(243, 'n') + "あ.png")).string();
  AtomicFile f;
  ASSERT_TRUE(f.Open(path));
  std::fputs("png", f.file());
  ASSERT_TRUE(f.Commit());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(FilesIn(), 1);
}

TEST_F(AtomicFileTest, OpenFailsInAMissingFolder) {
  AtomicFile f;
  EXPECT_FALSE(f.Open((dir_ / "no" / "a.png").string()));
  EXPECT_FALSE(f.Commit());
}

}  // namespace
}  // namespace fenrik
