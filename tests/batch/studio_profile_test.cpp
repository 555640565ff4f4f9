// The example profile shipped for studios, the studio-wide profile under the user's, and values
// a hand-edited profile gets wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "batch/profile.h"
#include "batch/register_settings.h"
#include "batch/settings.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

// "Section/Key" for every key line of a profile's text.
std::set<std::string> KeysOf(const std::string& text) {
  std::set<std::string> keys;
  std::istringstream in(text);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    keys.insert(section + "/" + line.substr(0, line.find('=')));
  }
  return keys;
}

TEST(StudioProfileTest, TheExampleHoldsEveryKeyTheWindowWritesWithValuesInRange) {
  Profile example;
  const Loaded<ProfileFound> read =
      example.Load(std::string(FENRIK_SOURCE_DIR) + "/examples/fenrik.ini");
  ASSERT_TRUE(read.ok()) << read.result.reason;
  ASSERT_EQ(read.value, ProfileFound::kRead);
  std::ifstream in(std::string(FENRIK_SOURCE_DIR) + "/examples/fenrik.ini");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  Profile written;
  Settings s = DefaultSettings();
  // The registration's section is written once it has been set up: set up here, so that its
  // keys are among those the example must hold.
  Settings registered = s;
  registered.registration.layout = "acme";
  StoreSettings(registered, {s.mainLineColor, s.boundaryLineColor, s.backgroundColor}, "./",
                written);
  // The scan dialog's memory is written by the window on its own, beside the rest.
  std::set<std::string> keys = KeysOf(text), scan;
  for (auto it = keys.begin(); it != keys.end();)
    it->rfind("Scan/", 0) == 0 ? (scan.insert(*it), it = keys.erase(it)) : ++it;
  EXPECT_EQ(keys, KeysOf(written.Text()));
  EXPECT_EQ(scan, (std::set<std::string>{"Scan/Depth", "Scan/Device", "Scan/Mode",
                                         "Scan/Resolution", "Scan/Source"}));
  EXPECT_TRUE(CheckProfileValues(example).empty());
  // Its values are the built-in defaults but for the folder it shows.
  Settings loaded = LoadSettings(example);
  loaded.outputFolder = s.outputFolder;
  EXPECT_EQ(loaded.nameTemplate, s.nameTemplate);
  EXPECT_EQ(loaded.outputType, s.outputType);
  EXPECT_EQ(loaded.thinBoundaryLine, s.thinBoundaryLine);
  EXPECT_EQ(loaded.thresholdRed, s.thresholdRed);
  EXPECT_EQ(loaded.mainLineColor, s.mainLineColor);
  EXPECT_EQ(loaded.maskSuffix, s.maskSuffix);
  // Registration off, as a profile without the section gives it; the other keys as usable.
  EXPECT_EQ(loaded.registration, s.registration);
  registered = loaded;
  registered.registration.layout = "acme";
  const Loaded<RegisterParams> usable = RegisterParamsFor(registered.registration);
  EXPECT_TRUE(usable.ok()) << usable.result.reason;
}

TEST(StudioProfileTest, ValuesOutsideTheirRangeAreNamed) {
  struct Case {
    const char* text;
    std::set<std::string> named;  // "Section/Key=value"
  };
  const Case cases[] = {
      {"[Output]\nOuttype=9\n[Process]\nRed=abc\n", {"Output/Outtype=9", "Process/Red=abc"}},
      {"[output]\nstartno=-1\nSamename=2\n", {"Output/StartNo=-1", "Output/Samename=2"}},
      {"[DrawColor]\nBGBlue=256\nMainRed=12x\nSubRed= 255 \n",
       {"DrawColor/BGBlue=256", "DrawColor/MainRed=12x"}},
      {"[Process]\nRed=0\nGreen=+255\nMask=1\n[Output]\nOuttype=0\nStartNo=32000\n", {}},
      {"[Process]\nMaskName=whatever\n[Scan]\nDepth=99\n", {}},  // texts, and keys not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Profile p;
    p.LoadText(c.text);
    std::set<std::string> named;
    for (const ProfileValueWarning& w : CheckProfileValues(p))
      named.insert(w.section + "/" + w.key + "=" + w.value);
    EXPECT_EQ(named, c.named);
  }
}

TEST(StudioProfileTest, TheStudiosProfileLiesUnderTheUsers) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "b");
  std::ofstream(dir / "b/fenrik.ini") << "[Output]\nName=st??.png\nOuttype=5\n[Process]\nRed=90\n";
  const std::string dirs = "relative:" + (dir / "a") + ":" + (dir / "b") + "/";
  const char* old = std::getenv("XDG_CONFIG_DIRS");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
  EXPECT_EQ(SystemProfilePath(), dir / "b/fenrik.ini");
  ::setenv("XDG_CONFIG_DIRS", (dir / "a").c_str(), 1);
  EXPECT_EQ(SystemProfilePath(), "");
  old ? ::setenv("XDG_CONFIG_DIRS", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_DIRS");

  Profile user, studio;
  user.LoadText("[output]\nname=u??.bmp\n");
  ASSERT_TRUE(studio.Load(dir / "b/fenrik.ini").ok());
  user.FillFrom(studio);
  EXPECT_EQ(user.GetString("Output", "Name", ""), "u??.bmp");
  EXPECT_EQ(user.GetInt("Output", "Outtype", 0), 5);
  EXPECT_EQ(user.GetInt("Process", "Red", 0), 90);
}

}  // namespace
}  // namespace fenrik
