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
#include "imaging/sheet_file.h"
#include "output/output_type.h"

namespace fenrik::cli {
namespace {

// The composite base as composite mode holds it: 24 bits, an 8-bit sheet widened. Null (told)
// when it cannot be had.
SharedDib LoadBase(const std::string& path) {
  Notifier& n = CurrentNotifier();
  SheetLoadResult loaded = LoadSheetFile(path);  // a multi-page file's first page
  if (!loaded.dib) {
    n.Tell("", SystemText(TextId::kBaseUnreadable, {path, loaded.error}));
    n.Tell(cue::kAya, SystemText(TextId::kCompositeCancelled));
    return nullptr;
  }
  CompositeBase prepared = PrepareCompositeBase(std::move(loaded.dib));
  TellNotices(prepared.result, n);
  return prepared.base;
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
  if (o.registerLayout) s.registration.layout = *o.registerLayout;
  if (o.registerEdge) s.registration.edge = *o.registerEdge;
  if (o.registerFailure) s.registration.refuse = *o.registerFailure == "refuse";
  if (o.dpi) s.registration.dpi = *o.dpi;
  if (o.registerTarget) {
    s.registration.targetX = o.registerTarget->first;
    s.registration.targetY = o.registerTarget->second;
  }

  // A stored type the window's format list does not hold counts as missing there, so it does here.
  if (s.outputType < kOrviaPair || s.outputType > kPngFull) s.outputType = kBmp256;

  // As the window opens on this profile, then has the type chosen and the suffix typed.
  w = {s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
  if (s.outputType == 0) ChooseOutputType(0, s, w);
  if (o.outputType) ChooseOutputType(*o.outputType, s, w);
  if (o.maskSuffix) s.maskSuffix = *o.maskSuffix;
}

std::optional<RunSetup> SetUpRun(const Options& o, int* status) {
  Notifier& n = CurrentNotifier();
  *status = 1;
  Profile profile;
  std::string error;
  const std::string profilePath = o.profile ? *o.profile : DefaultProfilePath();
  ProfileFound found = ProfileFound::kRead;
  if (!profile.Load(profilePath, &error, &found)) {
    n.Tell("", error);
    return std::nullopt;
  }
  // A named profile that is not there is a mistake, not a first start.
  if (o.profile && found == ProfileFound::kMissing) {
    n.Tell("", SystemText(TextId::kNoSuchProfile, {profilePath}));
    *status = 2;
    return std::nullopt;
  }
  if (o.profile && found == ProfileFound::kUnreachable) {
    n.Tell("", SystemText(TextId::kProfileNotReadable, {profilePath, std::strerror(EACCES)}));
    return std::nullopt;
  }
  // Reading cuts the stored template, and choosing the type rewrites it and would shorten it to
  // fit: refuse it as given, or as stored.
  std::optional<std::string> wholeTemplate = o.nameTemplate;
  if (const auto stored = profile.GetWhole("Output", "Name"); !wholeTemplate && stored)
    wholeTemplate = std::string(*stored);
  if (wholeTemplate && wholeTemplate->size() > kMaxPathBytes) {
    n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {*wholeTemplate}));
    return std::nullopt;
  }
  JobSource source;
  source.settings = LoadSettings(profile);
  ApplyOptions(o, source.settings, source.colors);
  const Settings& s = source.settings;

  OpeningPlan opening = PlanRunOpening(s.outputFolder, s.nameTemplate, s.startNo);
  if (!opening.opening) {
    n.Tell(cue::kIya, opening.refusal->text);
    return std::nullopt;
  }
  OutputFolder folder = TakeOutputFolder(*opening.opening);
  if (folder.refusal) {
    n.Tell(cue::kIya, folder.refusal->text);
    return std::nullopt;
  }
  if (o.base) {
    source.base = LoadBase(*o.base);
    if (!source.base) return std::nullopt;
  }
  *status = 0;
  return RunSetup{std::move(source), std::move(opening.opening->pattern), std::move(folder.lock)};
}

int RunBatch(const Options& o, Console& console, JobRunner runJob) {
  Notifier& n = CurrentNotifier();
  int status = 0;
  std::optional<RunSetup> setup = SetUpRun(o, &status);
  if (!setup) return status;
  const JobSource& source = setup->source;
  const Settings& s = source.settings;

  // Every name is given before the first sheet starts, in list order; each page of a multi-page
  // file is a sheet of the list.
  FileRunPlan plan = PlanFileRun(setup->pattern, s.startNo, s.sameNameAsInput, o.files,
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
    const auto shape = ShapeOfPage(*t.probe, t.page);
    // A sheet whose header cannot be read is refused by its load, holding next to nothing.
    const std::uint64_t bytes = shape ? SheetWorkingSet(*shape, work) : 1;
    if (Result r = CheckSheetMemory(*t.input, t.page, t.pages, bytes, budget.limit(),
                                    TextId::kSheetOverMaxMemory);
        !r.ok())
      return r;
    if (StopSignal() == 0 && budget.Acquire(bytes)) {
      std::lock_guard guard(mutex);
      held[t.input] = bytes;
    }
    if (StopSignal() != 0) running->Stop();
    return Result{};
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
