/*
 * Covers the settings file: reading numbers and texts from it, writing it back, refusing what
 * cannot be read, and choosing where it lives. The rule tests parse text in memory with LoadText;
 * the file tests go through Load and Save in a temporary folder. Load answers with a result and
 * with how the file was found, so an absent profile counts as empty while an unreadable one is an
 * error. Getters return the caller's default for an absent key, which shows that a refused file
 * left nothing behind.
 */
#include "batch/profile.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/odd_files.h"
#include "tests/support/param_name.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_language.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;
using testing::OddKind;

struct IntCase {
  const char* text;
  int expected;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class ProfileIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileIntTest, ReadsTheLeadingSignedDecimalNumber) {
  Profile p;
  p.LoadText(std::string("[S]\nk=") + GetParam().text + "\n");
  // The default 77 appears in no row: a key that is present but holds no number gives 0, and the
  // default is for absent keys. Reading stops at the first character that does not fit, so 0x1F
  // gives 0 and 3.9 gives 3, and values out of range stop at the int limits.
  EXPECT_EQ(p.GetInt("S", "k", 77), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Rules, ProfileIntTest,
                         ::testing::Values(IntCase{"12", 12}, IntCase{"-7", -7}, IntCase{"+5", 5},
                                           IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"", 0},
                                           IntCase{"-", 0}, IntCase{"0x1F", 0}, IntCase{"  42", 42},
                                           IntCase{"3.9", 3}, IntCase{"99999999999", INT_MAX},
                                           IntCase{"-99999999999", -INT_MAX - 1}),
                         testing::NumberedName());

TEST(ProfileTest, NamesAreCaseInsensitiveAndMissingKeysGiveTheDefault) {
  Profile p;
  p.LoadText("[output]\nNAME=x??.png\nfolder=\n[Output]\nName=second\n");
  EXPECT_EQ(p.GetString("Output", "Name", "d"), "x??.png");  // the first occurrence answers
  EXPECT_EQ(p.GetString("OUTPUT", "Folder", "d"), "");       // present but empty
  EXPECT_EQ(p.GetString("Output", "StartNo", "d"), "d");
  EXPECT_EQ(p.GetInt("Output", "StartNo", 5), 5);
  EXPECT_EQ(p.GetInt("Nowhere", "Key", -3), -3);
}

TEST(ProfileTest, KeepsBackslashesAndUtf8Raw) {
  Profile p;
  // The backslash at the end of Folder neither joins the next line nor escapes anything, so Name
  // is still read.
  p.LoadText("[Output]\nFolder=c:\\out\\\nName=絵???.bmp\n");
  EXPECT_EQ(p.GetString("Output", "Folder", ""), "c:\\out\\");
  EXPECT_EQ(p.GetString("Output", "Name", ""), "絵???.bmp");
}

TEST(ProfileTest, CutsLongTextsAtACharacterBoundary) {
  const std::string fits(259, 'a');
  // The text is 258 + 3 = 261 bytes. A plain cut at 259 would keep one byte of the character, so
  // the whole character goes and 258 bytes remain. The caller's default is cut in the same way.
  const std::string split = std::string(258, 'a') + "あ";  // the 3-byte character would pass 259
  Profile p;
  p.LoadText("[S]\nfits=" + fits + "\nsplit=" + split + "\n");
  EXPECT_EQ(p.GetString("S", "fits", ""), fits);
  EXPECT_EQ(p.GetString("S", "split", ""), std::string(258, 'a'));
  EXPECT_EQ(p.GetString("S", "none", split), std::string(258, 'a'));
}

