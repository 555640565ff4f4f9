/*
 * Tests how output names are formed from a folder and a template with question marks, and how the
 * places they name are checked before writing. ParseNameTemplate splits the texts once into a
 * NamePattern, from which FormatOutputName, TestOutputName and SameNameOutput each form a path, or
 * give none when it would be too long. The folder tests then hand full paths to ProbeOutputFolder,
 * OutputFileExists and PrepareEmptyOutput against real files, since their answers depend on what
 * the file system allows.
 */
#include "batch/naming.h"
#include "batch/output_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/odd_files.h"
#include "tests/support/param_name.h"
#include "tests/support/scoped_language.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* folder;
  const char* nameTemplate;
  int counter;
  const char* expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the expected name instead of
// the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.expected; }

class FormatOutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FormatOutputNameTest, FormsTheNumberedName) {
  const NameCase& c = GetParam();
  const Loaded<NamePattern> p = ParseNameTemplate(c.folder, c.nameTemplate);
  ASSERT_TRUE(p.ok());
  // The result is optional, so a name that could not be formed compares unequal and fails here
  // without being dereferenced.
  EXPECT_EQ(FormatOutputName(p.value, c.counter), c.expected);
}

// The places give a minimum width, so 1234 in three places is written whole. They run from the
// first question mark to the last and swallow what lies between: a?b?c.bmp has three places, loses
// its b and gives a005c.bmp for 5. Percent signs are plain text in both folder and template.
INSTANTIATE_TEST_SUITE_P(Examples, FormatOutputNameTest,
                         ::testing::Values(NameCase{"/out", "a???.bmp", 7, "/out/a007.bmp"},
                                           NameCase{"/out", "a???.bmp", 1234, "/out/a1234.bmp"},
                                           NameCase{"/out/", "a???.bmp", 7, "/out/a007.bmp"},
                                           NameCase{"", "a???.bmp", 7, "a007.bmp"},
                                           NameCase{"", "a?b?c.bmp", 5, "a005c.bmp"},
                                           NameCase{"", "???.png", 0, "000.png"},
                                           NameCase{"", "cut?.bmp", 12, "cut12.bmp"},
                                           NameCase{"/o%d", "%s??%d.bmp", 3, "/o%d/%s03%d.bmp"},
                                           NameCase{"/出力", "絵??.png", 4, "/出力/絵04.png"}),
                         testing::NumberedName());

TEST(NamePatternTest, SplitsTheTemplateAtItsRunOfDigitPlaces) {
  const Loaded<NamePattern> p = ParseNameTemplate("d", "a?b?c.bmp");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.value.folder, "d/");
  EXPECT_EQ(p.value.prefix, "a");
  EXPECT_EQ(p.value.digits, 3);
  EXPECT_EQ(p.value.suffix, "c.bmp");
}

TEST(NamePatternTest, RefusesATemplateWithoutDigitPlaceAndTextsTooLong) {
  // Each refusal carries what was refused: the template, or the name as it would have been formed.
  struct Case {
    std::string folder, nameTemplate;
    const char* step;
    std::string refused;
  };
  // The second case is too long through its folder alone, the third through its template alone:
  // 256 + 5 = 261 bytes.
  const Case cases[] = {
      {"/out", "a.bmp", kNoDigitPlaceStep, "a.bmp"},
      {std::string(260, 'f'), "a?.bmp", kNameTooLongStep, std::string(260, 'f') + "/a?.bmp"},
      {"/out", std::string(256, 'x') + "?.bmp", kNameTooLongStep,
       "/out/" + std::string(256, 'x') + "?.bmp"},
  };
  for (const Case& c : cases) {
    const Loaded<NamePattern> p = ParseNameTemplate(c.folder, c.nameTemplate);
    EXPECT_EQ(p.result.status, Status::kRefused) << c.step;
    EXPECT_EQ(p.result.step, c.step);
    EXPECT_EQ(p.result.reason, c.refused);
  }
}

TEST(NamePatternTest, OtherNamesFromThePattern) {
  const Loaded<NamePattern> p = ParseNameTemplate("/out",
                                                  "cut?"
                                                  "?-x.orp");
  ASSERT_TRUE(p.ok());
  // The test name has five @ signs however many places the template has, here two.
  EXPECT_EQ(TestOutputName(p.value), "/out/cut@@@@@-x.orp");
  const Loaded<NamePattern> q = ParseNameTemplate("/res", "a???.bmp");
  ASSERT_TRUE(q.ok());
  // Only the pattern's folder is used; the rest is the input's last path component.
  EXPECT_EQ(SameNameOutput(q.value, "/in/sheet 01.bmp"), "/res/sheet 01.bmp");
  EXPECT_EQ(SameNameOutput(q.value, "plain.bmp"), "/res/plain.bmp");
}

