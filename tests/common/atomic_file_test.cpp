#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// Write hands the file to the system a mebibyte at a time: pieces that start, end or lie wholly
// inside such a stretch, after bytes the stream still held, come out whole and in order.
TEST_F(AtomicFileTest, WriteLaysThePiecesOutInOrderAcrossItsStretches) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::vector<std::vector<std::size_t>> layouts = {
      {14, 3 * kMiB + 7, 0, kMiB - 21 - 5, 5},  // the last piece ends on a stretch's end
      {kMiB - 5, 1, 2 * kMiB},
      {0, 0},
      {}};
  for (const std::vector<std::size_t>& sizes : layouts) {
    const std::string path = (dir_ / "w.bmp").string();
    AtomicFile f;
    ASSERT_TRUE(f.Open(path));
    std::fputs("head", f.file());
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::span<const std::uint8_t>> pieces;
    std::string expected = "head";
    for (std::size_t n : sizes) {
      bytes.emplace_back(n);
      for (std::size_t i = 0; i < n; ++i)
        bytes.back()[i] = static_cast<std::uint8_t>((i * 7 + bytes.size()) % 251);
      expected.append(bytes.back().begin(), bytes.back().end());
    }
    for (const auto& b : bytes) pieces.emplace_back(b);
    ASSERT_TRUE(f.Write(pieces)) << sizes.size();
    ASSERT_TRUE(f.Commit());
    std::ifstream in(path, std::ios::binary);
    const std::string got{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(got.size(), expected.size()) << sizes.size();
    EXPECT_TRUE(got == expected) << sizes.size();
  }
}

// A write the file system cuts short in a later stretch, as the file-size limit makes it: the
// failure is told, and the name never gets the half file.
TEST_F(AtomicFileTest, AWriteCutShortFailsAndCommitsNothing) {
  const std::string path = (dir_ / "cut.bmp").string();
  const std::vector<std::uint8_t> big(3 << 20, 0x5A);
  const std::span<const std::uint8_t> pieces[] = {big};
  AtomicFile f;
  ASSERT_TRUE(f.Open(path));
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = (3 << 20) / 2;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = f.Write(pieces);
  const int e = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(e, EFBIG);
  f.Abandon();
  EXPECT_EQ(FilesIn(), 0);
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

// The hidden entries of the folder.
std::vector<std::string> Hidden(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  return names;
}

TEST_F(AtomicFileTest, TheTemporaryNameIsHiddenAndCarriesTheWritersProcessId) {
  for (const std::string& name : {std::string("a000.bmp"), std::string(250, 'n') + ".png"}) {
    AtomicFile f;
    ASSERT_TRUE(f.Open((dir_ / name).string()));
    const std::vector<std::string> hidden = Hidden(dir_);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_LE(hidden[0].size(), 255u);
    EXPECT_EQ(hidden[0].rfind("." + name.substr(0, 20), 0), 0u) << hidden[0];
    EXPECT_EQ(TemporaryFileWriter(hidden[0]), ::getpid()) << hidden[0];
  }
}

TEST(TemporaryFileWriter, KnowsOnlyTheNamesAtomicFileMakes) {
  struct Case {
    const char* name;
    std::optional<pid_t> writer;
  };
  const Case cases[] = {
      {".a000.bmp.fenrik-4242-Ab3xYz", 4242},
      {".a.fenrik-b.fenrik-7-000000", 7},              // the name itself may hold the mark
      {"a000.bmp.fenrik-4242-Ab3xYz", std::nullopt},   // not hidden
      {".a000.bmp.fenrik--Ab3xYz", std::nullopt},      // no process id
      {".a000.bmp.fenrik-42x-Ab3xYz", std::nullopt},   // not a number
      {".a000.bmp.fenrik-0-Ab3xYz", std::nullopt},     // no process
      {".a000.bmp.fenrik-4242-Ab3xY", std::nullopt},   // random part too short
      {".a000.bmp.fenrik-4242-Ab3x.z", std::nullopt},  // not our characters
      {".a000.bmp.fenrik-99999999999-Ab3xYz", std::nullopt},
      {".a000.bmp.swp", std::nullopt},
      {".fenrik-4242-Ab3xYz", std::nullopt},  // no final name before the mark
  };
  for (const Case& c : cases) EXPECT_EQ(TemporaryFileWriter(c.name), c.writer) << c.name;
}

// What a killed run left is removed by a later one; what a live process is writing, what only
// looks alike and what is no file stay.
TEST_F(AtomicFileTest, StaleTemporaryFilesOfEndedWritersAreRemoved) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // reaped: its process id names no process
  const std::string dead = std::to_string(child), live = std::to_string(::getppid());
  const std::string staleFile = ".a000.bmp.fenrik-" + dead + "-abcdef";
  for (const std::string& name :
       {staleFile, ".a001.bmp.fenrik-" + live + "-abcdef", ".a002.bmp.fenrik-" + dead + "-abc",
        std::string(".notes"), std::string("a003.bmp")})
    std::ofstream(dir_ / name) << "x";
  fs::create_directory(dir_ / (".sub.fenrik-" + dead + "-abcdef"));
  AtomicFile ours;
  ASSERT_TRUE(ours.Open((dir_ / "a004.bmp").string()));
  const std::size_t before = FilesIn();

  EXPECT_EQ(RemoveStaleTemporaryFiles(dir_.string()), 1);
  EXPECT_FALSE(fs::exists(dir_ / staleFile));
  EXPECT_EQ(FilesIn(), before - 1);
  EXPECT_TRUE(ours.Commit());
  EXPECT_EQ(RemoveStaleTemporaryFiles((dir_ / "missing").string()), 0);
}

// An exit that cannot wait removes every temporary file still open and makes none after; the
// writers then fail quietly and leave the real names as they were. In a child, since the end
// holds for the rest of the process.
TEST_F(AtomicFileTest, AnExitAtOnceRemovesTheLiveTemporaryFilesAndMakesNoMore) {
  std::ofstream(dir_ / "a.bmp") << "old";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile a, b;
    if (!a.Open((dir_ / "a.bmp").string()) || !b.Open((dir_ / "b.bmp").string())) ::_exit(2);
    std::fputs("new", a.file());
    EndTemporaryFiles();
    AtomicFile c;
    if (c.Open((dir_ / "c.bmp").string()) || errno != ECANCELED) ::_exit(3);
    if (a.Commit()) ::_exit(4);
    b.Abandon();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FilesIn(), 1);
  std::ifstream in(dir_ / "a.bmp");
  std::string s;
  in >> s;
  EXPECT_EQ(s, "old");
}

}  // namespace
}  // namespace fenrik
