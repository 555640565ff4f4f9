/*
 * Opens regular files, missing files and other kinds of file system entry through both
 * OpenRegularFile and OpenRegularStream, and compares the outcomes. The descriptor form gives an
 * errno and a message, the stream form a status and a reason, and for the same path both must give
 * the same words. Messages are built in the interface language in force at the call, so each
 * language is set before opening.
 */
#include "common/regular_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/odd_files.h"
#include "tests/support/scoped_language.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

using testing::OddKind;

TEST(OpenRegularFile, ReadsARegularFileDirectlyOrThroughALink) {
  testing::TempDir dir;
  std::ofstream(dir / "plain.bmp") << "abcde";
  std::filesystem::create_symlink(dir / "plain.bmp", dir / "link.bmp");
  for (const char* name : {"plain.bmp", "link.bmp"}) {
    RegularFile f = OpenRegularFile(dir / name);
    ASSERT_TRUE(f) << f.error;
    EXPECT_EQ(f.size, 5u);
    // The buffer is larger than the five-byte file, so a result of 5 shows that the read stops at
    // the end of the file.
    char buf[8];
    EXPECT_EQ(::read(f.fd.get(), buf, sizeof buf), 5) << "blocking reads, whole file";
    EXPECT_EQ(f.error, "");
  }
  const Loaded<RegularStream> stream = OpenRegularStream(dir / "plain.bmp");
  ASSERT_TRUE(stream.ok()) << stream.result.reason;
  EXPECT_EQ(stream.value.size, 5u);
  EXPECT_EQ(std::fgetc(stream.value.file.get()), 'a');
}

TEST(OpenRegularFile, AMissingOrUnopenableFileGivesTheSystemsReason) {
  testing::TempDir dir;
  const std::string missing = dir / "none.bmp";
  // Our words in the run's language; the system's reason as the system gives it.
  for (const auto& [language, said] :
       {std::pair{Language::kEnglish, "cannot open " + missing + ": No such file or directory"},
        std::pair{Language::kJapanese, missing + "を開けません: No such file or directory"}}) {
    // Both opens stay within this scope: the stream's reason is compared with f.error and must be
    // worded in the same language.
    const testing::ScopedLanguage speaking(language);
    RegularFile f = OpenRegularFile(missing);
    EXPECT_FALSE(f);
    EXPECT_EQ(f.errnum, ENOENT);
    EXPECT_EQ(f.error, said);
    const Loaded<RegularStream> stream = OpenRegularStream(missing);
    EXPECT_EQ(stream.result.status, Status::kIoError);
    EXPECT_FALSE(stream.value.file);
    EXPECT_EQ(stream.result.reason, f.error);
  }
}

// One kind of entry with the words that describe it in each language; the test puts them into the
// middle of the full message.
struct OddCase {
  OddKind kind;
  const char* said;
  const char* japanese;
};

class OpenRegularFileOdd : public ::testing::TestWithParam<OddCase> {};

// Each is refused at once with what it is; a FIFO without a writer would block an ordinary open.
TEST_P(OpenRegularFileOdd, IsRefusedWithoutBlocking) {
  const OddCase& c = GetParam();
  testing::TempDir dir;
  const std::string path = dir / "odd.bmp";
  testing::MakeOdd(c.kind, path);
  // Reached through a link too: the link is followed, and what it names is refused.
  const std::string link = dir / "link.bmp";
  std::filesystem::create_symlink(path, link);
  // The message names the path that was passed in, not the link's target: a FIFO opened through
  // the link gives "cannot open", then the path of link.bmp, then ": a named pipe (FIFO), not a
  // regular file".
  for (const std::string& p : {path, link})
    for (const Language language : {Language::kEnglish, Language::kJapanese}) {
      const testing::ScopedLanguage speaking(language);
      // Made before the open and asked right after it, so that a true released() can be put down
      // to the OpenRegularFile call.
      testing::FifoWatchdog watchdog(path);
      RegularFile f = OpenRegularFile(p);
      EXPECT_FALSE(watchdog.released()) << "the open blocked";
      EXPECT_FALSE(f);
      EXPECT_EQ(f.errnum, EINVAL);
      EXPECT_EQ(f.error,
                language == Language::kEnglish
                    ? "cannot open " + p + ": " + c.said + ", not a regular file"
                    : p + "を開けません: " + c.japanese + "です。普通のﾌｧｲﾙではありません");
      const Loaded<RegularStream> stream = OpenRegularStream(p);
      EXPECT_EQ(stream.result.status, Status::kIoError);
      EXPECT_EQ(stream.result.reason, f.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OpenRegularFileOdd,
    ::testing::Values(OddCase{OddKind::kFifo, "a named pipe (FIFO)", "名前付きﾊﾟｲﾌﾟ (FIFO)"},
                      OddCase{OddKind::kFolder, "a folder", "ﾌｫﾙﾀﾞｰ"},
                      OddCase{OddKind::kSocket, "a socket", "ｿｹｯﾄ"},
                      OddCase{OddKind::kDevice, "a character device", "ｷｬﾗｸﾀｰﾃﾞﾊﾞｲｽ"}),
    [](const auto& info) { return testing::OddKindName(info.param.kind); });

}  // namespace
}  // namespace fenrik