TEST(NamePatternTest, ANameAtTheLimitIsFormedAndOnePastItIsRefused) {
  // folder "/" + 250 bytes + 4 digits + ".bmp" = 259 bytes.
  const Loaded<NamePattern> loaded = ParseNameTemplate("/", std::string(250, 'n') + "????.bmp");
  ASSERT_TRUE(loaded.ok());
  const NamePattern& p = loaded.value;
  ASSERT_TRUE(FormatOutputName(p, 1));
  EXPECT_EQ(FormatOutputName(p, 1)->size(), 259u);
  EXPECT_FALSE(FormatOutputName(p, 10000));  // five digits: 260 bytes
  // Five @ signs instead of four digits make 260 bytes, and so does the folder's slash with the
  // 259-byte name below.
  EXPECT_FALSE(TestOutputName(p));
  EXPECT_FALSE(SameNameOutput(p, "/in/" + std::string(259, 's')));
}

class OutputFolderTest : public ::testing::Test {
 protected:
  // Declared before dir_, which is initialised from it.
  testing::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

TEST_F(OutputFolderTest, ProbeCreatesNothingAndLeavesAnExistingFileAlone) {
  const std::string fresh = (dir_ / "a000.bmp").string();
  EXPECT_TRUE(ProbeOutputFolder(fresh).ok());
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(OutputFileExists(fresh));

  const std::string old = (dir_ / "a001.bmp").string();
  std::ofstream(old) << "keep";
  EXPECT_TRUE(ProbeOutputFolder(old).ok());
  EXPECT_TRUE(OutputFileExists(old));
  // Still the four bytes of "keep": the probe did not truncate the file.
  EXPECT_EQ(fs::file_size(old), 4u);

  EXPECT_EQ(ProbeOutputFolder((dir_ / "missing" / "a000.bmp").string()).status, Status::kIoError);
}

TEST_F(OutputFolderTest, PrepareEmptyOutputEmptiesOrCreates) {
  const std::string name = (dir_ / "a@@@@@.bmp").string();
  std::ofstream(name) << "old";
  EXPECT_TRUE(PrepareEmptyOutput(name).ok());
  EXPECT_EQ(fs::file_size(name), 0u);
  EXPECT_EQ(PrepareEmptyOutput((dir_ / "missing" / "x").string()).status, Status::kIoError);
}

// A folder that refuses files says why, so that one that is there is not taken for a missing
// one. Run as a user that permissions bind.
TEST_F(OutputFolderTest, AnUnusableFolderSaysWhy) {
  fs::create_directory(dir_ / "shut");
  // Reading and searching stay allowed but writing does not, so the folder can be reached and the
  // failure comes from creating the file in it.
  fs::permissions(dir_ / "shut", fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  std::ofstream(dir_ / "plain") << "a file";
  struct Case {
    fs::path folder;
    const char* reason;
  };
  // The reasons are the C library's English texts for ENOENT, EACCES and ENOTDIR.
  const Case cases[] = {
      {dir_ / "missing", "No such file or directory"},
      {dir_ / "shut", "Permission denied"},
      {dir_ / "plain", "Not a directory"},
  };
  for (const Case& c : cases) {
    const std::string first = (c.folder / "a000.bmp").string();
    const std::string test = (c.folder / "a@@@@@.bmp").string();
    EXPECT_EQ(testing::RunUnprivileged([&] {
                const Result probed = ProbeOutputFolder(first);
                if (probed.ok() || probed.reason != c.reason) return 1;
                const Result prepared = PrepareEmptyOutput(test);
                if (prepared.ok() || prepared.reason != c.reason) return 2;
                return 0;
              }),
              0)
        << c.folder << " (1: the probe, 2: the test run's file)";
  }
}

// Something other than a file under an output name takes the name, and is neither opened (a pipe
// without a writer would block) nor emptied.
TEST_F(OutputFolderTest, ANameHeldByNoRegularFileIsTakenAndLeftAlone) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  using testing::OddKind;
  for (const OddKind kind :
       {OddKind::kFifo, OddKind::kFolder, OddKind::kSocket, OddKind::kDevice}) {
    SCOPED_TRACE(testing::OddKindName(kind));
    const std::string name = (dir_ / testing::OddKindName(kind)).string();
    testing::MakeOdd(kind, name);
    // Has to exist before the calls it watches; released() is read afterwards as a sign that one
    // of them blocked.
    testing::FifoWatchdog watchdog(name);
    EXPECT_TRUE(OutputFileExists(name));
    const Result prepared = PrepareEmptyOutput(name);
    EXPECT_FALSE(prepared.ok());
    // Looks for a part of the reason only, so that one check serves all four kinds.
    EXPECT_NE(prepared.reason.find(", not a regular file"), std::string::npos) << prepared.reason;
    EXPECT_FALSE(watchdog.released()) << "blocked";
  }
  // The device is a link to /dev/zero; reading it back shows that the link itself was not
  // replaced.
  EXPECT_EQ(fs::read_symlink(dir_ / "device"), "/dev/zero");
}

}  // namespace
}  // namespace fenrik
