/*
 * Runs a batch of sheets on several threads and counts how they ended. RunSheets first groups
 * entries that name the same output or mask file, then its workers take whole groups from a shared
 * counter, so two workers do not write one file name at once. Each entry goes through RunOne,
 * which loads the sheet, asks the user when it cannot be used, and otherwise hands a job from
 * MakeJob to ProcessSheet. A shared flag carries a stop to the other workers, who look at it
 * between sheets.
 */
#include "batch/sheet_run.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>

#include "common/cues.h"
#include "common/notifier.h"
#include "common/text.h"
#include "imaging/imaging_service.h"
#include "lineart/process_job.h"

namespace fenrik {
namespace {

// kStop ends the whole run, and RunSheets still counts its sheet as failed.
enum class Outcome { kWritten, kFailed, kStop };

// The mask file a sheet's job writes beside its output, if any.
std::optional<std::string> MaskFileOf(const SheetEntry& e, const Settings& s) {
  return WritesMask(s.outputType, s.makeMask == 1, s.noProcessing == 1)
             ? MaskPathFor(e.output, s.maskSuffix, s.outputType)
             : std::nullopt;
}

// Entries that write a file another one writes too (same names, or one's mask the other's output)
// run one after another in list order, so the last in the list wins as in a run on one thread.
// Each group lists its entries' indices in order; groups in order of their first entry.
std::vector<std::vector<std::size_t>> GroupBySharedFiles(const std::vector<SheetEntry>& entries,
                                                         const Settings& s) {
  // A forest over entry indices: an entry that is its own parent is a root, and root() shortens
  // the path as it climbs.
  std::vector<std::size_t> parent(entries.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::unordered_map<std::string, std::size_t> writer;
  const auto claim = [&](const std::string& file, std::size_t i) {
    const auto [it, fresh] = writer.emplace(file, i);
    if (!fresh) {
      // The higher root goes under the lower, so a group's root is its first entry. Links carry
      // over: if 0 and 1 share one file and 1 and 2 another, all three run in one group.
      const std::size_t a = root(it->second), b = root(i);
      parent[std::max(a, b)] = std::min(a, b);
    }
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    claim(entries[i].output, i);
    if (const auto mask = MaskFileOf(entries[i], s)) claim(*mask, i);
  }
  std::vector<std::vector<std::size_t>> groups;
  std::unordered_map<std::size_t, std::size_t> groupOf;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // With no masks, outputs a, b, a give the groups {0, 2} and {1}.
    const auto [it, fresh] = groupOf.emplace(root(i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

Outcome RunOne(const SheetEntry& e, const JobSource& source) {
  Notifier& n = CurrentNotifier();
  UniqueDib sheet(TWAIN_LoadNativeFromFilename(e.input.c_str()));
  if (!sheet) {
    if (n.Ask("", FillText(kLoadFailedQuestion, {e.input}), Buttons::kYesNo) != Answer::kYes) {
      n.PlayCue(cue::kAya);
      return Outcome::kStop;
    }
    n.PlayCue(cue::kUn);
    return Outcome::kFailed;
  }
  const int depth = TWAIN_DibDepth(sheet.get());
  if (depth != 8 && depth != 24) {
    const Answer a =
        n.Ask(cue::kIya, FillText(kInputDepthQuestion, {e.input, std::to_string(depth)}),
              Buttons::kYesNo);
    n.PlayCue(a == Answer::kYes ? cue::kUn : cue::kAya);
    return a == Answer::kYes ? Outcome::kFailed : Outcome::kStop;
  }

  // A job that fails here asks nothing and does not stop the run; its notices are told either way.
  const Result r = ProcessSheet(MakeJob(std::move(sheet), e.output, source));
  TellNotices(r, n);
  return r.ok() ? Outcome::kWritten : Outcome::kFailed;
}

}  // namespace

std::unique_ptr<ProcessJob> MakeJob(UniqueDib sheet, const std::string& outputPath,
                                    const JobSource& source) {
  const Settings& s = source.settings;
  auto job = std::make_unique<ProcessJob>();
  job->image = std::move(sheet);
  job->base = source.base;
  job->outputPath = outputPath;
  job->maskSuffix = s.maskSuffix;
  job->classifiedBits = 8;
  // The thresholds come from up-down positions: their low byte.
  job->thresholdBlue = static_cast<std::uint8_t>(UpDownPosition(s.thresholdBlue, 0, 255));
  job->thresholdGreen = static_cast<std::uint8_t>(UpDownPosition(s.thresholdGreen, 0, 255));
  job->thresholdRed = static_cast<std::uint8_t>(UpDownPosition(s.thresholdRed, 0, 255));
  job->mainLineColor = source.colors.mainLine;
  job->boundaryLineColor = source.colors.boundaryLine;
  job->backgroundColor = source.colors.background;
  job->rotate = s.rotate;
  job->noProcessing = s.noProcessing;
  job->thinBoundaryLine = s.thinBoundaryLine;
  job->thinMainLine = s.thinMainLine;
  job->makeMask = s.makeMask;
  job->maskOnBlack = s.maskOnBlack;
  job->outputType = s.outputType;
  return job;
}

SheetRunResult RunSheets(const std::vector<SheetEntry>& entries, const JobSource& source,
                         int threads, const std::function<void(int)>& progress) {
  const std::vector<std::vector<std::size_t>> groups = GroupBySharedFiles(entries, source.settings);
  std::atomic<std::size_t> next{0};
  std::atomic<int> written{0}, failed{0}, done{0};
  std::atomic<bool> stop{false};
  const auto work = [&] {
    for (;;) {
      if (stop.load()) return;
      // Each fetch_add hands out a different group; a number past the end means none is left.
      const std::size_t g = next.fetch_add(1);
      if (g >= groups.size()) return;
      for (const std::size_t i : groups[g]) {
        // Entries left out here are counted neither as written nor as failed.
        if (stop.load()) return;
        const Outcome o = RunOne(entries[i], source);
        if (o == Outcome::kWritten) ++written;
        if (o != Outcome::kWritten) ++failed;
        if (o == Outcome::kStop) stop = true;
        // Each call gets its own number, but calls from different workers may overlap or come out
        // of order, so the callback must bear that.
        const int d = ++done;
        if (progress) progress(d);
      }
    }
  };
  // 8 threads for 3 groups become 3; an empty list or a thread count of 0 still gives 1.
  const int n = std::max(1, std::min<int>(threads, static_cast<int>(groups.size())));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is a worker too. The workers use this function's locals
  // by reference, so all are joined before it returns.
  for (int t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return {written.load(), failed.load(), stop.load()};
}

}  // namespace fenrik
