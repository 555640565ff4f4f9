#include "cli/batch_run.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "batch/batch_engine.h"
#include "batch/make_job.h"
#include "batch/naming.h"
#include "batch/profile.h"
#include "common/cues.h"
#include "common/limits.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "output/output_type.h"

namespace fenrik::cli {
namespace {

// The composite base as composite mode holds it: 24 bits, an 8-bit sheet widened. Null (told)
// when it cannot be had.
SharedDib LoadBase(const std::string& path) {
  Notifier& n = CurrentNotifier();
  BmpLoadResult loaded = LoadBmpFile(path);
  if (!loaded.dib) {
    n.Tell("", path + ": " + loaded.error);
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
    n.Tell("", profilePath + ": no such profile");
    *status = 2;
    return std::nullopt;
  }
  if (o.profile && found == ProfileFound::kUnreachable) {
    n.Tell("", profilePath + ": cannot be read: " + std::strerror(EACCES));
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

  NameRefusal why;
  const auto pattern = ParseNameTemplate(s.outputFolder, s.nameTemplate, &why);
  if (!pattern) {
    if (why == NameRefusal::kNoDigitPlace)
      n.Tell(cue::kIya, SystemText(TextId::kNoDigitPlace));
    else
      n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {s.outputFolder + "/" + s.nameTemplate}));
    return std::nullopt;
  }
  const auto first = FormatOutputName(*pattern, s.startNo);
  if (!first) {
    n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {pattern->folder + s.nameTemplate}));
    return std::nullopt;
  }
  if (!ProbeOutputFolder(*first)) {
    n.Tell(cue::kIya, SystemText(TextId::kFolderUnusable));
    return std::nullopt;
  }
  if (o.base) {
    source.base = LoadBase(*o.base);
    if (!source.base) return std::nullopt;
  }
  *status = 0;
  return RunSetup{std::move(source), *pattern};
}

int RunBatch(const Options& o, Console& console) {
  Notifier& n = CurrentNotifier();
  int status = 0;
  std::optional<RunSetup> setup = SetUpRun(o, &status);
  if (!setup) return status;
  const JobSource& source = setup->source;
  const Settings& s = source.settings;
  const NamePattern* pattern = &setup->pattern;

  // Every name is given before the first sheet starts, in list order.
  std::vector<SheetEntry> entries;
  int refused = 0;
  int counter = s.startNo;
  for (const std::string& input : o.files) {
    const auto name =
        s.sameNameAsInput ? SameNameOutput(*pattern, input) : FormatOutputName(*pattern, counter++);
    if (!name) {
      const std::string shown = s.sameNameAsInput
                                    ? pattern->folder + input.substr(input.rfind('/') + 1)
                                    : pattern->folder + s.nameTemplate;
      n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {shown}));
      ++refused;
      continue;
    }
    entries.push_back({input, *name, {}});
  }

  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = o.jobs ? *o.jobs : static_cast<int>(cores ? cores : 1);
  console.Progress(refused);
  EngineHooks hooks;
  hooks.finished = [&](int done, SheetOutcome) { console.Progress(refused + done); };
  BatchEngine engine(std::move(hooks));
  const BatchReport r = engine.RunFiles(entries, source, threads);
  console.Finish();
  return refused == 0 && r.failed == 0 && !r.stopped ? 0 : 1;
}

}  // namespace fenrik::cli