class ProfileFileTest : public ::testing::Test {
 protected:
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testing::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

TEST_F(ProfileFileTest, WritesKeysInTheOrderSetAndKeepsForeignOnes) {
  const fs::path path = dir_ / "cfg" / "fenrik.ini";  // the folder is made on the way
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "[Other]\nx=1\n[output]\nname=old\nextra=keep\n";
  Profile p;
  ASSERT_TRUE(p.Load(path.string()).ok());
  p.SetString("Output", "Name", "a???.bmp");
  p.SetInt("Output", "StartNo", -4);
  p.SetString("Input", "Folder", "./");
  ASSERT_TRUE(p.Save(path.string()).ok());
  // Sections that were set come first, in the order of the calls, and the untouched one goes last.
  // The setter's spelling replaces the old one, so [output] and name become [Output] and Name, and
  // extra follows the keys that were set.
  EXPECT_EQ(Read(path),
            "[Output]\nName=a???.bmp\nStartNo=-4\nextra=keep\n\n"
            "[Input]\nFolder=./\n\n"
            "[Other]\nx=1\n");
  // Exactly one entry: saving leaves no temporary file beside the profile.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ProfileFileTest, AMissingFileIsEmptyAndAFailedSaveLeavesNothing) {
  Profile p;
  EXPECT_TRUE(p.Load((dir_ / "none.ini").string()).ok());
  EXPECT_EQ(p.GetInt("Output", "Outtype", 2), 2);

  std::ofstream(dir_ / "plain") << "a file, not a folder";
  p.SetInt("Output", "Outtype", 3);
  const Result saved = p.Save((dir_ / "plain" / "fenrik.ini").string());
  EXPECT_EQ(saved.status, Status::kIoError);
  EXPECT_FALSE(saved.reason.empty());
  EXPECT_FALSE(p.Load(dir_.string()).ok());  // a folder cannot be read as a profile
}

TEST_F(ProfileFileTest, AFileFarTooLargeIsRefusedNotReadWhole) {
  const fs::path big = dir_ / "big.ini";
  {
    std::ofstream out(big, std::ios::binary);
    // The key stands before the filler, so a partial read would find 3; getting the default 2
    // shows that nothing was kept. /dev/zero has no end, so reading it whole would not return.
    out << "[Output]\nOuttype=3\n" << std::string(kMaxProfileBytes, ';') << "\n";
  }
  for (const std::string& path : {big.string(), std::string("/dev/zero")}) {
    Profile p;
    const Result r = p.Load(path).result;
    EXPECT_FALSE(r.ok()) << path;
    EXPECT_NE(r.reason.find(path), std::string::npos) << r.reason;
    EXPECT_EQ(p.GetInt("Output", "Outtype", 2), 2) << path;
  }
}

TEST_F(ProfileFileTest, WhatIsNoRegularFileIsRefusedWithoutBlocking) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  for (const OddKind kind :
       {OddKind::kFifo, OddKind::kFolder, OddKind::kSocket, OddKind::kDevice}) {
    SCOPED_TRACE(testing::OddKindName(kind));
    const std::string path = (dir_ / testing::OddKindName(kind)).string();
    testing::MakeOdd(kind, path);
    // Opening a FIFO for reading can wait for a writer, so the watchdog has to be in place before
    // Load.
    testing::FifoWatchdog watchdog(path);
    Profile p;
    const Loaded<ProfileFound> loaded = p.Load(path);
    const std::string& error = loaded.result.reason;
    EXPECT_EQ(loaded.result.status, Status::kIoError);
    EXPECT_FALSE(watchdog.released()) << "the read blocked";
    EXPECT_EQ(loaded.value, ProfileFound::kRead);
    EXPECT_EQ(error.rfind(path + ": cannot be read: ", 0), 0u) << error;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
}

// Only a profile that is there and cannot be read is an error; none, or none that can be reached
// through the folders on the way, is an empty profile. Run as a user that permissions bind.
TEST_F(ProfileFileTest, OnlyAProfileThatExistsAndCannotBeReadIsAnError) {
  const fs::path shut = dir_ / "shut";  // a home folder nobody may search
  const fs::path open = dir_ / "open";
  fs::create_directories(shut / ".config");
  fs::create_directories(open);
  std::ofstream(shut / ".config" / "fenrik.ini") << "[Output]\nOuttype=3\n";
  std::ofstream(open / "locked.ini") << "[Output]\nOuttype=3\n";
  // The folder is shut only after its file is written, as nothing could be created inside it
  // afterwards.
  fs::permissions(shut, fs::perms::none);
  fs::permissions(open / "locked.ini", fs::perms::none);
  struct Case {
    fs::path path;
    bool loads;
    ProfileFound found;
    const char* error;
  };
  const Case cases[] = {
      {open / "none.ini", true, ProfileFound::kMissing, ""},
      {open / "none" / "fenrik.ini", true, ProfileFound::kMissing, ""},
      {shut / ".config" / "fenrik.ini", true, ProfileFound::kUnreachable, ""},
      {open / "locked.ini", false, ProfileFound::kRead, ": cannot be read: Permission denied"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Mode bits do not hold back root, hence the other user. The lambda returns the number of the
    // first check that failed; the two files on disk hold 3, so reading 2 proves that the profile
    // stayed empty.
    const int code = testing::RunUnprivileged([&] {
      Profile p;
      const Loaded<ProfileFound> loaded = p.Load(c.path.string());
      if (loaded.ok() != c.loads) return 1;
      if (loaded.value != c.found) return 2;
      if (loaded.result.reason != (c.loads ? std::string() : c.path.string() + c.error)) return 3;
      return p.GetInt("Output", "Outtype", 2) == 2 ? 0 : 4;
    });
    EXPECT_EQ(code, 0) << c.path << " (1: loads, 2: found, 3: error, 4: not empty)";
  }
  // Without this the folder's contents could not be listed or removed at cleanup. locked.ini needs
  // no such step, since deleting a file depends on its folder's permissions.
  fs::permissions(shut, fs::perms::owner_all);
}

// What the password database gives as this user's home, as the fallback for an unset HOME.
std::string PasswordHome() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : "/";
}

TEST(ProfilePathTest, FollowsXdgConfigHomeElseHomeElseThePasswordEntry) {
  const std::string pwHome = PasswordHome();
  // With / as home, joining would give //.config, so the slash is dropped first.
  const std::string pwConfig = (pwHome == "/" ? "" : pwHome) + "/.config/fenrik.ini";
  // XDG_CONFIG_HOME counts only as an absolute path; empty or relative, it is passed over, and it
  // has no effect on HomeFolder. An empty HOME is treated as unset. HomeFolder keeps a trailing
  // slash from HOME, while the profile path does not double it.
  const struct {
    std::optional<std::string> xdg, home;
    std::string folder, profile;
  } cases[] = {
      {"/cfg/x", "/srv/me", "/srv/me", "/cfg/x/fenrik.ini"},
      {"", "/srv/me", "/srv/me", "/srv/me/.config/fenrik.ini"},
      {"relative/cfg", "/srv/me/", "/srv/me/", "/srv/me/.config/fenrik.ini"},
      {std::nullopt, "", pwHome, pwConfig},
      {std::nullopt, std::nullopt, pwHome, pwConfig},
      {"/cfg/x", std::nullopt, pwHome, "/cfg/x/fenrik.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("XDG_CONFIG_HOME=" + c.xdg.value_or("(unset)") +
                 " HOME=" + c.home.value_or("(unset)"));
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    testing::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(HomeFolder(), c.folder);
    EXPECT_EQ(DefaultProfilePath(), c.profile);
  }
}

}  // namespace
}  // namespace fenrik
