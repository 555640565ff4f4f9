/*
 * Plans runs of sheets from files and from the scanner in scratch folders, and checks the names
 * handed out, the refusals and the folder taken. A folder and a typed template first go through
 * PlanNamePattern or PlanRunOpening; the pattern that comes out is then numbered on from a first
 * value by PlanFileRun or ScanIntake, and TakeOutputFolder locks and cleans the folder an opening
 * leads to. Tables give paths relative to the fixture and are made whole just before use, since
 * the scratch folder's name is known only at run time. The images come from ImageMagick's convert,
 * which must be installed for the fixture's tests to run.
 */
#include "batch/run_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/scan_intake.h"
#include "common/atomic_file.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "imaging/output_type.h"
#include "tests/support/dib_fixtures.h"
#include "tests/support/readers.h"
#include "tests/support/scoped_language.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;
using Kind = PlanRefusal::Kind;

// Sheets in two folders, one of them a three-page TIFF; out/ takes the names.
class RunPlanTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing convert shows up with its
  // own output instead of as a wrong plan. d1 and d2 each get an x.png, which gives two different
  // inputs that would share one output name.
  void SetUp() override {
    for (const char* d : {"in", "d1", "d2", "out"}) fs::create_directories(dir_.path() / d);
    // Three source images and one .tif target make convert write a single file of three pages;
    // that is what makes one input take three names below.
    const testing::ProgramRun made = testing::RunProgram(
        {"convert", "-size", "8x8", "xc:white", "xc:black", "xc:gray50", dir_ / "in/stack.tif"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const char* f : {"in/s1.bmp", "in/s2.bmp", "d1/x.png", "d2/x.png"}) {
      const testing::ProgramRun png =
          testing::RunProgram({"convert", "-size", "8x8", "xc:white", dir_ / f});
      ASSERT_EQ(png.exitCode, 0) << png.output;
    }
  }
  // Ends in '/', so a file name can be appended to it directly.
  std::string Out() const { return dir_ / "out/"; }
  // A name relative to the fixture made whole ("" stays empty).
  std::string Whole(const std::string& name) const {
    // The empty name has to stay empty because it stands for "no composite base" and "no refused
    // name"; made whole, it would turn into the scratch folder itself.
    return name.empty() ? name : dir_.path().string() + "/" + name;
  }
  testing::TempDir dir_;
};

// A prefix that makes out/<prefix>9.bmp exactly 259 bytes: 10 no longer fits.
std::string PrefixFilling(const std::string& folder) {
  // Five bytes are kept for "9.bmp". The folder "/o/" thus gets 259 - 3 - 5 = 251 letters. The
  // folder must be at most 254 bytes long: beyond that the unsigned subtraction wraps round and
  // the string cannot be built.
  return std::string(kMaxPathBytes - folder.size() - std::string("9.bmp").size(), 'p');
}

// One row of the planning table: what goes into PlanFileRun and what has to come out, entry by
// entry.
struct PlanCase {
  const char* name;
  std::string nameTemplate;  // "FILL?.bmp": FILL is PrefixFilling
  // The number given to the first page of the first input; it has no effect on the names when
  // sameName is set.
  int first;
  bool sameName;
  bool mask;
  std::vector<std::string> inputs;  // in the fixture
  std::string base;                 // the composite base's file, in the fixture
  // Per entry: the output, or the name refused (with its leading '!'), in the fixture.
  std::vector<std::string> names;
  // Refusals of the whole run, in the order the plan lists them. A name that is too long is not
  // among them: it is marked on its own entry in names.
  std::vector<Kind> refusals;
};

