/*
 * Decides before a run whether it can go ahead and what each sheet's output is called.
 * PlanRunOpening turns the typed folder and name into a pattern and a first name; TakeOutputFolder
 * then claims that name's folder, while LookAtOutputFolder only examines it. PlanFileRun lists the
 * sheets of a run over files with their names, and PlanScanRun checks a scanner run, whose sheets
 * are not known yet. What stands in the way comes back as a PlanRefusal with a text for the user;
 * the caller decides what to do with it.
 */
#include "batch/run_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "batch/output_files.h"
#include "batch/output_folder.h"
#include "batch/overwrite_check.h"
#include "batch/register_settings.h"
#include "batch/sheet_inputs.h"
#include "common/atomic_file.h"
#include "common/limits.h"
#include "common/text.h"
#include "common/texts.h"

namespace fenrik {
namespace {

// The text is made first, since the name is then moved into the refusal.
PlanRefusal NameTooLong(std::string name) {
  std::string text = SystemText(TextId::kNameTooLong, {name});
  return {PlanRefusal::Kind::kNameTooLong, std::move(name), std::move(text), {}};
}

}  // namespace

// Sets either the pattern or the refusal, not both, so callers need to test only one of them.
PatternPlan PlanNamePattern(std::string_view folder, std::string_view nameTemplate) {
  PatternPlan plan;
  Loaded<NamePattern> parsed = ParseNameTemplate(folder, nameTemplate);
  const std::size_t slash = nameTemplate.rfind('/');
  // "s?/a.bmp" is refused, its '?' at 1 lying before the slash at 2; "s/a?.bmp" passes. A name
  // without '?' gives npos, which is not below the slash. Only the template is looked at, not
  // `folder`.
  if (parsed.ok() && slash != std::string_view::npos && nameTemplate.find('?') < slash) {
    // Numbered folders: the lock and the clean-up hold one folder, the first name's.
    std::string shown(nameTemplate);
    std::string text = SystemText(TextId::kDigitPlaceInFolder, {shown});
    plan.refusal =
        PlanRefusal{PlanRefusal::Kind::kDigitPlaceInFolder, std::move(shown), std::move(text), {}};
  } else if (parsed.ok()) {
    plan.pattern = std::move(parsed.value);
  } else if (parsed.result.step == kNoDigitPlaceStep) {
    plan.refusal = PlanRefusal{PlanRefusal::Kind::kNoDigitPlace,
                               std::move(parsed.result.reason),
                               std::string(SystemText(TextId::kNoDigitPlace)),
                               {}};
  } else {
    plan.refusal = NameTooLong(std::move(parsed.result.reason));
  }
  return plan;
}

OpeningPlan PlanRunOpening(std::string_view folder, std::string_view nameTemplate,
                           int firstNumber) {
  OpeningPlan plan;
  PatternPlan pattern = PlanNamePattern(folder, nameTemplate);
  if (!pattern.pattern) {
    plan.refusal = std::move(pattern.refusal);
    return plan;
  }
  std::string first = NumberedName(*pattern.pattern, firstNumber);
  // Only the first name is measured here. A later number may take more digits, so PlanFileRun
  // measures each name again.
  if (first.size() > kMaxPathBytes) {
    plan.refusal = NameTooLong(std::move(first));
    return plan;
  }
  // Asked before `first` is moved into the opening. An existing file is only reported here, not
  // refused.
  const bool exists = OutputFileExists(first);
  plan.opening = RunOpening{std::move(*pattern.pattern), firstNumber, std::move(first), exists};
  return plan;
}

// Keeps the slash: "out/a.bmp" gives "out/", "/a.bmp" gives "/", and a bare "a.bmp" gives "./", so
// the result is never empty.
std::string FolderOfName(const std::string& firstName) {
  const std::size_t slash = firstName.rfind('/');
  return slash == std::string::npos ? "./" : firstName.substr(0, slash + 1);
}

// The order matters: the folder is probed, then locked, and cleaned only under the lock, since
// without it the temporary files could belong to a run still writing. The lock travels in the
// result, so the caller has to keep that for as long as the run writes. A lock neither busy nor
// held lets the run go on, without the clean-up.
OutputFolder TakeOutputFolder(const RunOpening& opening) {
  OutputFolder out;
  out.folder = FolderOfName(opening.firstName);
  if (const Result probed = ProbeOutputFolder(opening.firstName); !probed.ok()) {
    out.reason = probed.reason;
    out.refusal = PlanRefusal{
        PlanRefusal::Kind::kFolderUnusable, out.folder,
        WithReason(std::string(SystemText(TextId::kFolderUnusable)), probed.reason), probed.reason};
    return out;
  }
  // One run at a time into a folder, the window's or the tool's: two would take each other's
  // names and mix their pairs. The lock is on the folder the names lead to, not the one typed.
  out.lock = FolderLock(out.folder);
  if (out.lock.busy()) {
    out.refusal = PlanRefusal{PlanRefusal::Kind::kFolderBusy,
                              out.folder,
                              SystemText(TextId::kFolderBusy, {out.folder}),
                              {}};
    return out;
  }
  // Held, no other run can be writing there: what a killed run left can go.
  if (out.lock.held()) RemoveStaleTemporaryFiles(out.folder);
  return out;
}

// Takes no lock and writes nothing, so it can be asked while another run is using the folder.
// Creating a file needs both write and search permission on the folder, hence W_OK with X_OK. The
// error is copied out of errno at once, before later calls can change it.
std::optional<PlanRefusal> LookAtOutputFolder(const RunOpening& opening) {
  const std::string folder = FolderOfName(opening.firstName);
  struct stat st;
  int error = 0;
  if (::stat(folder.c_str(), &st) != 0)
    error = errno;
  else if (!S_ISDIR(st.st_mode))
    error = ENOTDIR;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    error = errno;
  if (error == 0) return std::nullopt;
  std::string reason = std::strerror(error);
  return PlanRefusal{PlanRefusal::Kind::kFolderUnusable, folder,
                     WithReason(std::string(SystemText(TextId::kFolderUnusable)), reason),
                     std::move(reason)};
}

// Converts the settings only to see whether they can be used; the parameters themselves are
// dropped.
std::optional<PlanRefusal> PlanRegistration(const Settings& settings) {
  const Loaded<RegisterParams> usable = RegisterParamsFor(settings.registration);
  if (usable.ok()) return std::nullopt;
  std::string why = usable.result.reason;
  std::string text = WithReason(std::string(SystemText(TextId::kRegisterUnusable)), why);
  return PlanRefusal{PlanRefusal::Kind::kRegisterUnusable, {}, std::move(text), std::move(why)};
}

// Collects every refusal instead of stopping at the first, so the user can be told all of them at
// once: registration first, then inputs overwritten, outputs shared, and existing files when
// noClobber is set. The entries are filled in even when there are refusals.
FileRunPlan PlanFileRun(const NamePattern& pattern, int firstNumber, bool sameName,
                        const std::vector<std::string>& inputs, const std::string& basePath,
                        const Settings& settings, bool noClobber) {
  FileRunPlan plan;
  if (auto refused = PlanRegistration(settings)) plan.refusals.push_back(std::move(*refused));
  // Every entry uses its number, whether or not it is processed.
  int counter = firstNumber;
  // With firstNumber 5, three sheets take 5, 6 and 7, even if the second is refused for its name.
  // With sameName the counter is not used.
  for (SheetInput& sheet : ListSheetInputs(inputs)) {
    std::string formed =
        sameName ? SameNameOf(pattern, sheet.path, sheet.page) : NumberedName(pattern, counter++);
    SheetEntry e;
    // The path is moved only after SameNameOf has read it. A name over kMaxPathBytes goes to
    // refusedName and leaves `output` empty, which the passes below take as nothing to write; it
    // adds no refusal to the plan.
    e.input = std::move(sheet.path);
    (formed.size() > kMaxPathBytes ? e.refusedName : e.output) = std::move(formed);
    e.page = sheet.page;
    e.pages = sheet.pages;
    e.probe = std::move(sheet.probe);
    plan.entries.push_back(std::move(e));
  }

  std::vector<std::string> outputs;
  for (const SheetEntry& e : plan.entries)
    if (!e.output.empty())
      for (std::string& file : OutputFiles(e.output, settings)) outputs.push_back(std::move(file));
  // The composite base is read by the run too, so an output must not land on it either.
  std::vector<std::string> read = inputs;
  if (!basePath.empty()) read.push_back(basePath);
  for (Overwrite& w : FindOverwrittenInputs(read, outputs)) {
    std::string text = SystemText(TextId::kOverwritesInput, {w.input, w.output});
    plan.refusals.push_back(
        {PlanRefusal::Kind::kOverwritesInput, std::move(w.output), std::move(text), {}});
  }

  // Two files of one name from two folders: the second would replace the first's result. Each
  // such entry is told once, by the first file it shares.
  std::unordered_map<std::string, const std::string*> writer;
  // `writer` points at the inputs inside plan.entries, so no entry may be added or removed during
  // this loop.
  for (const SheetEntry& e : plan.entries) {
    if (e.output.empty()) continue;
    for (std::string& file : OutputFiles(e.output, settings)) {
      const auto [it, fresh] = writer.emplace(file, &e.input);
      // A name seen for the first time is recorded by emplace. One already taken by the same input
      // is let through: a file given twice is not two sheets fighting over one result.
      if (fresh || SameFile(*it->second, e.input)) continue;
      std::string text = SystemText(TextId::kSameOutputTwice, {*it->second, e.input, file});
      plan.refusals.push_back(
          {PlanRefusal::Kind::kSameOutput, std::move(file), std::move(text), {}});
      break;
    }
  }

  if (noClobber) {
    // Has to be the last use of `outputs`, as its names are moved out into the refusals.
    for (std::string& file : outputs) {
      if (!OutputFileExists(file)) continue;
      std::string text = SystemText(TextId::kOutputExists, {file});
      plan.refusals.push_back(
          {PlanRefusal::Kind::kOutputExists, std::move(file), std::move(text), {}});
    }
  }
  return plan;
}

// Gives the first refusal only. The sheets come from the scanner, so the base is the one file the
// outputs could overwrite; without a base there is nothing more to check.
std::optional<PlanRefusal> PlanScanRun(const NamePattern& pattern, int firstNumber, int count,
                                       const std::string& basePath, const Settings& settings) {
  if (auto refused = PlanRegistration(settings)) return refused;
  if (basePath.empty()) return std::nullopt;
  const auto w = FindPatternOverwrite(basePath, pattern, firstNumber, count, settings);
  if (!w) return std::nullopt;
  return PlanRefusal{PlanRefusal::Kind::kOverwritesInput,
                     w->output,
                     SystemText(TextId::kOverwritesInput, {w->input, w->output}),
                     {}};
}

}  // namespace fenrik
