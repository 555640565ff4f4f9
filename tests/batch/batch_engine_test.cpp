#include "batch/batch_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/make_job.h"
#include "common/notifier.h"
#include "imaging/bmp_file.h"
#include "tests/support/dib_fixtures.h"

namespace fenrik {
namespace {

// A white 24-bit sheet, written as a BMP file.
void WriteWhiteSheet(const std::string& path, int w, int h) {
  UniqueDib dib(CreateDib(w, h, 24));
  std::memset(DibPixels(dib.get()), 255, DibStride(w, 24) * h);
  ASSERT_TRUE(WriteBmpFile(dib.get(), path).ok());
}

int WidthOf(const std::string& path) {
  BmpLoadResult r = LoadBmpFile(path);
  return r.dib ? DibHeader(r.dib.get()).biWidth : -1;
}

struct SharedFileCase {
  const char* name;
  const char* second;  // output name of the second entry; the first writes "a.bmp" and "a_m.bmp"
};

class SharedFileTest : public ::testing::TestWithParam<SharedFileCase> {};

// Two entries writing the same file on many workers: the later one in the list must win, as it
// does when the window runs them one after another. The first sheet is large so that, run side by
// side, it would finish last.
TEST_P(SharedFileTest, TheLaterEntryInTheListWins) {
  testing::TempDir dir;
  RecordingNotifier notifier;
  ScopedNotifier scope(notifier);
  WriteWhiteSheet(dir / "big.bmp", 2400, 2400);
  WriteWhiteSheet(dir / "small.bmp", 12, 10);
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);
  const std::string second = out + "/" + GetParam().second;
  const std::vector<SheetEntry> entries = {{dir / "big.bmp", out + "/a.bmp", {}},
                                           {dir / "small.bmp", second, {}}};
  JobSource source;
  source.settings = DefaultSettings();
  source.settings.makeMask = true;
  source.colors = {source.settings.mainLineColor, source.settings.boundaryLineColor,
                   source.settings.backgroundColor};

