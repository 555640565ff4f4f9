#include "cli/batch_run.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "batch/batch_engine.h"
#include "batch/make_job.h"
#include "batch/memory_budget.h"
#include "batch/naming.h"
#include "batch/profile.h"
#include "batch/run_plan.h"
#include "batch/sheet_cost.h"
#include "batch/up_down_position.h"
#include "cli/stop_signals.h"
#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "imaging/output_type.h"
#include "imaging/sheet_file.h"

namespace fenrik::cli {
namespace {

// The composite base as composite mode holds it: 24 bits, an 8-bit sheet widened; null, with
// what to tell, when it cannot be had.
Loaded<SharedDib> LoadBase(const std::string& path) {
  SheetLoadResult loaded = LoadSheetFile(path);  // a multi-page file's first page
  if (!loaded.dib) {
    Result r = std::move(loaded.result);
    r.Tell("", SystemText(TextId::kBaseUnreadable, {path, r.reason}))
        .Tell(cue::kAya, SystemText(TextId::kCompositeCancelled));
    return {nullptr, std::move(r)};
  }
  CompositeBase prepared = PrepareCompositeBase(std::move(loaded.dib));
  return {prepared.base, std::move(prepared.result)};
}

// A failure of the opening checks with its one message.
Loaded<RunSetup> Refused(Status status, std::string_view cue, std::string text,
                         const char* step = "setup") {
  Loaded<RunSetup> out;
  out.result = Result::Failure(status, step, text);
  out.result.Tell(cue, text);
  return out;
}

}  // namespace

void ApplyOptions(const Options& o, Settings& s, WorkingColors& w) {
  if (o.outputFolder) s.outputFolder = *o.outputFolder;
  if (o.nameTemplate) s.nameTemplate = *o.nameTemplate;
  // The start number reaches a run through its up-down control.
  s.startNo = o.startNo ? *o.startNo : UpDownPosition(s.startNo, 0, 32000);
  if (o.sameName) s.sameNameAsInput = true;
  if (o.thresholds) {
    s.thresholdRed = (*o.thresholds)[0];
    s.thresholdGreen = (*o.thresholds)[1];
    s.thresholdBlue = (*o.thresholds)[2];
  }
  if (o.colors) {
    s.mainLineColor = (*o.colors)[0];
    s.boundaryLineColor = (*o.colors)[1];
    s.backgroundColor = (*o.colors)[2];
  }
  if (o.rotate) s.rotate = *o.rotate == 1;
  if (o.thinMain) s.thinMainLine = *o.thinMain == 1;
  if (o.thinBoundary) s.thinBoundaryLine = *o.thinBoundary == 1;
  if (o.mask) s.makeMask = *o.mask == 1;
  if (o.maskOnBlack) s.maskOnBlack = *o.maskOnBlack == 1;
  if (o.noProcessing) s.noProcessing = *o.noProcessing == 1;
  if (o.maskSuffix) s.maskSuffix = *o.maskSuffix;

  // A stored type the window's format list does not hold counts as missing there, so it does here.
  if (s.outputType < kOrviaPair || s.outputType > kPngFull) s.outputType = kBmp256;

  // As the window opens on this profile, then has the type chosen and the suffix typed.
  w = {s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
  if (s.outputType == 0) ChooseOutputType(0, s, w);
  if (o.outputType) ChooseOutputType(*o.outputType, s, w);
  if (o.maskSuffix) s.maskSuffix = *o.maskSuffix;
}

int ExitStatusOf(const Result& r) {
  if (r.ok()) return 0;
  return r.step == kOptionsStep ? 2 : 1;
}

Loaded<RunSetup> SetUpRun(const Options& o) {
  Profile profile;
  const std::string profilePath = o.profile ? *o.profile : DefaultProfilePath();
  const Loaded<ProfileFound> loaded = profile.Load(profilePath);
  if (!loaded.ok()) return Refused(Status::kIoError, "", loaded.result.reason);
  const ProfileFound found = loaded.value;
  // A named profile that is not there is a mistake, not a first start.
  if (o.profile && found == ProfileFound::kMissing)
    return Refused(Status::kBadInput, "", SystemText(TextId::kNoSuchProfile, {profilePath}),
                   kOptionsStep);
  if (o.profile && found == ProfileFound::kUnreachable) {
    return Refused(Status::kIoError, "",
                   SystemText(TextId::kProfileNotReadable, {profilePath, std::strerror(EACCES)}));
  }
  // Reading cuts the stored template, and choosing the type rewrites it and would shorten it to
  // fit: refuse it as given, or as stored.
  std::optional<std::string> wholeTemplate = o.nameTemplate;
  if (const auto stored = profile.GetWhole("Output", "Name"); !wholeTemplate && stored)
    wholeTemplate = std::string(*stored);
  if (wholeTemplate && wholeTemplate->size() > kMaxPathBytes)
    return Refused(Status::kRefused, cue::kIya, SystemText(TextId::kNameTooLong, {*wholeTemplate}));
  JobSource source;
  source.settings = LoadSettings(profile);
  ApplyOptions(o, source.settings, source.colors);
  const Settings& s = source.settings;

  OpeningPlan opening = PlanRunOpening(s.outputFolder, s.nameTemplate, s.startNo);
  if (!opening.opening) return Refused(Status::kRefused, cue::kIya, opening.refusal->text);
  OutputFolder folder = TakeOutputFolder(*opening.opening);
  if (folder.refusal) return Refused(Status::kRefused, cue::kIya, folder.refusal->text);
  Result told;
  if (o.base) {
    Loaded<SharedDib> base = LoadBase(*o.base);
    if (!base.value) return {RunSetup{}, std::move(base.result)};
    source.base = std::move(base.value);
    told = std::move(base.result);
  }
  return {RunSetup{std::move(source), std::move(opening.opening->pattern), std::move(folder.lock)},
          std::move(told)};
}

int RunBatch(const Options& o, Console& console, JobRunner runJob) {
  Notifier& n = CurrentNotifier();
  Loaded<RunSetup> setup = SetUpRun(o);
  TellNotices(setup.result, n);
  if (!setup.ok()) return ExitStatusOf(setup.result);
  const JobSource& source = setup.value.source;
  const Settings& s = source.settings;

  // Every name is given before the first sheet starts, in list order; each page of a multi-page
  // file is a sheet of the list.
  FileRunPlan plan = PlanFileRun(setup.value.pattern, s.startNo, s.sameNameAsInput, o.files,
                                 o.base.value_or(std::string()), s);
  std::vector<SheetEntry> entries;
  int refused = 0;
  for (SheetEntry& e : plan.entries) {
    if (e.output.empty()) {
      n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {e.refusedName}));
      ++refused;
      continue;
    }
    entries.push_back(std::move(e));
  }
  for (const PlanRefusal& r : plan.refusals) n.Tell(cue::kIya, r.text);
  if (!plan.refusals.empty()) return 1;
  console.SetTotal(refused + static_cast<int>(entries.size()));

  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = o.jobs ? *o.jobs : static_cast<int>(cores ? cores : 1);
  console.Progress(refused);
  MemoryBudget budget(o.maxMemory ? *o.maxMemory : DefaultMemoryLimit());
  const SheetWork work = WorkOfSettings(s, source.base != nullptr);
  std::mutex mutex;
  std::unordered_map<const std::string*, std::uint64_t> held;
  std::vector<std::string> written;
  BatchEngine* running = nullptr;
  EngineHooks hooks;
  hooks.finished = [&](int done, SheetOutcome) { console.Progress(refused + done); };
  hooks.runJob = [&](std::unique_ptr<ProcessJob> job) {
    Result r = runJob ? runJob(std::move(job)) : ProcessSheet(std::move(job));
    std::lock_guard guard(mutex);
    written.insert(written.end(), r.written.begin(), r.written.end());
    return r;
  };
  // Before each sheet: no new one after a stop signal, and none until its memory fits.
  hooks.admit = [&](const SheetTicket& t) {
    const auto shape = t.probe ? ShapeOfPage(*t.probe, t.page) : ProbeSheetShape(*t.input, t.page);
    // A sheet whose header cannot be read is refused by its load, holding next to nothing.
    const std::uint64_t bytes = shape ? SheetWorkingSet(*shape, work) : 1;
    if (StopSignal() == 0 && budget.Acquire(bytes)) {
      std::lock_guard guard(mutex);
      held[t.input] = bytes;
    }
    if (StopSignal() != 0) running->Stop();
  };
  hooks.release = [&](const SheetTicket& t) {
    std::uint64_t bytes = 0;
    {
      std::lock_guard guard(mutex);
      if (const auto it = held.find(t.input); it != held.end()) {
        bytes = it->second;
        held.erase(it);
      }
    }
    budget.Release(bytes);
  };
  BatchEngine engine(std::move(hooks));
  running = &engine;
  const BatchReport r = engine.RunFiles(entries, source, threads);
  console.Finish();
  if (const int signo = StopSignal(); signo != 0) {
    TellStopped(n, signo, written);
    return SignalExitCode(signo);
  }
  return refused == 0 && r.failed == 0 && !r.stopped ? 0 : 1;
}

}  // namespace fenrik::cli
