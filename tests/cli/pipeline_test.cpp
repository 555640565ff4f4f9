// fenrik-batch in a script: the language of its lines, what it tells of sheets it passes over,
// where it writes with no profile, file lists, what it says it wrote, and its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "tests/support/param_name.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::RunPython;
using testing::TempDir;
namespace fs = std::filesystem;

// The widths 61, 62 and 63 tell the sheets apart after conversion. When the loop ends im is still
// the third sheet, so mono.bmp and the pages of stack.tif are 63 wide; the TIFF has three pages,
// the image itself and the two appended.
constexpr char kMakeSheets[] = R"(
import sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
for i in range(1, 4):
    im = Image.new('RGB', (60 + i, 40), 'white'); d = ImageDraw.Draw(im)
    d.line([(3, 3), (55, 36)], fill=(0, 0, 0), width=3)
    im.save(folder + '/s%d.bmp' % i)
im.convert('1').save(folder + '/mono.bmp')
im.save(folder + '/stack.tif', save_all=True, append_images=[im, im])
)";

// Looks at UTF-8 lead bytes: E3 to E9 begin the characters U+3000 to U+9FFF, which hold kana and
// most kanji, and EF covers the half-width katakana the messages use. Continuation bytes lie in 80
// to BF and cannot match. The loop variable is unsigned because a plain char may be negative from
// 80 upwards.
bool HasJapanese(const std::string& text) {
  for (unsigned char c : text)
    if ((c >= 0xE3 && c <= 0xE9) || c == 0xEF) return true;
  return false;
}

// True for empty text as well, so a test that needs a message has to look for its words
// separately.
bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Gives each test its own input and output folder and two ways to start the tool: Run for
// everything it prints, RunStdout for standard output alone.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both folders stay empty unless a test fills them, so neither the config folder nor the home
    // folder of the person running the tests can supply a profile.
    fs::create_directories(in_.path() / "cfg");
    fs::create_directories(in_.path() / "home");
    RunPython(kMakeSheets, {in_.path().string()});
  }
  // The tool in `cwd` with this locale (the source language unless given), no user profile.
  ProgramRun Run(std::vector<std::string> args, std::vector<std::string> env = {},
                 const std::string* input = nullptr, const std::string& cwd = "") const {
    // The order matters to env: its option -C comes first, then the assignments, then the program.
    // When a variable is assigned twice the later one holds, so `env` entries can replace the two
    // folders set here.
    std::vector<std::string> argv = {"env"};
    if (!cwd.empty()) argv.insert(argv.end(), {"-C", cwd});
    argv.insert(argv.end(), {"XDG_CONFIG_HOME=" + (in_ / "cfg"), "HOME=" + (in_ / "home")});
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(FENRIK_BATCH_EXE);
    argv.push_back("-q");
    argv.insert(argv.end(), args.begin(), args.end());
    // A null pointer means that no input was given; a pointer to an empty string is an input that
    // ends at once, which the empty file list needs.
    return input ? RunProgram(argv, *input) : RunProgram(argv);
  }
  // Only what it puts on standard output.
  ProgramRun RunStdout(std::vector<std::string> args, const std::string* input = nullptr) const {
    // The shell drops standard error and then runs the rest. The word after the script becomes $0,
    // here env, and the others become "$@", quoted so that paths with spaces stay whole. exec
    // replaces the shell, so the exit code is the tool's.
    std::vector<std::string> sh = {"sh",
                                   "-c",
                                   "exec \"$0\" \"$@\" 2>/dev/null",
                                   "env",
                                   "XDG_CONFIG_HOME=" + (in_ / "cfg"),
                                   FENRIK_BATCH_EXE,
                                   "-q"};
    sh.insert(sh.end(), args.begin(), args.end());
    return input ? RunProgram(sh, *input) : RunProgram(sh);
  }
  std::string In(const char* name) const { return in_ / name; }
  std::string Out() const { return out_.path().string(); }
  TempDir in_, out_;
};

// ---- one language per run ----

struct LocaleCase {
  // Set on top of four emptied variables, so an empty list means no locale at all.
  std::vector<std::string> env;
  bool japanese;
};