// Each row plans a run without writing anything, then checks three things: one entry per page in
// list order, the name or refused name on each, and the kinds of refusal. Numbers are used up by
// pages, not by files, so a three-page TIFF started at 0 leaves 3 to the next input.
TEST_F(RunPlanTest, NamesEveryEntryAndRefusesWhatWouldBeLost) {
  const std::string fill = PrefixFilling(Out());
  // The stem alone fills the whole limit, so any folder and extension around it push the name
  // over.
  const std::string tooLong(kMaxPathBytes, 'b');
  // The mask row shows how refusals add up. s1.bmp gives out/s1.bmp and the mask out/s1_m.bmp,
  // which is also the second input and, under the same name, the second output: two overwritten
  // inputs and one shared output. The row that lists one file by two spellings has no refusal, so
  // kSameOutput depends on the inputs being different files and not on how their paths are
  // written.
  const PlanCase cases[] = {
      {"numbered in list order",
       "a???.bmp",
       7,
       false,
       false,
       {"in/s1.bmp", "in/s2.bmp"},
       "",
       {"out/a007.bmp", "out/a008.bmp"},
       {}},
      {"every page takes a number",
       "a???.bmp",
       0,
       false,
       false,
       {"in/stack.tif", "in/s1.bmp"},
       "",
       {"out/a000.bmp", "out/a001.bmp", "out/a002.bmp", "out/a003.bmp"},
       {}},
      {"a missing file still takes its number",
       "a???.bmp",
       0,
       false,
       false,
       {"in/gone.bmp", "in/s1.bmp"},
       "",
       {"out/a000.bmp", "out/a001.bmp"},
       {}},
      {"same name, pages numbered after the first",
       "a???.bmp",
       0,
       true,
       false,
       {"in/stack.tif", "in/s1.bmp"},
       "",
       {"out/stack.tif", "out/stack_2.tif", "out/stack_3.tif", "out/s1.bmp"},
       {}},
      {"a number that outgrows the name is refused as formed",
       "FILL?.bmp",
       9,
       false,
       false,
       {"in/s1.bmp", "in/s2.bmp"},
       "",
       {"out/FILL9.bmp", "!out/FILL10.bmp"},
       {}},
      {"a same name too long is refused as formed",
       "a???.bmp",
       0,
       true,
       false,
       {"in/" + tooLong + ".bmp"},
       "",
       {"!out/" + tooLong + ".bmp"},
       {}},
      {"a mask over an input",
       "x???.bmp",
       0,
       true,
       true,
       {"in/s1.bmp", "out/s1_m.bmp"},
       "",
       {"out/s1.bmp", "out/s1_m.bmp"},
       // and the second input's output is the first one's mask
       {Kind::kOverwritesInput, Kind::kOverwritesInput, Kind::kSameOutput}},
      {"the composite base",
       "a???.bmp",
       0,
       false,
       false,
       {"in/s1.bmp"},
       "out/a000.bmp",
       {"out/a000.bmp"},
       {Kind::kOverwritesInput}},
      {"two inputs of one name",
       "a???.bmp",
       0,
       true,
       true,
       {"d1/x.png", "d2/x.png"},
       "",
       {"out/x.png", "out/x.png"},
       {Kind::kSameOutput}},
      {"one file listed twice",
       "a???.bmp",
       0,
       true,
       false,
       {"d1/x.png", "d1/../d1/x.png"},
       "",
       {"out/x.png", "out/x.png"},
       {}},
      {"the same names numbered are no pair",
       "a???.bmp",
       0,
       false,
       false,
       {"d1/x.png", "d2/x.png"},
       "",
       {"out/a000.bmp", "out/a001.bmp"},
       {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string nameTemplate = c.nameTemplate;
    // rfind with position 0 is a test for "starts with". substr(4) drops the marker and leaves
    // "?.bmp" behind the filling prefix.
    if (nameTemplate.rfind("FILL", 0) == 0) nameTemplate = fill + nameTemplate.substr(4);
    const PatternPlan pattern = PlanNamePattern(Out(), nameTemplate);
    // The pattern is dereferenced below, so the test has to stop here if the template was refused.
    ASSERT_TRUE(pattern.pattern);
    Settings s = DefaultSettings();
    s.outputType = kBmp256;
    s.makeMask = c.mask;
    std::vector<std::string> inputs;
    for (const std::string& in : c.inputs) inputs.push_back(Whole(in));
    const FileRunPlan plan =
        PlanFileRun(*pattern.pattern, c.first, c.sameName, inputs, Whole(c.base), s);

    // A refused name still has its entry, so the two lists are equally long in every row; the loop
    // indexes both and relies on it.
    ASSERT_EQ(plan.entries.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      std::string want = c.names[i];
      const bool refused = want[0] == '!';
      if (refused) want = want.substr(1);
      // The marker sits behind "out/" here, so it is searched for anywhere in the name and not
      // just at the start.
      if (const auto at = want.find("FILL"); at != std::string::npos) want.replace(at, 4, fill);
      // Exactly one of output and refusedName is filled: this line checks the filled one and the
      // next checks that the other is empty.
      EXPECT_EQ(refused ? plan.entries[i].refusedName : plan.entries[i].output, Whole(want)) << i;
      EXPECT_EQ(refused ? plan.entries[i].output : plan.entries[i].refusedName, "") << i;
      // A probe is there even for a missing file and for an entry whose name was refused, so code
      // that follows the plan can look at it without a null check.
      EXPECT_TRUE(plan.entries[i].probe) << i;
    }
    std::vector<Kind> kinds;
    for (const PlanRefusal& r : plan.refusals) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, c.refusals);
  }
}

// The refusal names both inputs and the file they would share, in the catalogue's words.
TEST_F(RunPlanTest, TwoInputsOfOneNameAreNamedBoth) {
  // With sameName set the digits are not used, but the pattern still supplies the output folder.
  const PatternPlan pattern = PlanNamePattern(Out(), "a???.bmp");
  ASSERT_TRUE(pattern.pattern);
  const FileRunPlan plan = PlanFileRun(
      *pattern.pattern, 0, true, {dir_ / "d1/x.png", dir_ / "d2/x.png"}, "", DefaultSettings());
  // One refusal stands for the pair, not one for each input.
  ASSERT_EQ(plan.refusals.size(), 1u);
  EXPECT_EQ(plan.refusals[0].text,
            SystemText(TextId::kSameOutputTwice,
                       {dir_ / "d1/x.png", dir_ / "d2/x.png", Out() + "x.png"}));
  EXPECT_EQ(plan.refusals[0].name, Out() + "x.png");
}

// Every row ends in either a refusal or an opening, never both. A refusal's name shows what was
// refused as far as it had been formed: the template as typed, the folder joined to the template,
// or the numbered name.
TEST_F(RunPlanTest, TheOpeningRefusesTheTemplateOrTheFirstNameAsFormed) {
  // Needed by the last row alone, where the first name is already taken; the row expects this to
  // be reported, not refused.
  std::ofstream(Out() + "a007.bmp") << "x";
  const std::string fill = PrefixFilling(Out());
  struct Case {
    const char* name;
    std::string folder, nameTemplate;
    int first;
    std::optional<Kind> refusal;
    // For a refusal of the template's form this is the bare template; for kNameTooLong and for an
    // opening it includes the folder.
    std::string shown;  // the refusal's name, or the first name
    bool exists;
  };
  // One byte over the limit before any name is added. It has no '/' at its end, and the expected
  // name shows that one is put in.
  const std::string longFolder(kMaxPathBytes + 1, 'f');
  const Case cases[] = {
      {"no digit place", Out(), "plain.bmp", 0, Kind::kNoDigitPlace, "plain.bmp", false},
      // Numbered folders: the run would write into folders it neither locks nor cleans.
      {"a digit place in the folder part", Out(), "x?/a.bmp", 0, Kind::kDigitPlaceInFolder,
       "x?/a.bmp", false},
      {"digit places on both sides of a '/'", Out(), "x?/a?.bmp", 0, Kind::kDigitPlaceInFolder,
       "x?/a?.bmp", false},
      {"a digit place in a folder above the last", Out(), "s?/b/a.bmp", 0,
       Kind::kDigitPlaceInFolder, "s?/b/a.bmp", false},
      {"a fixed folder part", Out(), "sub/a???.bmp", 0, std::nullopt, Out() + "sub/a000.bmp",
       false},
      {"a fixed folder part out of the folder", Out(), "../B/a???.bmp", 3, std::nullopt,
       Out() + "../B/a003.bmp", false},
      {"a folder too long", longFolder, "a?.bmp", 0, Kind::kNameTooLong, longFolder + "/a?.bmp",
       false},
      {"a folder without its '/'", "f", std::string(kMaxPathBytes, 'a') + "?", 0,
       Kind::kNameTooLong, "f/" + std::string(kMaxPathBytes, 'a') + "?", false},
      {"the first name too long", Out(), fill + "??.bmp", 5, Kind::kNameTooLong,
       Out() + fill + "05.bmp", false},
      {"the first name fits", Out(), fill + "?.bmp", 9, std::nullopt, Out() + fill + "9.bmp",
       false},
      {"the first name is there", Out(), "a???.bmp", 7, std::nullopt, Out() + "a007.bmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpeningPlan plan = PlanRunOpening(c.folder, c.nameTemplate, c.first);
    ASSERT_EQ(plan.refusal.has_value(), c.refusal.has_value());
    // Also guards the dereferences below: one of the two optionals holds a value, and c.refusal
    // tells which.
    ASSERT_EQ(plan.opening.has_value(), !c.refusal.has_value());
    if (c.refusal) {
      EXPECT_EQ(plan.refusal->kind, *c.refusal);
      EXPECT_EQ(plan.refusal->name, c.shown);
      if (*c.refusal == Kind::kNameTooLong) {
        EXPECT_EQ(plan.refusal->text, SystemText(TextId::kNameTooLong, {c.shown}));
      }
      if (*c.refusal == Kind::kDigitPlaceInFolder) {
        EXPECT_EQ(plan.refusal->text, SystemText(TextId::kDigitPlaceInFolder, {c.shown}));
      }
    } else {
      EXPECT_EQ(plan.opening->firstName, c.shown);
      // An existing first name leaves the opening usable; the flag only passes the fact on to the
      // caller.
      EXPECT_EQ(plan.opening->firstNameExists, c.exists);
    }
  }
}

// The folder locked and cleaned is the one the names lead to, not the one typed.
TEST_F(RunPlanTest, TheOutputFolderIsTheOneTheNamesLeadTo) {
  // The folder typed is d1 but the template climbs out of it into d2, so a lock or a clean-up in
  // d1 would miss the files the run writes.
  const OpeningPlan plan = PlanRunOpening(dir_ / "d1", "../d2/a???.bmp", 0);
  ASSERT_TRUE(plan.opening);
  {
    // Stands for another run at work in d2. The block ends its life before the second attempt,
    // which could not succeed while this lock is held.
    const FolderLock other(dir_ / "d2");
    ASSERT_TRUE(other.held());
    const OutputFolder taken = TakeOutputFolder(*plan.opening);
    ASSERT_TRUE(taken.refusal);
    EXPECT_EQ(taken.refusal->kind, Kind::kFolderBusy);
    EXPECT_EQ(taken.refusal->text, SystemText(TextId::kFolderBusy, {dir_ / "d1/../d2/"}));
  }
  // Put there only after the busy attempt, so its removal is the work of the successful one.
  const std::string stale = dir_ / "d2/.a000.bmp.fenrik-999999999-abcdef";
  std::ofstream(stale) << "half";
  // The result owns the lock, so it has to stay alive until the check that the folder is busy.
  const OutputFolder taken = TakeOutputFolder(*plan.opening);
  EXPECT_FALSE(taken.refusal);
  EXPECT_EQ(taken.folder, dir_ / "d1/../d2/");
  EXPECT_TRUE(taken.lock.held());
  EXPECT_FALSE(fs::exists(stale));
  // While held, no other run takes it.
  EXPECT_TRUE(FolderLock(dir_ / "d2").busy());

  // Planning the opening succeeds for a folder that does not exist; the refusal comes only when
  // the folder is to be taken.
  const OpeningPlan missing = PlanRunOpening(dir_ / "none", "a???.bmp", 0);
  ASSERT_TRUE(missing.opening);
  const OutputFolder refused = TakeOutputFolder(*missing.opening);
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(refused.refusal->kind, Kind::kFolderUnusable);
}

// The entry carries the headers the plan read: a file that changed since is refused by its load,
// not read afresh.
TEST_F(RunPlanTest, TheLoaderReadsThePageFromThePlansProbe) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  const PatternPlan pattern = PlanNamePattern(Out(), "a???.bmp");
  ASSERT_TRUE(pattern.pattern);
  Settings s = DefaultSettings();
  s.noProcessing = true;
  const FileRunPlan plan = PlanFileRun(*pattern.pattern, 0, false, {dir_ / "in/s1.bmp"}, "", s);
  ASSERT_EQ(plan.entries.size(), 1u);
  ASSERT_TRUE(plan.entries[0].probe);
  ASSERT_EQ(plan.entries[0].probe->pages.size(), 1u);
  EXPECT_EQ(plan.entries[0].probe->pages[0].width, 8);
  // Replaces the file after its headers were read as 8x8, so the plan's probe and the file on disk
  // now disagree.
  const testing::ProgramRun bigger =
      testing::RunProgram({"convert", "-size", "9x9", "xc:white", dir_ / "in/s1.bmp"});
  ASSERT_EQ(bigger.exitCode, 0) << bigger.output;
  RecordingNotifier notes;
  ScopedNotifier scope(notes);
  // One scripted answer for the one message box the failed load is expected to raise.
  notes.ScriptAnswers({Answer::kYes});
  std::vector<const SheetProbe*> admitted;
  EngineHooks hooks;
  // Admits every sheet and notes which probe it came with, so the failure counted below can only
  // come from a later step. The list is declared before the engine and therefore outlives it, as
  // the captured reference requires.
  hooks.admit = [&](const SheetTicket& t) {
    admitted.push_back(t.probe);
    return Result{};
  };
  BatchEngine engine(std::move(hooks));
  JobSource source;
  source.settings = s;
  const BatchReport r = engine.RunFiles(plan.entries, source, 1);
  EXPECT_EQ(r.failed, 1);
  // Compares addresses, not contents: the ticket must carry the plan's own probe, since an equal
  // one read afresh would hide the change.
  EXPECT_EQ(admitted, (std::vector<const SheetProbe*>{plan.entries[0].probe.get()}));
  ASSERT_EQ(notes.Boxes().size(), 1u);
  EXPECT_NE(notes.Boxes()[0].find("changed"), std::string::npos) << notes.Boxes()[0];
}

// Registration settings a hand-edited profile got wrong refuse a run of files or of the scanner
// before any sheet, with the reason; usable ones, and none, refuse nothing.
TEST_F(RunPlanTest, RegistrationSettingsThatCannotBeUsedRefuseTheRun) {
  // The reasons below are matched as English fragments of the message.
  const testing::ScopedLanguage english(Language::kEnglish);
  const PatternPlan pattern = PlanNamePattern(Out(), "a???.bmp");
  ASSERT_TRUE(pattern.pattern);
  struct Case {
    RegisterSettings registration;
    // Also serves as the trace text, so a failure names the row by its reason.
    const char* reason;  // part of the refusal; empty: none
  };
  const Case cases[] = {
      {{}, ""},
      {{"acme", "left", true, 150, "10", "20"}, ""},
      {{"acmee", "top", false, 0, "", ""}, "\"acmee\" is no layout"},
      {{"acme", "middle", false, 0, "", ""}, "\"middle\" is no edge"},
      {{"acme", "top", false, 9601, "", ""}, "9601 dpi"},
      {{"acme", "top", false, 0, "10", ""}, "both TargetX and TargetY"},
      {{"round", "top", false, 0, "-1", "2"}, "not two distances in mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Settings s = DefaultSettings();
    s.registration = c.registration;
    const FileRunPlan files = PlanFileRun(*pattern.pattern, 0, false, {dir_ / "in/s1.bmp"}, "", s);
    // The same settings go through the scanner's plan too, and both must come to the same verdict.
    const std::optional<PlanRefusal> scan = PlanScanRun(*pattern.pattern, 0, 0, "", s);
    if (!*c.reason) {
      EXPECT_TRUE(files.refusals.empty());
      EXPECT_FALSE(scan);
      continue;
    }
    ASSERT_EQ(files.refusals.size(), 1u);
    ASSERT_TRUE(scan);
    // Taking the address of the optional's value lets one loop hold both refusals to the same
    // checks: the catalogue's sentence comes first and the particular reason somewhere after it.
    for (const PlanRefusal* r : {&files.refusals[0], &*scan}) {
      EXPECT_EQ(r->kind, Kind::kRegisterUnusable);
      EXPECT_EQ(r->text.rfind(std::string(SystemText(TextId::kRegisterUnusable)), 0), 0u)
          << r->text;
      EXPECT_NE(r->text.find(c.reason), std::string::npos) << r->text;
    }
  }
}

// The scanner's sheets: named on from the first number, a refused one using none, counted.
TEST(ScanIntakeTest, NamesTakenSheetsOnAndCountsThem) {
  testing::TempDir out;
  const PatternPlan pattern = PlanNamePattern(out.path().string(), "a???.bmp");
  ASSERT_TRUE(pattern.pattern);
  std::vector<std::string> names;
  std::mutex m;
  BatchEngine engine;
  {
    // Declared inside a block so that it is gone before the engine it refers to. Numbering starts
    // at 10.
    ScanIntake intake(engine, *pattern.pattern, 10, 0);
    JobSource source;
    source.settings = DefaultSettings();
    // Stands in for the real processing. The mutex guards the list because the engine may run jobs
    // on other threads. The sheet named a011 is made to fail at its save, after it has been taken,
    // so its number stays used.
    const JobRunner run = [&](std::unique_ptr<ProcessJob> job) {
      std::lock_guard lock(m);
      names.push_back(job->outputPath);
      return job->outputPath.find("a011") != std::string::npos
                 ? Result::Failure(Status::kIoError, "save", "full")
                 : Result{};
    };
    struct Step {
      int bits;
      Intake::End end;
      const char* name;
    };
    // The 1-bit sheet is refused between 010 and 8-bit 011, and the numbering has no gap there.
    // The failed save of 011 does not hand its number on: the next sheet is 012.
    const Step steps[] = {{24, Intake::End::kTaken, "a010.bmp"},
                          {1, Intake::End::kDepthRefused, ""},
                          {8, Intake::End::kTaken, "a011.bmp"},
                          {24, Intake::End::kTaken, "a012.bmp"}};
    for (const Step& st : steps) {
      const Intake in = intake.Take(testing::MakeDib(4, 4, st.bits, 0), source, run);
      EXPECT_EQ(in.end, st.end) << st.bits;
      EXPECT_EQ(in.name, *st.name ? out / st.name : "") << st.bits;
    }
    // Jobs may still be running when Take returns, so the written and failed counts are settled
    // only after this wait.
    engine.WaitAll();
    EXPECT_EQ(intake.Taken(), 3);
    EXPECT_EQ(intake.Written(), 2);
    EXPECT_EQ(intake.Failed(), 2);  // the refused depth and the failed save
  }
  // Jobs may finish in any order, so the names are sorted before they are compared. The refused
  // sheet has none here, as it never reached the runner.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{out / "a010.bmp", out / "a011.bmp", out / "a012.bmp"}));
}

// The template has one digit place and the number is already 10, so the name is 3 + 251 + 6 = 260
// bytes, one too many. The folder need not exist, because the refusal comes before anything is
// written.
TEST(ScanIntakeTest, ANumberThatOutgrowsTheNameIsRefusedAsFormed) {
  const std::string folder = "/o/";
  const PatternPlan pattern = PlanNamePattern(folder, PrefixFilling(folder) + "?.bmp");
  ASSERT_TRUE(pattern.pattern);
  BatchEngine engine;
  ScanIntake intake(engine, *pattern.pattern, 10, 0);
  const Intake in = intake.Take(testing::MakeDib(4, 4, 24, 0), JobSource{},
                                [](std::unique_ptr<ProcessJob>) { return Result{}; });
  EXPECT_EQ(in.end, Intake::End::kNameTooLong);
  EXPECT_EQ(in.name, folder + PrefixFilling(folder) + "10.bmp");
  EXPECT_EQ(intake.Taken(), 0);
}

}  // namespace
}  // namespace fenrik
