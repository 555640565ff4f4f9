#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch/settings.h"
#include "cli/batch_run.h"
#include "cli/options.h"
#include "imaging/bmp_file.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

using cli::ParseOptions;

TEST(RegisterOptions, ParsedAndAppliedOverTheProfile) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // part of it; empty when understood
    RegisterSettings applied;
  };
  const RegisterSettings fromProfile{"round", "left", true, 150, "10", "20"};
  const Case cases[] = {
      {{"--register", "acme", "a.bmp"}, "", {"acme", "left", true, 150, "10", "20"}},
      {{"--register=round 6@0, slot 12x3@80", "--register-edge", "find", "a.bmp"},
       "",
       {"round 6@0, slot 12x3@80", "find", true, 150, "10", "20"}},
      {{"--register-failure", "leave", "--dpi", "600", "a.bmp"},
       "",
       {"round", "left", false, 600, "10", "20"}},
      {{"--no-register", "a.bmp"}, "", {"", "left", true, 150, "10", "20"}},
      {{"--register-target", "148.5,12.7", "a.bmp"},
       "",
       {"round", "left", true, 150, "148.5", "12.7"}},
      {{"--register-target=0,0.5", "a.bmp"}, "", {"round", "left", true, 150, "0", "0.5"}},
      {{"--register-target", "layout", "a.bmp"}, "", {"round", "left", true, 150, "", ""}},
      {{"--register-target", "148.5", "a.bmp"}, "want X,Y in mm", {}},
      {{"--register-target", "-3,12", "a.bmp"}, "want X,Y in mm", {}},
      {{"--register-target", "3,12,5", "a.bmp"}, "not '3,12,5'", {}},
      {{"--register-target", "3,2001", "a.bmp"}, "want X,Y in mm", {}},
      {{"--register-target", "a.bmp"}, "not 'a.bmp'", {}},
      {{"--register", "acmee", "a.bmp"}, "option --register: \"acmee\" is no layout", {}},
      {{"--register", "round 6@0", "a.bmp"}, "at least two holes", {}},
      {{"--register-edge", "middle", "a.bmp"}, "'middle'", {}},
      {{"--register-failure", "ignore", "a.bmp"}, "'ignore'", {}},
      {{"--dpi", "0", "a.bmp"}, "'0' (1..9600)", {}},
      {{"--dpi", "a.bmp"}, "'a.bmp' (1..9600)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const cli::ParseResult r = ParseOptions(c.args);
    if (*c.error) {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      continue;
    }
    ASSERT_EQ(r.error, "");
    Settings s = DefaultSettings();
    s.registration = fromProfile;
    WorkingColors w;
    cli::ApplyOptions(r.options, s, w);
    EXPECT_EQ(s.registration, c.applied);
  }
}

TEST(RegisterOptions, TheToolRegistersSheetsAndTellsWhatItCouldNot) {
  testing::TempDir dir;
  // One drawing, 250 x 60 mm at 150 dpi, punched and laid down twice; and once without holes.
  const double ppm = 150 / 25.4;
  SheetOptions o{1476, 354, 24, 12};
  o.bareBorder = 148;
  const UniqueDib paper = SynthesizeSheet(o);
  const HoleLayout acme = *ParseHoleLayout("acme");
  GlassOptions g;
  g.pixelsPerMm = ppm;
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {7, -4, 0}).get(), dir / "a.bmp");
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {-12, 9, 0}).get(), dir / "b.bmp");
  g.punch = false;
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {0, 0, 0}).get(), dir / "c.bmp");
  std::ofstream(dir / "empty.ini").close();
  std::filesystem::create_directory(dir / "out");
  const testing::ProgramRun run = testing::RunProgram(
      {FENRIK_BATCH_EXE, "--profile", dir / "empty.ini", "-q", "-o", dir / "out", "-n", "r???.bmp",
       "--register", "acme", dir / "a.bmp", dir / "b.bmp", dir / "c.bmp"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Told once, by name, with the reason; the others moved without a word.
  EXPECT_NE(run.output.find("r002.bmp"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("no holes of \"acme\" found near the top edge"), std::string::npos);
  EXPECT_EQ(run.output.find("r000.bmp"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("r001.bmp"), std::string::npos) << run.output;
  // The two registered outputs are the same away from the borders, read by Pillow.
  const std::string same = testing::RunPython(R"(
import sys
from PIL import Image
import numpy as np
a = np.array(Image.open(sys.argv[1]).convert('RGB'))[20:-20, 20:-20]
b = np.array(Image.open(sys.argv[2]).convert('RGB'))[20:-20, 20:-20]
print(int((a != b).any(axis=2).sum()), int((a[:, :, 0] < 128).sum()))
)",
                                              {dir / "out/r000.bmp", dir / "out/r001.bmp"});
  int differ = -1, dark = -1;
  ASSERT_EQ(std::sscanf(same.c_str(), "%d %d", &differ, &dark), 2) << same;
  EXPECT_EQ(differ, 0);
  EXPECT_GT(dark, 1000);
}

}  // namespace
}  // namespace fenrik