  BatchEngine engine;
  const BatchReport r = engine.RunFiles(entries, source, 2);
  EXPECT_EQ(r.written, 2) << (notifier.Boxes().empty() ? "" : notifier.Boxes()[0]);
  EXPECT_EQ(WidthOf(second), 12);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedFileTest,
                         ::testing::Values(SharedFileCase{"SameOutput", "a.bmp"},
                                           SharedFileCase{"OutputIsTheOthersMask", "a_m.bmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

using Event = RecordingNotifier::Event;

class BatchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.settings = DefaultSettings();
    source_.colors = {source_.settings.mainLineColor, source_.settings.boundaryLineColor,
                      source_.settings.backgroundColor};
    WriteWhiteSheet(dir_ / "s.bmp", 12, 10);
  }
  std::string In(const char* name) const { return dir_ / name; }
  std::string Out(const char* name) const { return dir_ / name; }

  testing::TempDir dir_;
  RecordingNotifier notes_;
  ScopedNotifier scope_{notes_};
  JobSource source_;
};

// Each sheet's outcome is its job's result: a write that fails is a failed sheet, told with its
// reason, though nothing else is known about it.
TEST_F(BatchEngineTest, OutcomesComeFromTheJobsResult) {
  const std::vector<SheetEntry> entries = {{In("s.bmp"), Out("a.bmp"), {}},
                                           {In("s.bmp"), Out("no/b.bmp"), {}},
                                           {In("s.bmp"), {}, "/far/too/long"}};
  std::vector<std::pair<int, SheetOutcome>> seen;
  EngineHooks hooks;
  hooks.finished = [&](int done, SheetOutcome o) { seen.emplace_back(done, o); };
  BatchEngine engine(std::move(hooks));
  const BatchReport r = engine.RunFiles(entries, source_, 1);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.failed, 2);
  EXPECT_FALSE(r.stopped || r.cancelled);
  EXPECT_EQ(seen, (std::vector<std::pair<int, SheetOutcome>>{{1, SheetOutcome::kWritten},
                                                             {2, SheetOutcome::kFailed},
                                                             {3, SheetOutcome::kFailed}}));
  EXPECT_EQ(
      notes_.Events(),
      (std::vector<Event>{
          {Event::kCue, "dame.wav"},
          {Event::kBox, Out("no/b.bmp") + "の書き込みに失敗しました\n" + std::strerror(ENOENT)},
          {Event::kCue, "iya.wav"},
          {Event::kBox, "ファイル名が259バイトを超えるため処理出来ません\nﾌｧｲﾙ=/far/too/long"}}));
}

// A load failure names the file, then the loader's reason in the run's language, then asks; No
// stops the run there.
TEST_F(BatchEngineTest, ALoadFailureAsksWithItsReasonAndNoStops) {
  const std::vector<SheetEntry> entries = {{In("missing.bmp"), Out("a.bmp"), {}},
                                           {In("s.bmp"), Out("b.bmp"), {}}};
  notes_.ScriptAnswers({Answer::kNo});
  BatchEngine engine;
  const BatchReport r = engine.RunFiles(entries, source_, 1);
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(notes_.Events(),
            (std::vector<Event>{
                {Event::kBox,
                 "ファイル読み込みに失敗しました\n[" + In("missing.bmp") + "]\n" +
                     In("missing.bmp") + "を開けません: " + std::strerror(ENOENT) + "\n続けますか",
                 Buttons::kYesNo},
                {Event::kCue, "aya.wav"}}));
  EXPECT_EQ(dir_.Listing(), "s.bmp");
}

// Stop lets no later sheet start, on the file list and for pushed sheets; the admission hook
// sees every sheet before it starts, and its release after it ends.
TEST_F(BatchEngineTest, StopAndAdmission) {
  std::vector<SheetEntry> entries;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
    entries.push_back({In("s.bmp"), Out(name), {}});
  std::atomic<int> admitted{0}, released{0};
  BatchEngine* self = nullptr;
  EngineHooks hooks;
  hooks.admit = [&](const SheetTicket& t) {
    EXPECT_TRUE(t.input != nullptr);
    ++admitted;
    return Result{};
  };
  hooks.release = [&](const SheetTicket&) { ++released; };
  hooks.finished = [&](int done, SheetOutcome) {
    if (done == 1) self->Stop();
  };
  BatchEngine engine(std::move(hooks));
  self = &engine;
  const BatchReport r = engine.RunFiles(entries, source_, 1);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(admitted.load(), 1);
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(dir_.Listing(), "a.bmp s.bmp");

  // Pushed sheets after Stop are let go unprocessed.
  BmpLoadResult sheet = LoadBmpFile(In("s.bmp"));
  ASSERT_TRUE(sheet.dib);
  engine.Push(MakeJob(std::move(sheet.dib), Out("p.bmp"), source_.settings, source_.colors, {}));
  engine.WaitAll();
  EXPECT_EQ(dir_.Listing(), "a.bmp s.bmp");
}

// Pushed sheets run on workers of their own, each with the runner it came with, and tell what
// their job's result holds.
TEST_F(BatchEngineTest, PushedSheetsRunAndTellTheirResult) {
  BatchEngine engine;
  std::atomic<int> ran{0};
  for (const char* name : {"p1.bmp", "no/p2.bmp"}) {
    BmpLoadResult sheet = LoadBmpFile(In("s.bmp"));
    ASSERT_TRUE(sheet.dib);
    engine.Push(MakeJob(std::move(sheet.dib), Out(name), source_.settings, source_.colors, {}),
                [&](std::unique_ptr<ProcessJob> job) {
                  ++ran;
                  return ProcessSheet(std::move(job));
                });
  }
  engine.WaitAll();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(engine.Running(), 0);
  EXPECT_EQ(notes_.Boxes(),
            std::vector<std::string>{Out("no/p2.bmp") + "の書き込みに失敗しました\n" +
                                     std::strerror(ENOENT)});
  EXPECT_EQ(dir_.Listing(), "p1.bmp s.bmp");
}

// MakeJob fills the record from the settings as the window and the tool have them.
TEST(MakeJob, FillsTheRecordFromTheSettings) {
  Settings s = DefaultSettings();
  s.thresholdRed = 0x10000 + 150;  // what the up-down shows: the low 16 bits
  s.thresholdGreen = 300;          // held to the control's range
  s.rotate = s.makeMask = true;
  s.maskSuffix = "_k";
  s.outputType = kPng16;
  const WorkingColors colors{1, 2, 3};
  SharedDib base = ShareDib(UniqueDib(CreateDib(2, 2, 24)));
  auto job = MakeJob(UniqueDib(CreateDib(2, 2, 8)), "/o/a.png", s, colors, base);
  EXPECT_EQ(job->outputPath, "/o/a.png");
  EXPECT_EQ(job->maskSuffix, "_k");
  EXPECT_EQ(job->thresholdRed, 150);
  EXPECT_EQ(job->thresholdGreen, 255);
  EXPECT_EQ(job->thresholdBlue, 200);
  EXPECT_TRUE(job->rotate && job->makeMask && job->thinBoundaryLine);
  EXPECT_FALSE(job->noProcessing || job->thinMainLine || job->maskOnBlack);
  EXPECT_EQ(job->mainLineColor, 1u);
  EXPECT_EQ(job->backgroundColor, 3u);
  EXPECT_EQ(job->outputType, kPng16);
  EXPECT_EQ(job->base, base);
}

TEST(PrepareCompositeBase, TwentyFourBitsAsItIsEightWidenedOthersRefused) {
  UniqueDib full(CreateDib(3, 2, 24));
  const std::uint8_t* address = full.get();
  CompositeBase b = PrepareCompositeBase(std::move(full));
  EXPECT_EQ(b.base.get(), address);
  EXPECT_TRUE(b.result.ok());

  UniqueDib grey(CreateDib(3, 2, 8));
  DibPixels(grey.get())[0] = 9;  // stock colour 9: light blue-grey
  b = PrepareCompositeBase(std::move(grey));
  ASSERT_TRUE(b.base);
  EXPECT_EQ(DibHeader(b.base.get()).biBitCount, 24);

  b = PrepareCompositeBase(UniqueDib(CreateDib(3, 2, 4)));
  EXPECT_FALSE(b.base);
  EXPECT_EQ(b.result.status, Status::kRefused);
  EXPECT_EQ(b.result.notices,
            (std::vector<Notice>{{"iya.wav", "入力画像はフルカラー/256色でなければなりません。"},
                                 {"", "合成はキャンセルされました"}}));
}

// An admission that refuses a sheet: it is told, counted failed and never loaded, with nothing
// held to give back; the sheets after it go on. The probe read once for the entry reaches the
// hook, so no page is read twice.
TEST_F(BatchEngineTest, ARefusedAdmissionIsToldAndCountsAsFailed) {
  auto probe = std::make_shared<const SheetProbe>(ProbeSheetFile(In("s.bmp")));
  std::vector<SheetEntry> entries = {{In("s.bmp"), Out("a.bmp"), {}, 0, 1, probe},
                                     {In("s.bmp"), Out("b.bmp"), {}, 0, 1, probe}};
  std::vector<const SheetProbe*> seen;
  std::atomic<int> released{0};
  EngineHooks hooks;
  hooks.admit = [&](const SheetTicket& t) {
    seen.push_back(t.probe);
    if (seen.size() == 2) return Result{};
    Result r = Result::Failure(Status::kRefused, "admit");
    r.Tell("iya.wav", "too big: " + *t.input);
    return r;
  };
  hooks.release = [&](const SheetTicket&) { ++released; };
  BatchEngine engine(std::move(hooks));
  const BatchReport r = engine.RunFiles(entries, source_, 1);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.written, 1);
  EXPECT_FALSE(r.stopped || r.cancelled);
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(seen, (std::vector<const SheetProbe*>{probe.get(), probe.get()}));
  EXPECT_EQ(notes_.Boxes(), (std::vector<std::string>{"too big: " + In("s.bmp")}));
  EXPECT_EQ(dir_.Listing(), "b.bmp s.bmp");
}

}  // namespace
}  // namespace fenrik
