#include "cli/batch_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "batch/batch_engine.h"
#include "batch/file_list.h"
#include "batch/make_job.h"
#include "batch/memory_budget.h"
#include "batch/naming.h"
#include "batch/output_files.h"
#include "batch/profile.h"
#include "batch/run_plan.h"
#include "batch/run_report.h"
#include "batch/sheet_cost.h"
#include "batch/up_down_position.h"
#include "cli/stop_signals.h"
#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "common/result.h"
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

// A folder as the user names it: "out" for "out/", "." for "./", "/" kept.
std::string ShownFolder(std::string folder) {
  if (folder == "./") return ".";
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string SignalName(int signo) {
  switch (signo) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal " + std::to_string(signo);
}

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

int ExitStatusOf(const Result& r) {
  if (r.ok()) return 0;
  return r.step == kOptionsStep ? 2 : 1;
}

Loaded<RunSetup> SetUpRun(const Options& o) {
  // What the opening says on its way (warnings, -v), told before its end by the caller.
  Result told;
  const auto refused = [&](Status status, std::string_view cue, std::string text,
                           const char* step = "setup") {
    Loaded<RunSetup> out = Refused(status, cue, std::move(text), step);
    told.Merge(std::move(out.result));
    return Loaded<RunSetup>{RunSetup{}, std::move(told)};
  };
  Profile profile;
  const std::string profilePath = o.profile ? *o.profile : DefaultProfilePath();
  ProfileFound found = ProfileFound::kMissing;
  if (!o.noProfile) {
    const Loaded<ProfileFound> loaded = profile.Load(profilePath);
    if (!loaded.ok()) return refused(Status::kIoError, "", loaded.result.reason);
    found = loaded.value;
  }
  // A named profile that is not there is a mistake, not a first start.
  if (o.profile && found == ProfileFound::kMissing)
    return refused(Status::kBadInput, "", SystemText(TextId::kNoSuchProfile, {profilePath}),
                   kOptionsStep);
  if (o.profile && found == ProfileFound::kUnreachable)
    return refused(Status::kIoError, "",
                   SystemText(TextId::kProfileNotReadable, {profilePath, std::strerror(EACCES)}));
  // Reading cuts the stored template, and choosing the type rewrites it and would shorten it to
  // fit: refuse it as given, or as stored.
  std::optional<std::string> wholeTemplate = o.nameTemplate;
  if (const auto stored = profile.GetWhole("Output", "Name"); !wholeTemplate && stored)
    wholeTemplate = std::string(*stored);
  if (wholeTemplate && wholeTemplate->size() > kMaxPathBytes)
    return refused(Status::kRefused, cue::kIya, SystemText(TextId::kNameTooLong, {*wholeTemplate}));
  // A studio's defaults under the user's own, where the run reads the user's.
  if (!o.noProfile && !o.profile) {
    if (const std::string studio = SystemProfilePath(); !studio.empty() && studio != profilePath) {
      Profile under;
      if (const Loaded<ProfileFound> read = under.Load(studio); !read.ok())
        return refused(Status::kIoError, "", read.result.reason);
      profile.FillFrom(under);
      if (o.verbose) told.Tell("", SystemText(TextId::kSystemProfileUsed, {studio}));
    }
  }
  for (const ProfileValueWarning& w : CheckProfileValues(profile))
    told.Tell(
        "", SystemText(TextId::kProfileValueOutOfRange,
                       {w.section, w.key, w.value, std::to_string(w.low), std::to_string(w.high)}));
  if (o.verbose) {
    if (o.noProfile)
      told.Tell("", SystemText(TextId::kNoProfileUsed));
    else if (found == ProfileFound::kRead)
      told.Tell("", SystemText(TextId::kProfileUsed, {profilePath}));
    else
      told.Tell("", SystemText(TextId::kProfileNotThere, {profilePath}));
  }
  JobSource source;
  source.settings = LoadSettings(profile);
  // A script that names no folder writes where it runs, not into the home folder the window
  // would offer; a folder the profile names is taken as the window takes it.
  if (!o.outputFolder && !profile.Has("Output", "Folder")) source.settings.outputFolder.clear();
  ApplyOptions(o, source.settings, source.colors);
  const Settings& s = source.settings;
  // Before the folder is taken: a watch, a scan and a file list alike end here.
  if (const auto unusable = PlanRegistration(s))
    return refused(Status::kRefused, cue::kIya, unusable->text);

  OpeningPlan opening = PlanRunOpening(s.outputFolder, s.nameTemplate, s.startNo);
  if (!opening.opening) return refused(Status::kRefused, cue::kIya, opening.refusal->text);
  if (o.verbose)
    told.Tell("", SystemText(TextId::kOutputFolderUsed,
                             {ShownFolder(FolderOfName(opening.opening->firstName))}));
  OutputFolder folder;
  if (o.dryRun)
    folder.refusal = LookAtOutputFolder(*opening.opening);
  else
    folder = TakeOutputFolder(*opening.opening);
  if (folder.refusal) {
    if (folder.refusal->kind == PlanRefusal::Kind::kFolderUnusable)
      return refused(
          Status::kRefused, cue::kIya,
          WithReason(SystemText(TextId::kCannotWriteInto, {ShownFolder(folder.refusal->name)}),
                     folder.refusal->reason));
    return refused(Status::kRefused, cue::kIya, folder.refusal->text);
  }
  if (o.base) {
    Loaded<SharedDib> base = LoadBase(*o.base);
    told.Merge(std::move(base.result));
    if (!base.value) return {RunSetup{}, std::move(told)};
    source.base = std::move(base.value);
  }
  return {RunSetup{std::move(source), std::move(opening.opening->pattern), std::move(folder.lock)},
          std::move(told)};
}

namespace {

const char* StatusOf(SheetOutcome o, const Result& r) {
  switch (o) {
    case SheetOutcome::kWritten:
      return "written";
    case SheetOutcome::kSkipped:
      return "skipped";
    case SheetOutcome::kNotStarted:
      return "not started";
    case SheetOutcome::kStopped:
    case SheetOutcome::kFailed:
      break;
  }
  return r.status == Status::kRefused && r.step == "name" ? "refused" : "failed";
}

// A dry run: every file the plan would write, on standard output, and every sheet that would
// be skipped as its header already shows. Returns whether none would be.
bool ShowPlannedFiles(const std::vector<SheetEntry>& entries, const Settings& s) {
  Notifier& n = CurrentNotifier();
  bool clean = true;
  for (const SheetEntry& e : entries) {
    std::string reason;
    if (e.probe && e.probe->pages.empty())
      reason = e.probe->result.reason;
    else if (e.probe && e.page < e.probe->pages.size()) {
      const SheetPage& page = e.probe->pages[e.page];
      if (!page.refusal.empty())
        reason = page.refusal;
      else if (page.bits != 8 && page.bits != 24)
        reason = SystemText(TextId::kDepthNotTaken, {std::to_string(page.bits)});
    }
    if (!reason.empty()) {
      n.Tell("", SystemText(TextId::kSkipped, {SheetName(e), reason}));
      clean = false;
      continue;
    }
    for (const std::string& file : OutputFiles(e.output, s)) std::printf("%s\n", file.c_str());
  }
  std::fflush(stdout);
  return clean;
}

}  // namespace

std::string SheetName(const SheetEntry& e) {
  if (e.pages <= 1) return e.input;
  return e.input + " (" +
         SystemText(TextId::kPageOf, {std::to_string(e.page + 1), std::to_string(e.pages)}) + ")";
}

ListOutcome RunFileList(const Options& o, const RunSetup& setup,
                        const std::vector<std::string>& files, int firstNumber, Console& console,
                        ReportFile& report, const EntryEnded& ended, int* planned,
                        const JobRunner& runJob) {
  Notifier& n = CurrentNotifier();
  ListOutcome out;
  const JobSource& source = setup.source;
  const Settings& s = source.settings;

  // Every name is given before the first sheet starts, in list order; each page of a multi-page
  // file is a sheet of the list.
  FileRunPlan plan = PlanFileRun(setup.pattern, firstNumber, s.sameNameAsInput, files,
                                 o.base.value_or(std::string()), s, o.noClobber);
  out.sheets = static_cast<int>(plan.entries.size());
  if (planned) *planned = out.sheets;
  std::vector<SheetEntry> entries;
  for (SheetEntry& e : plan.entries) {
    if (e.output.empty()) {
      const std::string text = SystemText(TextId::kNameTooLong, {e.refusedName});
      n.Tell(cue::kIya, text);
      report.Add({e.input, e.page + 1, {}, "refused", text, 0});
      if (ended) ended(e, {SheetOutcome::kFailed, Result::Failure(Status::kRefused, "name", text)});
      ++out.refused;
      continue;
    }
    entries.push_back(std::move(e));
  }
  for (const PlanRefusal& r : plan.refusals) n.Tell(cue::kIya, r.text);
  if (!plan.refusals.empty()) {
    out.refusedRun = true;
    return out;
  }
  console.SetTotal(out.refused + static_cast<int>(entries.size()));

  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = o.jobs ? *o.jobs : static_cast<int>(cores ? cores : 1);
  console.Progress(out.refused);
  MemoryBudget budget(o.maxMemory ? *o.maxMemory : DefaultMemoryLimit());
  const SheetWork work = WorkOfSettings(s, source.base != nullptr);
  std::mutex mutex;
  std::unordered_map<const std::string*, std::uint64_t> held;
  std::vector<bool> reported(entries.size(), false);
  BatchEngine* running = nullptr;
  EngineHooks hooks;
  hooks.finished = [&](int done, SheetOutcome) { console.Progress(out.refused + done); };
  hooks.runJob = [&](std::unique_ptr<ProcessJob> job) {
    Result r = runJob ? runJob(std::move(job)) : ProcessSheet(std::move(job));
    std::lock_guard guard(mutex);
    out.written.insert(out.written.end(), r.written.begin(), r.written.end());
    if (o.printWritten) {
      for (const std::string& file : r.written) std::printf("%s\n", file.c_str());
      std::fflush(stdout);
    }
    return r;
  };
  // The tool asks no one: a sheet it cannot take is passed over and said so.
  hooks.skip = [&](const SheetEntry& e, const std::string& reason) {
    n.Tell("", SystemText(TextId::kSkipped, {SheetName(e), reason}));
  };
  hooks.ended = [&](const SheetEntry& e, const SheetEnd& end) {
    {
      std::lock_guard guard(mutex);
      reported[static_cast<std::size_t>(&e - entries.data())] = true;
    }
    if (ended) ended(e, end);
    if (!report.open()) return;
    SheetRecord record{
        e.input,           e.page + 1,       end.result.written, StatusOf(end.outcome, end.result),
        end.result.reason, end.milliseconds, end.registration};
    if (!end.result.ok() && record.reason.empty()) record.reason = end.result.step;
    report.Add(record);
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
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!reported[i]) report.Add({entries[i].input, entries[i].page + 1, {}, "not started", {}, 0});
  out.failed = r.failed;
  out.stopped = r.stopped || r.cancelled;
  return out;
}

int RunBatch(const Options& o, Console& console, JobRunner runJob) {
  Notifier& n = CurrentNotifier();
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::string> files = o.files;
  if (o.filesFrom) {
    const Loaded<std::vector<std::string>> listed = ReadFileList(*o.filesFrom, o.nulSeparated);
    if (!listed.ok()) {
      n.Tell("", WithReason(SystemText(TextId::kFileListUnreadable, {*o.filesFrom}),
                            listed.result.reason));
      return 2;
    }
    files.insert(files.end(), listed.value.begin(), listed.value.end());
    // An empty list is a normal end of a pipeline that found nothing to do.
    if (files.empty()) return 0;
  }
  Loaded<RunSetup> loaded = SetUpRun(o);
  TellNotices(loaded.result, n);
  if (!loaded.ok()) return ExitStatusOf(loaded.result);
  RunSetup* setup = &loaded.value;
  const Settings& s = setup->source.settings;

  if (o.dryRun) {
    FileRunPlan plan = PlanFileRun(setup->pattern, s.startNo, s.sameNameAsInput, files,
                                   o.base.value_or(std::string()), s, o.noClobber);
    std::vector<SheetEntry> entries;
    int refused = 0;
    for (SheetEntry& e : plan.entries) {
      if (e.output.empty()) {
        n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {e.refusedName}));
        ++refused;
      } else {
        entries.push_back(std::move(e));
      }
    }
    for (const PlanRefusal& r : plan.refusals) n.Tell(cue::kIya, r.text);
    const bool clean = ShowPlannedFiles(entries, s);
    return clean && refused == 0 && plan.refusals.empty() ? 0 : 1;
  }

  ReportFile report;
  if (o.report && !report.Open(*o.report)) {
    n.Tell("",
           WithReason(SystemText(TextId::kReportUnwritable, {*o.report}), std::strerror(errno)));
    return 1;
  }
  const ListOutcome r =
      RunFileList(o, *setup, files, s.startNo, console, report, {}, nullptr, runJob);
  if (r.refusedRun) return 1;
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - began)
                           .count();
  const bool reportWhole = report.Close(ms);
  if (!reportWhole) n.Tell("", SystemText(TextId::kReportUnwritable, {*o.report}));
  if (const int signo = StopSignal(); signo != 0) {
    TellStopped(n, signo, r.written);
    return SignalExitCode(signo);
  }
  return r.refused == 0 && r.failed == 0 && !r.stopped && reportWhole ? 0 : 1;
}

}  // namespace fenrik::cli
