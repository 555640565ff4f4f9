#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/texts.h"
#include "tests/support/odd_files.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

// What the tool is given besides good sheets and a good profile: odd files, folders it may not
// enter, profiles holding texts too long to use.
namespace fenrik {
namespace {

using testing::OddKind;
using testing::ProgramRun;
using testing::TempDir;
namespace fs = std::filesystem;

class FenrikBatchInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RunPython(
        "import sys\nfrom PIL import Image\n"
        "Image.new('RGB', (40, 30), 'white').save(sys.argv[1])\n",
        {in_ / "s1.bmp"});
    fs::create_directories(in_.path() / "cfg");
  }
  // The tool, killed if it has not ended within 30 s (a blocked read must fail the test, not
  // hang it), with `env` settings before it.
  ProgramRun Run(std::vector<std::string> env, std::vector<std::string> args,
                 bool unprivileged = false) const {
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "30", "env"};
    argv.insert(argv.end(), env.begin(), env.end());
    if (unprivileged)
      for (std::string& word : testing::UnprivilegedCommand()) argv.push_back(word);
    argv.insert(argv.end(), {FENRIK_BATCH_EXE, "-q", "-o", out_.path().string()});
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProgram(argv);
  }
  ProgramRun RunWithProfileFolder(std::vector<std::string> args) const {
    return Run({"XDG_CONFIG_HOME=" + (in_ / "cfg")}, std::move(args));
  }
  TempDir in_, out_;
};

struct OddRole {
  const char* name;
  std::vector<std::string> args;  // ODD stands for the odd file
  const char* said;               // besides the file's name
};

void PrintTo(const OddRole& role, std::ostream* os) { *os << role.name; }

class FenrikBatchOddFileTest : public FenrikBatchInputTest,
                               public ::testing::WithParamInterface<std::tuple<OddKind, OddRole>> {
};

TEST_P(FenrikBatchOddFileTest, IsRefusedAtOnceAndNothingIsWritten) {
  const auto& [kind, role] = GetParam();
  const std::string odd = in_ / "odd.bmp";
  testing::MakeOdd(kind, odd);
  std::vector<std::string> args = role.args;
  for (std::string& a : args) {
    if (a == "ODD") a = odd;
    if (a == "SHEET") a = in_ / "s1.bmp";
  }
  const ProgramRun r = RunWithProfileFolder(args);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find(odd), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(role.said), std::string::npos) << r.output;
  EXPECT_EQ(out_.Listing(), "");
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndRoles, FenrikBatchOddFileTest,
    ::testing::Combine(
        ::testing::Values(OddKind::kFifo, OddKind::kFolder, OddKind::kSocket, OddKind::kDevice),
        ::testing::Values(OddRole{"sheet", {"ODD"}, "普通のﾌｧｲﾙではありません"},
                          OddRole{
                              "profile", {"--profile", "ODD", "SHEET"}, "普通のﾌｧｲﾙではありません"},
                          OddRole{"base", {"--base", "ODD", "SHEET"}, "普通のﾌｧｲﾙではありません"})),
    [](const auto& info) {
      return std::string(testing::OddKindName(std::get<0>(info.param))) + "_as_" +
             std::get<1>(info.param).name;
    });

// A home folder the user may not enter holds no profile that could be read: the defaults hold.
// A profile that is there but cannot be read is an error. Run as a user that permissions bind.
TEST_F(FenrikBatchInputTest, OnlyAProfileThatExistsAndCannotBeReadStopsTheRun) {
  const fs::path home = in_.path() / "home";
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config" / "fenrik.ini") << "[Output]\nName=h???.bmp\n";
  fs::permissions(home, fs::perms::none);
  const fs::path locked = in_.path() / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "fenrik.ini") << "[Output]\nName=l???.bmp\n";
  fs::permissions(locked / "fenrik.ini", fs::perms::none);
  fs::permissions(out_.path(), fs::perms::all);

  ProgramRun r = Run({"-u", "XDG_CONFIG_HOME", "HOME=" + home.string()}, {in_ / "s1.bmp"}, true);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out_.Listing(), "a000.bmp");

  r = Run({"XDG_CONFIG_HOME=" + locked.string()}, {in_ / "s1.bmp"}, true);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find((locked / "fenrik.ini").string() + ": cannot be read: Permission denied"),
            std::string::npos)
      << r.output;

  r = Run({}, {"--profile", (home / ".config" / "fenrik.ini").string(), in_ / "s1.bmp"}, true);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(
      r.output.find(SystemText(TextId::kProfileNotReadable,
                               {(home / ".config" / "fenrik.ini").string(), "Permission denied"})),
      std::string::npos)
      << r.output;
  EXPECT_EQ(out_.Listing(), "a000.bmp");
  fs::permissions(home, fs::perms::owner_all);
}

// A stored template longer than a name may be is refused as too long, as a long -n is, rather
// than cut to where it may hold no '?' at all; -n in its place runs.
TEST_F(FenrikBatchInputTest, AStoredTemplateOverTheLimitIsRefusedAsTooLong) {
  const std::string name = std::string(300, 'x') + "???.bmp";
  std::ofstream(in_ / "cfg/fenrik.ini") << "[Output]\nName=" << name << "\n";
  ProgramRun r = RunWithProfileFolder({in_ / "s1.bmp"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("ファイル名が259バイトを超えるため処理出来ません ﾌｧｲﾙ=" + name),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("'？'"), std::string::npos) << r.output;
  EXPECT_EQ(out_.Listing(), "");

  r = RunWithProfileFolder({"-n", "n?.bmp", in_ / "s1.bmp"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out_.Listing(), "n0.bmp");
}

// Names holding terminal controls reach the terminal escaped, in messages and option errors alike;
// the files keep their names.
TEST_F(FenrikBatchInputTest, NamesWithControlBytesAreShownEscapedAndKept) {
  const std::string titled = "t\x1b]0;owned\x07.bmp";
  fs::copy_file(in_.path() / "s1.bmp", in_.path() / titled);
  const std::string missing = in_ / "m\x1b[2J\r.bmp";
  ProgramRun r = RunWithProfileFolder({"--same-name", in_ / titled, missing});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(r.output.find_first_of("\x1b\x07\r"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("fenrik-batch: " + in_ / "m\\x1b[2J\\x0d.bmp" + ": "), std::string::npos)
      << r.output;
  EXPECT_EQ(out_.Listing(), titled);

  r = RunWithProfileFolder({"-s", "\x1b[31m", in_ / "s1.bmp"});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("'\\x1b[31m'"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
}

}  // namespace
}  // namespace fenrik
