/*
 * Checks the sheet registration options at two levels: in process, from the argument list through
 * the parser to the settings they change, and from outside, by running the batch tool on drawn
 * sheets. The drawn sheets are laid down with a known offset and turn, so the expected correction
 * can be worked out beforehand. What the tool wrote is then read back by Python, apart from the
 * program's own readers. The runs take a profile made by the test, so their settings come from
 * that file and the command line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "batch/settings.h"
#include "cli/batch_run.h"
#include "cli/options.h"
#include "imaging/bmp_file.h"
#include "tests/support/readers.h"
#include "tests/support/scoped_language.h"
#include "tests/support/temp_dir.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

using cli::ParseOptions;

TEST(RegisterOptions, ParsedAndAppliedOverTheProfile) {
  // The expected errors are pieces of English text, so the language is fixed for the whole test.
  const testing::ScopedLanguage english(Language::kEnglish);
  struct Case {
    std::vector<std::string> args;
    const char* error;  // part of it; empty when understood
    RegisterSettings applied;
  };
  // Stands for what the profile gave before the command line. Each accepted case repeats the
  // values its options do not touch, so an option that disturbs a neighbouring field fails too:
  // "--dpi 600" with "--register-failure leave" turns 150 into 600 and true into false, and
  // nothing else.
  const RegisterSettings fromProfile{"round", "left", true, 150, "10", "20"};
  // Both spellings, "--name value" and "--name=value", are covered. An option that wants a value
  // takes the next argument whatever it is, so "--register-target a.bmp" is refused with the file
  // name quoted as the bad value. For the target, 0 is accepted while -3 and 2001 are not, and
  // "layout" empties both coordinates.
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
    // An empty string marks a case that must parse. For the others the message is the whole check,
    // and `applied` stays unread.
    if (*c.error) {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      continue;
    }
    ASSERT_EQ(r.error, "");
    // Built anew for each case, so nothing applied by one case reaches the next.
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
  // 250 mm and 60 mm at 150 / 25.4 = 5.9055 pixels per mm give 1476 x 354 pixels.
  SheetOptions o{1476, 354, 24, 12};
  o.bareBorder = 148;
  const UniqueDib paper = SynthesizeSheet(o);
  const HoleLayout acme = *ParseHoleLayout("acme");
  GlassOptions g;
  g.pixelsPerMm = ppm;
  // The two placements differ by 19 pixels across and 13 down, so the outputs can match only if
  // registration brings both to the same place.
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {7, -4, 0}).get(), dir / "a.bmp");
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {-12, 9, 0}).get(), dir / "b.bmp");
  g.punch = false;
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {0, 0, 0}).get(), dir / "c.bmp");
  std::ofstream(dir / "empty.ini").close();
  std::filesystem::create_directory(dir / "out");
  // The empty LANGUAGE and the C locale keep the messages in the English searched for below. The
  // name template numbers outputs in the order of the inputs: a.bmp becomes r000, b.bmp r001 and
  // c.bmp r002.
  const testing::ProgramRun run =
      testing::RunProgram({"env", "LANGUAGE=", "LC_ALL=C", FENRIK_BATCH_EXE, "--profile",
                           dir / "empty.ini", "-q", "-o", dir / "out", "-n", "r???.bmp",
                           "--register", "acme", dir / "a.bmp", dir / "b.bmp", dir / "c.bmp"});
  // A sheet whose holes are not found is reported, yet does not make the run fail.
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
  // Start at -1, which no pixel count can be.
  int differ = -1, dark = -1;
  ASSERT_EQ(std::sscanf(same.c_str(), "%d %d", &differ, &dark), 2) << same;
  EXPECT_EQ(differ, 0);
  // Two blank pages would also differ in no pixel; enough dark ones show that the drawing is
  // there.
  EXPECT_GT(dark, 1000);
}

// A profile's registration settings that cannot be used end the run before it starts, told once
// in place of once a sheet, with the status of a run that could not start; the watch too.
TEST(RegisterOptions, AProfilesUnusableRegistrationRefusesTheRunBeforeAnySheet) {
  testing::TempDir dir;
  WriteBmpFile(SynthesizeSheet(SheetOptions{40, 30, 24, 1}).get(), dir / "a.bmp");
  WriteBmpFile(SynthesizeSheet(SheetOptions{40, 30, 24, 2}).get(), dir / "b.bmp");
  // The layout is a usable one, so the edge alone is the cause of the refusal.
  std::ofstream(dir / "bad.ini") << "[Register]\nLayout=acme\nEdge=middle\n";
  std::filesystem::create_directory(dir / "out");
  std::filesystem::create_directory(dir / "in");
  const std::vector<std::string> common = {
      // A watch that started would wait for sheets until the timeout ends it.
      "timeout",       "20", "env", "LANGUAGE=", "LC_ALL=C", FENRIK_BATCH_EXE, "--profile",
      dir / "bad.ini", "-q", "-o",  dir / "out"};
  const std::vector<std::vector<std::string>> runs = {
      {dir / "a.bmp", dir / "b.bmp"}, {"--dry-run", dir / "a.bmp"}, {"--watch", dir / "in"}};
  for (const std::vector<std::string>& extra : runs) {
    SCOPED_TRACE(extra.front());
    // A fresh copy for each run, as the extra arguments are appended to it.
    std::vector<std::string> argv = common;
    argv.insert(argv.end(), extra.begin(), extra.end());
    const testing::ProgramRun r = testing::RunProgram(argv);
    // timeout ends with 124 when it has to stop the program, so a watch left waiting cannot pass
    // for a refusal.
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::string said =
        "The registration settings ([Register]) cannot be used: \"middle\" is no edge";
    const std::size_t at = r.output.find(said);
    EXPECT_NE(at, std::string::npos) << r.output;
    // Searching again from one past the first hit proves the message came once. If there was no
    // hit, at + 1 wraps to 0 and this merely repeats the failed search.
    EXPECT_EQ(r.output.find(said, at + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("skipped"), std::string::npos) << r.output;
    // The three runs share this folder, which works because none of them may write into it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  }
}

// A report tells each sheet's registration as it was done: the move in mm, the turn taken out,
// the fit; or why the sheet was left; and nothing at all when registration is off.
TEST(RegisterOptions, TheReportTellsEachSheetsRegistration) {
  testing::TempDir dir;
  const double ppm = 150 / 25.4;
  SheetOptions o{1476, 354, 24, 12};
  o.bareBorder = 148;
  const UniqueDib paper = SynthesizeSheet(o);
  const HoleLayout acme = *ParseHoleLayout("acme");
  GlassOptions g;
  g.pixelsPerMm = ppm;
  // Laid down off its place by whole pixels, and turned; the registration moves them back.
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {30, -18, 0}).get(), dir / "shifted.bmp");
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {-12, 7, 0.6}).get(), dir / "turned.bmp");
  g.punch = false;
  WriteBmpFile(PlaceOnGlass(paper.get(), acme, g, {0, 0, 0}).get(), dir / "plain.bmp");
  std::ofstream(dir / "empty.ini").close();
  std::filesystem::create_directory(dir / "out");
  std::filesystem::create_directory(dir / "off");
  const std::string inputs[] = {dir / "shifted.bmp", dir / "turned.bmp", dir / "plain.bmp"};
  // Both runs share the inputs and the empty profile and differ in the options and the report
  // path, so a difference between the reports comes from the options.
  const auto run = [&](std::vector<std::string> options, const std::string& report) {
    std::vector<std::string> argv{"env",       "LANGUAGE=",       "LC_ALL=C", FENRIK_BATCH_EXE,
                                  "--profile", dir / "empty.ini", "-q",       "--report",
                                  report};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), std::begin(inputs), std::end(inputs));
    return testing::RunProgram(argv);
  };
  const testing::ProgramRun on = run(
      {"-o", dir / "out", "--register", "acme", "--register-failure", "leave"}, dir / "on.jsonl");
  EXPECT_EQ(on.exitCode, 0) << on.output;
  // With no --register and nothing in the profile, registration is off.
  const testing::ProgramRun off = run({"-o", dir / "off"}, dir / "off.jsonl");
  EXPECT_EQ(off.exitCode, 0) << off.output;

  // Read by an independent JSON reader: one line per sheet, "-" where the record has no field.
  const std::string seen = testing::RunPython(R"(
import json, sys, os
for path in sys.argv[1:]:
    for line in open(path, encoding='utf-8'):
        rec = json.loads(line)
        if rec['type'] != 'sheet':
            continue
        name = os.path.basename(path) + ':' + os.path.basename(rec['input'])
        reg = rec.get('registration')
        if reg is None:
            print(name, '-')
        elif reg['moved']:
            assert set(reg) == {'moved', 'shift_mm', 'angle_deg', 'fit_error_mm'}, reg
            print(name, 'moved', *reg['shift_mm'], reg['angle_deg'], reg['fit_error_mm'])
        else:
            assert set(reg) == {'moved', 'reason'}, reg
            print(name, 'left', reg['reason'])
)",
                                              {dir / "on.jsonl", dir / "off.jsonl"});
  struct Case {
    const char* sheet;  // report:input
    const char* how;    // "moved", "left" (then `reason` is part of the reason) or "-"
    double dx, dy, degrees;
    const char* reason;
  };
  // The expected shift is the placement reversed and turned into mm: 30 pixels right and 18 up
  // give -30 / 5.9055 = -5.08 and 18 / 5.9055 = 3.05. The angle keeps the sign of the placement,
  // because the report gives the turn that was taken out.
  const Case cases[] = {
      {"on.jsonl:shifted.bmp", "moved", -30 / ppm, 18 / ppm, 0, ""},
      {"on.jsonl:turned.bmp", "moved", 12 / ppm, -7 / ppm, 0.6, ""},
      {"on.jsonl:plain.bmp", "left", 0, 0, 0, "no holes of \"acme\" found near the top edge"},
      {"off.jsonl:shifted.bmp", "-", 0, 0, 0, ""},
      {"off.jsonl:turned.bmp", "-", 0, 0, 0, ""},
      {"off.jsonl:plain.bmp", "-", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    // The space after the name makes the match end at the whole file name.
    const std::size_t at = seen.find(std::string(c.sheet) + " ");
    ASSERT_NE(at, std::string::npos) << seen;
    // Takes what follows the name and its space, up to the line's end. For "off.jsonl:plain.bmp -"
    // the name has 19 characters and the newline is at 21, which leaves 21 - 19 - 1 = 1 character,
    // the "-".
    const std::string line = seen.substr(at + std::strlen(c.sheet) + 1,
                                         seen.find('\n', at) - at - std::strlen(c.sheet) - 1);
    // Without a space in the line, find gives npos and substr keeps it all, so a lone "-" comes
    // through whole.
    const std::string how = line.substr(0, line.find(' '));
    ASSERT_EQ(how, c.how) << line;
    if (how == "left") {
      EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    if (how != "moved") continue;
    // The fit starts at -1, so a value that was never read fails the check for 0 or more.
    double dx = 0, dy = 0, degrees = 0, fit = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "moved %lf %lf %lf %lf", &dx, &dy, &degrees, &fit), 4)
        << line;
    // A tenth of a mm is about 0.6 of a pixel at this resolution, so being one whole pixel off
    // fails.
    EXPECT_NEAR(dx, c.dx, 0.1);
    EXPECT_NEAR(dy, c.dy, 0.1);
    EXPECT_NEAR(degrees, c.degrees, 0.05);
    EXPECT_GE(fit, 0);
    EXPECT_LT(fit, 0.25);  // the fit allowed
  }
}

}  // namespace
}  // namespace fenrik