// Named by its variables and the language wanted: LANG_ja_JP_UTF_8_Japanese.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  // The language at the end keeps the names readable, as the variables alone do not show which
  // result is expected.
  for (const std::string& e : c.env) *os << e << ' ';
  *os << (c.env.empty() ? "nothing set " : "") << (c.japanese ? "Japanese" : "English");
}

class PipelineLocaleTest : public PipelineTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(PipelineLocaleTest, EveryLineOfARunIsInTheLocalesLanguage) {
  const LocaleCase& c = GetParam();
  // Emptied first, so that the locale of the machine running the tests cannot decide the result;
  // an empty LC_ALL counts as unset. The case's own settings follow and win over these.
  std::vector<std::string> env = {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
  env.insert(env.end(), c.env.begin(), c.env.end());
  // A sheet that is not there, one of another depth, one written; then a usage error, and a
  // folder that cannot be written into.
  const ProgramRun run = Run({"-o", Out(), In("none.bmp"), In("mono.bmp"), In("s1.bmp")}, env);
  // One sheet written does not make up for two passed over: the exit code is still 1.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const ProgramRun usage = Run({"--frobnicate"}, env);
  EXPECT_EQ(usage.exitCode, 2);
  const ProgramRun folder = Run({"-o", In("s1.bmp"), In("s1.bmp")}, env);
  EXPECT_EQ(folder.exitCode, 1);
  // Three stages are covered here, since a line could slip into the other language at any of them:
  // handling sheets, reading the options and opening the output folder.
  for (const ProgramRun* r : {&run, &usage, &folder}) {
    SCOPED_TRACE(r->output);
    if (c.japanese) {
      EXPECT_TRUE(HasJapanese(r->output));
      // Japanese lines may hold ASCII parts such as paths and the system's reason, so a check by
      // bytes will not do; these are English phrases of the tool itself that must be gone.
      EXPECT_EQ(r->output.find("skipped"), std::string::npos);
      EXPECT_EQ(r->output.find("unknown option"), std::string::npos);
      EXPECT_EQ(r->output.find("Try "), std::string::npos);
      EXPECT_EQ(r->output.find("cannot open"), std::string::npos);
    } else {
      // On the English side one check is enough, because Japanese text cannot be written in ASCII
      // bytes.
      EXPECT_TRUE(IsAscii(r->output));
    }
  }
  EXPECT_NE(run.output.find(c.japanese ? "飛ばしました" : "skipped"), std::string::npos);
  // The tool's own words before the system's reason, which stays as the system gives it.
  EXPECT_NE(run.output.find(c.japanese ? In("none.bmp") + "を開けません: "
                                       : "cannot open " + In("none.bmp") + ": "),
            std::string::npos);
}

// The rows also fix which variable wins: LC_MESSAGES goes before LANG, LANGUAGE=ja counts when
// LANG is C.UTF-8, and LC_ALL=C beats a Japanese LANG. A locale with no texts of its own, such as
// de_DE, gets English.
INSTANTIATE_TEST_SUITE_P(
    Locales, PipelineLocaleTest,
    ::testing::Values(LocaleCase{{"LC_ALL=C"}, false}, LocaleCase{{"LC_ALL=POSIX"}, false},
                      LocaleCase{{"LANG=C.UTF-8"}, false}, LocaleCase{{"LANG=de_DE.UTF-8"}, false},
                      LocaleCase{{}, false}, LocaleCase{{"LANG=en_US.UTF-8"}, false},
                      LocaleCase{{"LANG=ja_JP.UTF-8"}, true},
                      LocaleCase{{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, true},
                      LocaleCase{{"LANGUAGE=ja", "LANG=C.UTF-8"}, true},
                      LocaleCase{{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, false}),
    testing::PrintedName());

// ---- what a user reads ----

struct MessageCase {
  // Serves as the test's name and as the trace on failure, so it has to differ from row to row.
  const char* what;
  std::vector<std::string> args;  // IN/ and OUT/ lead to the fixture's folders
  int exitCode;
  std::vector<std::string> said;  // with the same replacements
  // Phrases that would show a wrong or doubled message even when everything in `said` is present.
  std::vector<std::string> notSaid;
};

// The name generator of the suite works from this text.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

class PipelineMessageTest : public PipelineTest, public ::testing::WithParamInterface<MessageCase> {
 protected:
  // Puts the real folders in place of the markers, which the table needs because it is built
  // before the folders exist. Each marker is replaced wherever it occurs, so IN/s1.bmp becomes the
  // input folder's path followed by s1.bmp, and text with no marker comes back unchanged.
  std::string Expand(std::string s) const {
    for (const auto& [key, value] : {std::pair{"IN/", in_ / ""}, std::pair{"OUT/", Out() + "/"}})
      for (std::size_t at; (at = s.find(key)) != std::string::npos;)
        s.replace(at, std::string(key).size(), value);
    return s;
  }
};

TEST_P(PipelineMessageTest, SaysWhatHappenedInTheToolsOwnWords) {
  const MessageCase& c = GetParam();
  SCOPED_TRACE(c.what);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a));
  // English is fixed here because the expected lines are in English.
  const ProgramRun r = Run(args, {"LANGUAGE=", "LC_ALL=C"});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  // Expanded like the arguments, so a message must name the very path that was given.
  for (const std::string& s : c.said) EXPECT_NE(r.output.find(Expand(s)), std::string::npos) << s;
  for (const std::string& s : c.notSaid)
    EXPECT_EQ(r.output.find(Expand(s)), std::string::npos) << s << "\n" << r.output;
}

// The rows with exit code 2 are mistakes on the command line, found before any sheet is handled;
// those with 1 come from the run itself. In the row of short forms, -qj2 reads as -q and -j 2,
// --no-cl as --no-clobber and --print as --print-written. The head --thi fits two options, so it
// is refused and both are named.
INSTANTIATE_TEST_SUITE_P(
    Rows, PipelineMessageTest,
    ::testing::Values(
        MessageCase{"a missing folder, named with its cause",
                    {"-o", "OUT/missing", "IN/s1.bmp"},
                    1,
                    {"fenrik-batch: cannot write into OUT/missing: No such file or directory\n"},
                    {"does not exist"}},
        MessageCase{"a file where the folder should be",
                    {"-o", "IN/s1.bmp", "IN/s1.bmp"},
                    1,
                    {"fenrik-batch: cannot write into IN/s1.bmp: Not a directory\n"},
                    {"does not exist"}},
        MessageCase{"sheets passed over, the rest written",
                    {"-o", "OUT/", "IN/none.bmp", "IN/mono.bmp", "IN/s1.bmp"},
                    1,
                    {"fenrik-batch: IN/none.bmp: skipped: ",
                     "fenrik-batch: IN/mono.bmp: skipped: a 1-bit sheet"},
                    {"Go on?", "Reading the file failed"}},
        MessageCase{"bundled short options and a unique head of a long one",
                    {"-qj2", "--no-cl", "--print", "-o", "OUT/", "IN/s1.bmp"},
                    0,
                    {"OUT/a000.bmp\n"},
                    {"takes no value"}},
        MessageCase{"an ambiguous head names what it could be",
                    {"--thi", "IN/s1.bmp"},
                    2,
                    {"fenrik-batch: option --thi is ambiguous: --thin-main, --thin-boundary\n"
                     "Try 'fenrik-batch --help'.\n"},
                    {}},
        MessageCase{"a value given to an option that takes none",
                    {"--quiet=yes", "IN/s1.bmp"},
                    2,
                    {"option --quiet takes no value"},
                    {}},
        MessageCase{"a missing value", {"IN/s1.bmp", "-o"}, 2, {"option -o needs a value"}, {}},
        MessageCase{"a file list that is not there",
                    {"--files-from", "IN/no-list", "-o", "OUT/"},
                    2,
                    {"fenrik-batch: file list IN/no-list cannot be read: No such file"},
                    {}},
        MessageCase{"a profile and no profile at once",
                    {"--no-profile", "--profile", "/dev/null", "IN/s1.bmp"},
                    2,
                    {"--no-profile and --profile"},
                    {}}),
    testing::PrintedName());

// ---- why a sheet was passed over, in the run's language ----

struct ReasonCase {
  // Used twice, once per language, so it does not name a test by itself.
  const char* what;
  const char* file;  // under IN/
  std::vector<std::string> args;
  bool japanese;
  // The complete output of the run with its line break, not a part to search for.
  std::string line;  // IN/ leads to the fixture's folder, LEFT to the bytes a cut file keeps
};

// Adds three broken inputs to the sheets of the base fixture: a file cut short, one with an
// impossible width and a profile with an unknown edge.
class PipelineReasonTest : public PipelineTest, public ::testing::WithParamInterface<ReasonCase> {
 protected:
  void SetUp() override {
    // Must come first, as the files below are copies of the s1.bmp it draws.
    PipelineTest::SetUp();
    // s1.bmp is 61 × 40 at 24 bits: rows of 184 bytes after a 54-byte header.
    fs::copy_file(In("s1.bmp"), In("cut.bmp"));
    // Worked out before the cut, hence the 10 taken off here. A row of 61 pixels is 183 bytes,
    // padded to 184; 40 rows make 7360, the file has 7414, and after the cut 7350 bytes of pixels
    // remain.
    left_ = fs::file_size(In("cut.bmp")) - 10 - 54;
    fs::resize_file(In("cut.bmp"), fs::file_size(In("cut.bmp")) - 10);
    fs::copy_file(In("s1.bmp"), In("absurd.bmp"));
    // Opened for reading as well as writing, because opening for output alone would empty the
    // file.
    std::fstream f(In("absurd.bmp"), std::ios::in | std::ios::out | std::ios::binary);
    // The width field of a BMP starts at byte 18, after the 14-byte file header and the first 4
    // bytes of the next one.
    f.seekp(18);
    // Lowest byte first: C0 C6 2D 00 is 0x002DC6C0. The casts are needed because C0 and C6 do not
    // fit a signed char and a braced list refuses the narrowing.
    const char width[4] = {static_cast<char>(0xC0), static_cast<char>(0xC6), 0x2D, 0};  // 3000000
    f.write(width, 4);
    // The layout is one that other rows use with success up to the search for holes; only the edge
    // is wrong, so the message has to be about the edge.
    std::ofstream(In("edge.ini")) << "[Register]\nLayout=acme\nEdge=middle\n";
  }
  std::uintmax_t left_ = 0;
};

// One sheet a run: the line is the tool's own, each of its words in the run's language; the
// system's reason stays as the system gives it.
TEST_P(PipelineReasonTest, SaysWhyASheetWasNotTakenInTheRunsLanguage) {
  const ReasonCase& c = GetParam();
  // Replaces the folders as the message tests do, and LEFT as well, whose number is known only
  // once SetUp has cut the file. It serves both the arguments and the expected line.
  const auto fill = [&](std::string text) {
    for (const auto& [key, value] :
         {std::pair{std::string("IN/"), in_ / ""}, std::pair{std::string("OUT/"), out_ / ""},
          std::pair{std::string("LEFT"), std::to_string(left_)}})
      for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(fill(arg));
  // The sheet goes last and alone, so the output can hold one line only.
  args.insert(args.end(), {"-o", Out(), In(c.file)});
  const ProgramRun r = Run(
      args, {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", c.japanese ? "LANG=ja_JP.UTF-8" : "LANG=C"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  const std::string line = fill(c.line);
  // Equality rather than a search: a second line, a word in the other language or a missing line
  // break fails the test.
  EXPECT_EQ(r.output, line);
  EXPECT_TRUE(c.japanese || IsAscii(r.output));
}

// Each reason stands twice, first in Japanese and then in English, with the same file and
// arguments. The names in the lines differ by stage: a sheet that is passed over is named by its
// input path, one that cannot be registered by the output it would have become, OUT/a000.bmp. That
// row needs no special file, since s1.bmp holds just a diagonal line and so no peg holes.
INSTANTIATE_TEST_SUITE_P(
    Reasons, PipelineReasonTest,
    ::testing::Values(
        ReasonCase{"cut short",
                   "cut.bmp",
                   {},
                   true,
                   "fenrik-batch: IN/cut.bmp: 飛ばしました: ﾌｧｲﾙが途中で切れています: "
                   "画素に7360ﾊﾞｲﾄ必要で残りはLEFTﾊﾞｲﾄです\n"},
        ReasonCase{"cut short",
                   "cut.bmp",
                   {},
                   false,
                   "fenrik-batch: IN/cut.bmp: skipped: file truncated: the pixel rows need 7360 "
                   "bytes, LEFT are left\n"},
        ReasonCase{
            "absurd header",
            "absurd.bmp",
            {},
            true,
            "fenrik-batch: IN/absurd.bmp: 飛ばしました: 3000000×40ﾋﾟｸｾﾙの画像は大き過ぎます\n"},
        ReasonCase{"absurd header",
                   "absurd.bmp",
                   {},
                   false,
                   "fenrik-batch: IN/absurd.bmp: skipped: image of 3000000 x 40 pixels is larger "
                   "than the largest sheet\n"},
        ReasonCase{"not there",
                   "none.bmp",
                   {},
                   true,
                   "fenrik-batch: IN/none.bmp: 飛ばしました: IN/none.bmpを開けません: No such file "
                   "or directory\n"},
        ReasonCase{"not there",
                   "none.bmp",
                   {},
                   false,
                   "fenrik-batch: IN/none.bmp: skipped: cannot open IN/none.bmp: No such file or "
                   "directory\n"},
        ReasonCase{"past the memory",
                   "s1.bmp",
                   {"--max-memory", "1K"},
                   true,
                   "fenrik-batch: メモリの上限を超えるため処理出来ません ﾌｧｲﾙ=IN/s1.bmp "
                   "必要=11.8K 上限=1K (--max-memory)\n"},
        ReasonCase{"past the memory",
                   "s1.bmp",
                   {"--max-memory", "1K"},
                   false,
                   "fenrik-batch: The sheet needs more memory than --max-memory allows "
                   "File=IN/s1.bmp Needs=11.8K Limit=1K\n"},
        ReasonCase{"a profile's registration edge",
                   "s1.bmp",
                   {"--profile", "IN/edge.ini"},
                   true,
                   "fenrik-batch: 位置合わせの設定 ([Register]) を使えません: \"middle\"は端の名前"
                   "ではありません (top, bottom, left, right, find)\n"},
        ReasonCase{"a profile's registration edge",
                   "s1.bmp",
                   {"--profile", "IN/edge.ini"},
                   false,
                   "fenrik-batch: The registration settings ([Register]) cannot be used: "
                   "\"middle\" is no edge (top, bottom, left, right or find)\n"},
        ReasonCase{
            "no peg holes",
            "s1.bmp",
            {"--register", "acme", "--register-failure", "refuse"},
            true,
            "fenrik-batch: 位置合わせが出来なかったため処理しませんでした ﾌｧｲﾙ=OUT/a000.bmp: "
            "\"acme\"の穴が上端の近くに見つかりません\n"},
        ReasonCase{"no peg holes",
                   "s1.bmp",
                   {"--register", "acme", "--register-failure", "refuse"},
                   false,
                   "fenrik-batch: The sheet could not be registered and was not processed "
                   "File=OUT/a000.bmp: no holes of \"acme\" found near the top edge\n"}),
    [](const auto& info) {
      // The language is added because gtest requires different names within a suite.
      return testing::ParamName(std::string(info.param.what) +
                                (info.param.japanese ? " Japanese" : " English"));
    });

// ---- with no profile, the current folder ----

TEST_F(PipelineTest, WithNoFolderGivenItWritesWhereItRunsAndSaysSoWhenAsked) {
  // The place XDG_CONFIG_HOME leads to, so writing this file gives the run a user profile.
  const std::string profile = in_ / "cfg/fenrik.ini";
  struct Case {
    const char* what;
    // An absent value leaves the file out altogether, which is a different case from a profile
    // with no folder in it.
    std::optional<std::string> profileText;  // none: no user profile
    std::vector<std::string> args;
    std::string listing;  // of the current folder, beside the sheets' own
    std::vector<std::string> said;
  };
  // Outside the working folder, so a sheet written there leaves the listing of the working folder
  // empty.
  const std::string elsewhere = in_ / "elsewhere";
  fs::create_directories(elsewhere);
  const Case cases[] = {
      {"no profile",
       std::nullopt,
       {"-v"},
       "a000.bmp",
       {"profile: ", "is not there", "output folder: ."}},
      {"a profile without a folder",
       "[Output]\nName=p??.bmp\n",
       {"-v"},
       "p00.bmp",
       {"profile: " + profile + "\n", "output folder: .\n"}},
      {"a profile that names its folder",
       "[Output]\nFolder=" + elsewhere + "\n",
       {"-v"},
       "",
       {"output folder: " + elsewhere + "\n"}},
      {"--no-profile over a profile",
       "[Output]\nName=p??.bmp\nOuttype=0\n",
       {"-v", "--no-profile"},
       "a000.bmp",
       {"profile: none"}},
      {"the null device as an empty profile",
       "[Output]\nName=p??.bmp\n",
       {"--profile", "/dev/null"},
       "a000.bmp",
       {}},
  };
  // The cases share one profile path but each gets a fresh working folder, so every listing shows
  // the files of one run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before wrote; removing a file that is not there is no error.
    fs::remove(profile);
    if (c.profileText) std::ofstream(profile) << *c.profileText;
    TempDir cwd;
    std::vector<std::string> args = c.args;
    // A full path, because the tool runs in another folder than the test.
    args.push_back(In("s1.bmp"));
    const ProgramRun r = Run(args, {"LANGUAGE=", "LC_ALL=C"}, nullptr, cwd.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(cwd.Listing(), c.listing);
    // The home folder must not serve as a fallback for the output.
    EXPECT_EQ(fs::exists(in_ / "home/a000.bmp"), false);
    for (const std::string& s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << s;
  }
  // Written by the case whose profile names this folder; its empty listing alone would not show
  // that the sheet arrived anywhere.
  EXPECT_TRUE(fs::exists(elsewhere + "/a000.bmp"));
}

TEST_F(PipelineTest, AStudioProfileLiesUnderTheUsersAndBadValuesAreNamed) {
  fs::create_directories(in_.path() / "xdg");
  std::ofstream(in_ / "xdg/fenrik.ini")
      << "[Output]\nName=st??.bmp\nOuttype=9\n[Process]\nRed=abc\n";
  std::ofstream(in_ / "cfg/fenrik.ini") << "[Output]\nName=u??.bmp\n";
  // -v is what makes the tool name its profiles and the values it did not take.
  const ProgramRun r = Run({"-v", "-o", Out(), In("s1.bmp")},
                           {"LANGUAGE=", "LC_ALL=C", "XDG_CONFIG_DIRS=" + (in_ / "xdg")});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(out_.Listing(), "u00.bmp");  // the user's name, the studio's type (9: the default)
  for (const std::string& said :
       {"studio profile: " + (in_ / "xdg/fenrik.ini"),
        std::string("profile: [Output] Outtype=9 is not a whole number in 0..6"),
        std::string("profile: [Process] Red=abc is not a whole number in 0..255")})
    EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n" << r.output;
  // Asked for the built-in defaults, neither is read.
  const ProgramRun none =
      Run({"--no-profile", "-o", Out(), In("s2.bmp")}, {"XDG_CONFIG_DIRS=" + (in_ / "xdg")});
  EXPECT_EQ(none.output, "");
  EXPECT_EQ(out_.Listing(), "a000.bmp u00.bmp");
}

// ---- file lists ----

TEST_F(PipelineTest, ListsFromAFileOrStandardInputNumberOnAcrossCalls) {
  const std::string s1 = In("s1.bmp"), s2 = In("s2.bmp"), s3 = In("s3.bmp");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string listing;
  };
  // The blank line must not count as an entry: with s3 named after the list the run writes three
  // files, not four.
  std::ofstream(in_ / "list.txt") << s1 << "\n\n" << s2 << "\n";
  // The last name on standard input has no line break and still counts. The NUL is added as a
  // char, since appending "\0" as a literal would add nothing. An empty list ends with 0, as a
  // script may well have nothing to do.
  const Case cases[] = {
      {"a list file, then a named file",
       {"--files-from", in_ / "list.txt", s3},
       "",
       "a000.bmp a001.bmp a002.bmp"},
      {"standard input", {"--files-from", "-"}, s3 + "\n" + s1, "a000.bmp a001.bmp"},
      {"NUL-separated", {"-0", "--files-from", "-"}, s2 + '\0' + s3 + '\0', "a000.bmp a001.bmp"},
      {"an empty list is nothing to do", {"--files-from", "-"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    std::vector<std::string> args = {"-o", out.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The input is passed in every case, even empty, so the tool never waits on the standard input
    // of the test program.
    const ProgramRun r = Run(args, {}, &c.input);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(out.Listing(), c.listing);
  }

  // A list split across two machines: the second part starts where the first ended, and the
  // widths tell every output from its input.
  const std::string first = s1 + "\n" + s2 + "\n", second = s3 + "\n";
  // The first part uses the numbers 0 and 1, so the second has to start at 2 to neither overwrite
  // a file nor leave a gap.
  ASSERT_EQ(Run({"-o", Out(), "--files-from", "-", "-s", "0"}, {}, &first).exitCode, 0);
  ASSERT_EQ(Run({"-o", Out(), "--files-from", "-", "-s", "2"}, {}, &second).exitCode, 0);
  EXPECT_EQ(out_.Listing(), "a000.bmp a001.bmp a002.bmp");
  // Names alone would not show which sheet is in which file; the widths 61, 62 and 63 do.
  EXPECT_EQ(RunPython("import sys\nfrom PIL import Image\n"
                      "print(' '.join(str(Image.open(f).size[0]) for f in sys.argv[1:]))",
                      {out_ / "a000.bmp", out_ / "a001.bmp", out_ / "a002.bmp"}),
            "61 62 63\n");
}

TEST_F(PipelineTest, NoClobberRefusesTheRunBeforeAnythingIsWritten) {
  // The file in the way is the mask of the second sheet, the last one the run would write. If the
  // tool looked only when it got there, a000.bmp and others would already exist.
  std::ofstream(out_ / "a001_m.bmp") << "kept";
  const ProgramRun r = Run({"-o", Out(), "--mask", "--no-clobber", In("s1.bmp"), In("s2.bmp")},
                           {"LANGUAGE=", "LC_ALL=C"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find(out_ / "a001_m.bmp" + ": exists (--no-clobber): nothing written"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(out_.Listing(), "a001_m.bmp");
  // Without it, as before: replaced.
  ASSERT_EQ(Run({"-o", Out(), "--mask", In("s1.bmp"), In("s2.bmp")}).exitCode, 0);
  EXPECT_EQ(out_.Listing(), "a000.bmp a000_m.bmp a001.bmp a001_m.bmp");
  // The placeholder "kept" is 4 bytes long, so anything larger means that it was replaced.
  EXPECT_GT(fs::file_size(out_ / "a001_m.bmp"), 4u);
}

// ---- what it says it wrote ----

TEST_F(PipelineTest, PrintWrittenListsEveryFileInPlaceAndNothingElse) {
  // Standard error is left out, so the message about the missing sheet cannot mix with the list; a
  // caller reading the list sees only paths.
  const ProgramRun r = RunStdout({"--print-written", "-o", Out(), "-t", "5", "--mask", "-j", "3",
                                  In("s1.bmp"), In("none.bmp"), In("stack.tif")});
  EXPECT_EQ(r.exitCode, 1);
  std::istringstream lines(r.output);
  std::vector<std::string> printed;
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  // With three threads the lines may come in any order, so they are sorted before comparing.
  std::sort(printed.begin(), printed.end());
  std::vector<std::string> expected;
  // Written in byte order to match the sorted lines, '.' coming before '_'. The missing sheet
  // keeps number 1, and the three pages of stack.tif take 2, 3 and 4.
  for (const char* n : {"a000.png", "a000_m.png", "a002.png", "a002_m.png", "a003.png",
                        "a003_m.png", "a004.png", "a004_m.png"})
    expected.push_back(out_ / n);
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(out_.Listing(),
            "a000.png a000_m.png a002.png a002_m.png a003.png a003_m.png a004.png a004_m.png");
}

TEST_F(PipelineTest, TheReportHasARecordPerSheetAndPageAndTheTotals) {
  const std::string report = in_ / "run.jsonl";
  // One good sheet, one absent, one of a depth that is not taken and one file of three pages: six
  // records in all, numbered 0 to 5.
  const ProgramRun r = Run({"-o", Out(), "--mask", "--report", report, In("s1.bmp"), In("none.bmp"),
                            In("mono.bmp"), In("stack.tif")},
                           {"LANGUAGE=", "LC_ALL=C"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // Read by an independent JSON reader; records in any order but the totals last.
  const std::string seen = RunPython(R"(
import json, sys, os
records = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]
assert records[-1]['type'] == 'totals', records[-1]
for rec in sorted(records[:-1], key=lambda x: (x['input'], x['page'])):
    assert rec['type'] == 'sheet' and isinstance(rec['milliseconds'], int)
    print(os.path.basename(rec['input']), rec['page'], rec['status'],
          ','.join(os.path.basename(o) for o in rec['outputs']) or '-',
          'reason' if rec['reason'] else '-')
t = records[-1]
print('totals', t['sheets'], t['written'], t['skipped'], t['failed'], t['refused'], t['files'])
)",
                                     {report});
  // The two skipped sheets keep the numbers 1 and 2, so the pages start at a003. The totals are
  // six sheets, four written, two skipped, none failed or refused, and eight files, since each
  // written sheet has a mask.
  EXPECT_EQ(seen,
            "mono.bmp 1 skipped - reason\n"
            "none.bmp 1 skipped - reason\n"
            "s1.bmp 1 written a000.bmp,a000_m.bmp -\n"
            "stack.tif 1 written a003.bmp,a003_m.bmp -\n"
            "stack.tif 2 written a004.bmp,a004_m.bmp -\n"
            "stack.tif 3 written a005.bmp,a005_m.bmp -\n"
            "totals 6 4 2 0 0 8\n");
}

TEST_F(PipelineTest, ADryRunNamesTheFilesAndRefusalsWritesNothingAndTakesNoLock) {
  // Its 4 bytes serve at the end to show that the dry runs did not touch it.
  std::ofstream(out_ / "a001.bmp") << "kept";
  // Held until the test ends, so all three runs below find the folder in use.
  FolderLock busy(Out() + "/");  // another run writing there
  // Asserted, because without the lock the test would not show that a dry run does without it.
  ASSERT_TRUE(busy.held());
  const ProgramRun r = RunStdout(
      {"--dry-run", "-o", Out(), "--mask", In("s1.bmp"), In("stack.tif"), In("mono.bmp")});
  EXPECT_EQ(r.exitCode, 1);  // the 1-bit sheet would be passed over
  // Joined in the order of the inputs and compared unsorted, so the order of the lines is checked
  // too. The 1-bit sheet comes last, so its unused number 4 leaves no gap in the names.
  std::string expected;
  for (const char* n : {"a000.bmp", "a000_m.bmp", "a001.bmp", "a001_m.bmp", "a002.bmp",
                        "a002_m.bmp", "a003.bmp", "a003_m.bmp"})
    expected += out_ / n + "\n";
  EXPECT_EQ(r.output, expected);
  EXPECT_EQ(out_.Listing(), "a001.bmp");

  // The second sheet would become a001.bmp, which exists. Both this and the 1-bit sheet must be
  // told in one run, so the first objection may not end it.
  const ProgramRun told =
      Run({"--dry-run", "--no-clobber", "-o", Out(), In("s1.bmp"), In("s2.bmp"), In("mono.bmp")},
          {"LANGUAGE=", "LC_ALL=C"});
  EXPECT_EQ(told.exitCode, 1);
  EXPECT_NE(told.output.find(out_ / "a001.bmp" + ": exists (--no-clobber)"), std::string::npos)
      << told.output;
  EXPECT_NE(told.output.find(In("mono.bmp") + ": skipped: a 1-bit sheet"), std::string::npos);
  EXPECT_EQ(told.output.find("busy"), std::string::npos);
  EXPECT_EQ(out_.Listing(), "a001.bmp");
  EXPECT_EQ(fs::file_size(out_ / "a001.bmp"), 4u);

  // Starting at 5 avoids the file in the way and leaves out the 1-bit sheet, so there is nothing
  // to object to and the exit code is 0.
  const ProgramRun clean = Run({"--dry-run", "-o", Out(), "-s", "5", In("s1.bmp")});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
}

}  // namespace
}  // namespace fenrik
