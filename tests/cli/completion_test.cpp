// The bash completion installed with the tool, run by bash itself: what it offers after each
// kind of word, and that it offers every option the tool's --help names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kCompletion =
    std::string(FENRIK_SOURCE_DIR) + "/cli/fenrik-batch.bash-completion";

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in that lists two scanners the way the tool does, a tab after the name.
    const std::string fake = bin_ / "fenrik-batch";
    std::ofstream(fake) << "#!/bin/sh\n[ \"$1\" = --list-devices ] && "
                           "printf 'test:0\\tNoname frontend-tester virtual device\\n"
                           "epson2:net:10.0.0.7\\tEpson GT-X980 flatbed scanner\\n'\n";
    fs::permissions(fake, fs::perms::owner_all);
    fs::create_directories(dir_.path() / "outdir");
    std::ofstream(dir_ / "sheet.png") << "";
  }
  // The words offered for the command line `line` (the last word being completed), sorted.
  std::set<std::string> Complete(const std::string& line) const {
    const std::string script =
        "source \"$1\"\n"
        "read -r -a COMP_WORDS <<< \"$2\"\n"
        "[[ $2 == *' ' ]] && COMP_WORDS+=('')\n"
        "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
        "cd \"$3\" && _fenrik_batch; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const ProgramRun r =
        RunProgram({"env", "PATH=" + bin_.path().string() + ":/usr/bin:/bin", "bash", "--norc",
                    "-c", script, "bash", kCompletion, line, dir_.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::set<std::string> words;
    std::istringstream in(r.output);
    for (std::string w; std::getline(in, w);)
      if (!w.empty()) words.insert(w);
    return words;
  }
  TempDir bin_, dir_;
};

TEST_F(CompletionTest, OffersWhatEachWordTakes) {
  struct Case {
    const char* line;
    std::set<std::string> offered;
  };
  const Case cases[] = {
      {"fenrik-batch -t ", {"0", "1", "2", "3", "4", "5", "6"}},
      {"fenrik-batch --type 4", {"4"}},
      {"fenrik-batch --mode ", {"color", "gray"}},
      {"fenrik-batch --source f", {"flatbed"}},
      {"fenrik-batch --scan ", {"test:0", "epson2:net:10.0.0.7"}},
      {"fenrik-batch --scan ep", {"epson2:net:10.0.0.7"}},
      {"fenrik-batch --print", {"--print-written"}},
      {"fenrik-batch --no-c", {"--no-clobber"}},
      {"fenrik-batch --files", {"--files-from"}},
      {"fenrik-batch -o out", {"outdir"}},
      {"fenrik-batch -t 5 sh", {"sheet.png"}},
      {"fenrik-batch --name ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Complete(c.line), c.offered);
  }
}

TEST_F(CompletionTest, OffersEveryOptionTheHelpNames) {
  const ProgramRun help = RunProgram({FENRIK_BATCH_EXE, "--help"});
  ASSERT_EQ(help.exitCode, 0);
  std::set<std::string> named;
  const std::regex option(R"((^|[\s,|(])(--?[a-zA-Z0-9][-a-zA-Z0-9]*))");
  for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end;
       ++it)
    named.insert((*it)[2]);
  named.erase("-print0");  // find's, in an example
  named.erase("-qj2");     // a bundle, in an example
  named.erase("--print");  // a head of --print-written, in an example
  const std::set<std::string> offered = Complete("fenrik-batch -");
  for (const std::string& o : named) EXPECT_TRUE(offered.count(o)) << o << " is not offered";
  for (const std::string& o : offered) EXPECT_TRUE(named.count(o)) << o << " is not in --help";
}

}  // namespace
}  // namespace fenrik
