/*
 * Runs sheets to their result along two paths that share the hooks, the stop flag and RunJob.
 * RunFiles sorts a list into groups and lets several threads take them, each entry passing through
 * RunEntry: admission, load, depth check, job, notices. Push queues a job whose image is already
 * in hand, and DrainPushed empties that queue on tracked workers, with mutex_ guarding the queue
 * and the worker count.
 */
#include "batch/batch_engine.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "batch/make_job.h"
#include "batch/output_files.h"
#include "common/cues.h"
#include "common/notifier.h"
#include "common/texts.h"
#include "imaging/checks.h"
#include "imaging/sheet_file.h"

namespace fenrik {
namespace {

// Entries that write a file another one writes too (same names, or one's mask the other's output)
// run one after another in list order, so the last in the list wins as in a run on one thread.
// Each group lists its entries' indices in order; groups in order of their first entry.
std::vector<std::vector<std::size_t>> GroupBySharedFiles(const std::vector<SheetEntry>& entries,
                                                         const Settings& s) {
  // A union-find forest over the entries: each starts as its own root, and entries that share a
  // file end up under one root.
  std::vector<std::size_t> parent(entries.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  // Walks up to the root, shortening the path on the way so that later lookups stay quick.
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::unordered_map<std::string, std::size_t> writer;
  // The first entry to name a file stays its recorded writer; a later one is joined to that
  // entry's tree. The smaller index becomes the root: if entries 0 and 2 of four share a file,
  // parent[2] becomes 0 and the groups are {0, 2}, {1}, {3}.
  const auto claim = [&](const std::string& file, std::size_t i) {
    const auto [it, fresh] = writer.emplace(file, i);
    if (!fresh) {
      const std::size_t a = root(it->second), b = root(i);
      parent[std::max(a, b)] = std::min(a, b);
    }
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].output.empty()) continue;  // writes nothing
    for (const std::string& file : OutputFiles(entries[i].output, s)) claim(file, i);
  }
  std::vector<std::vector<std::size_t>> groups;
  std::unordered_map<std::size_t, std::size_t> groupOf;
  // Going through the entries in list order gives both orders at once: indices rise within a
  // group, and groups stand by their first entry.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto [it, fresh] = groupOf.emplace(root(i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

}  // namespace

BatchEngine::BatchEngine(EngineHooks hooks) : hooks_(std::move(hooks)) {}

// Stop is not called here, so sheets still queued are run as well, not only those already started.
BatchEngine::~BatchEngine() { workers_.WaitAll(); }

// Nothing clears the flag again: a later RunFiles on this engine starts no sheet and reports
// itself cancelled, and later pushes are dropped.
void BatchEngine::Stop() { stop_.store(true); }

void BatchEngine::SetMaxWorkers(int n) {
  std::lock_guard lock(mutex_);
  // A negative number means no limit, like 0. Lowering the limit ends no worker, and raising it
  // starts none until the next Push.
  maxWorkers_ = std::max(0, n);
}

Result BatchEngine::RunJob(std::unique_ptr<ProcessJob> job, const JobRunner& run) {
  // The runner given with the sheet goes before the engine's hook, and the hook before
  // ProcessSheet.
  if (run) return run(std::move(job));
  if (hooks_.runJob) return hooks_.runJob(std::move(job));
  return ProcessSheet(std::move(job));
}

SheetEnd BatchEngine::RunEntry(const SheetEntry& e, const JobSource& source) {
  Notifier& n = CurrentNotifier();
  SheetEnd end;
  // Settled before the starting hook and admission, so neither hears of an entry with no output
  // name.
  if (e.output.empty()) {
    n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {e.refusedName}));
    end.outcome = SheetOutcome::kFailed;
    end.result = Result::Failure(Status::kRefused, "name",
                                 SystemText(TextId::kNameTooLong, {e.refusedName}));
    return end;
  }
  if (hooks_.starting) hooks_.starting(e);
  // A file's headers are read once for all its pages.
  std::optional<SheetProbe> read;
  if (!e.probe) read = ProbeSheetFile(e.input);
  const SheetProbe& probe = e.probe ? *e.probe : *read;
  const SheetTicket ticket{&e.input, nullptr, e.page, &probe, e.pages};
  if (hooks_.admit) {
    const Result admitted = hooks_.admit(ticket);
    if (!admitted.ok()) {
      // A refusal after Stop counts as not started and is not told to the user.
      if (stop_.load()) {
        end.outcome = SheetOutcome::kNotStarted;
        return end;
      }
      TellNotices(admitted, n);
      end.outcome = SheetOutcome::kFailed;
      end.result = admitted;
      return end;
    }
  }
  // Made only once admission has succeeded, so a refused sheet is not released. From here every
  // return releases the ticket, which must therefore be declared earlier and outlive this object.
  struct Release {
    const EngineHooks& hooks;
    const SheetTicket& ticket;
    ~Release() {
      if (hooks.release) hooks.release(ticket);
    }
  } release{hooks_, ticket};
  // Admission may have waited, and the run been stopped meanwhile.
  if (stop_.load()) {
    end.outcome = SheetOutcome::kNotStarted;
    return end;
  }
  // Taken after admission, so time spent waiting for room is not counted.
  const auto began = std::chrono::steady_clock::now();
  const auto finish = [&](SheetOutcome outcome, Result result) {
    end.outcome = outcome;
    end.result = std::move(result);
    end.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - began)
                           .count();
    return end;
  };
  const auto skipped = [&](Status status, const std::string& reason) {
    hooks_.skip(e, reason);
    return finish(SheetOutcome::kSkipped, Result::Failure(status, "load", reason));
  };

  SheetLoadResult loaded = LoadSheetPage(e.input, probe, e.page);
  // What the headers told of the file as a whole comes once, with its first page.
  if (e.page == 0 && !probe.warning.empty())
    n.Tell("", WithReason(SystemText(TextId::kLoadWarning, {e.input}), probe.warning));
  if (!loaded.dib) {
    const std::string reason =
        e.pages > 1
            ? SystemText(TextId::kPageOf, {std::to_string(e.page + 1), std::to_string(e.pages)}) +
                  ": " + loaded.result.reason
            : loaded.result.reason;
    // With the skip hook set no question is asked. Otherwise Yes fails this sheet alone, while No
    // gives kStopped, on which RunFiles ends the run.
    if (hooks_.skip) return skipped(Status::kBadInput, reason);
    const std::string text = SystemText(TextId::kLoadFailedAsk, {e.input, reason});
    if (n.Ask("", text, Buttons::kYesNo) != Answer::kYes) {
      n.PlayCue(cue::kAya);
      return finish(SheetOutcome::kStopped, Result::Failure(Status::kStopped, "load", reason));
    }
    n.PlayCue(cue::kUn);
    return finish(SheetOutcome::kFailed, Result::Failure(Status::kBadInput, "load", reason));
  }
  const int depth = ViewOfDib(loaded.dib.get()).bits;
  if (!CheckSheetDepth(depth).ok()) {
    // Frees the pixels before a question that may stand open for long; the depth was copied out
    // above.
    loaded.dib.reset();
    const std::string reason = SystemText(TextId::kDepthNotTaken, {std::to_string(depth)});
    if (hooks_.skip) return skipped(Status::kRefused, reason);
    const Answer a =
        n.Ask(cue::kIya, SystemText(TextId::kFileDepthAsk, {e.input, std::to_string(depth)}),
              Buttons::kYesNo);
    n.PlayCue(a == Answer::kYes ? cue::kUn : cue::kAya);
    return finish(
        a == Answer::kYes ? SheetOutcome::kFailed : SheetOutcome::kStopped,
        Result::Failure(a == Answer::kYes ? Status::kRefused : Status::kStopped, "load", reason));
  }
  const Settings& s = source.settings;
  std::unique_ptr<ProcessJob> job =
      MakeJob(std::move(loaded.dib), e.output, s, source.colors, source.base);
  // The job writes into this frame's `end`, so `end` must not be copied out before RunJob returns.
  job->registrationOut = &end.registration;
  Result r = RunJob(std::move(job), {});
  TellNotices(r, n);
  const SheetOutcome outcome = r.ok() ? SheetOutcome::kWritten : SheetOutcome::kFailed;
  return finish(outcome, std::move(r));
}

BatchReport BatchEngine::RunFiles(const std::vector<SheetEntry>& entries, const JobSource& source,
                                  int threads) {
  // One worker keeps the list's order; more run groups of entries that share no file.
  std::vector<std::vector<std::size_t>> groups;
  if (threads > 1) {
    groups = GroupBySharedFiles(entries, source.settings);
  } else {
    // A single group with every index makes one worker go through the list in order.
    groups.emplace_back(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) groups[0][i] = i;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<int> written{0}, failed{0}, done{0};
  std::atomic<bool> answeredNo{false};
  const auto work = [&] {
    for (;;) {
      if (stop_.load()) return;
      // The atomic step gives each group to exactly one worker, which then runs its entries in
      // turn.
      const std::size_t g = next.fetch_add(1);
      if (g >= groups.size()) return;
      for (const std::size_t i : groups[g]) {
        if (stop_.load()) return;
        const SheetEnd end = RunEntry(entries[i], source);
        const SheetOutcome o = end.outcome;
        if (o == SheetOutcome::kNotStarted) return;
        if (hooks_.ended) hooks_.ended(entries[i], end);
        // Skipped and stopped sheets are counted as failed too.
        if (o == SheetOutcome::kWritten)
          ++written;
        else
          ++failed;
        if (o == SheetOutcome::kStopped) {
          answeredNo = true;
          stop_ = true;
        }
        // Each sheet gets its own number, but calls from different workers may arrive out of
        // order.
        const int d = ++done;
        if (hooks_.finished) hooks_.finished(d, o);
      }
    }
  };
  // No more workers than groups, and at least one: 8 threads with 3 groups give 3, two in the pool
  // and this thread. An empty list still gives 1, which finds no work.
  const int wanted = std::max(1, std::min<int>(threads, static_cast<int>(groups.size())));
  std::vector<std::thread> pool;
  for (int t = 1; t < wanted; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // as many as could be had; this thread is one more
    }
  }
  work();
  for (auto& t : pool) t.join();
  BatchReport report;
  report.written = written.load();
  report.failed = failed.load();
  report.stopped = answeredNo.load();
  // Answering No sets the stop flag as well, so that case is taken out here.
  report.cancelled = stop_.load() && !report.stopped;
  return report;
}

void BatchEngine::Push(std::unique_ptr<ProcessJob> job, JobRunner run, Ended ended) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    pushed_.push_back({std::move(job), std::move(run), std::move(ended)});
    // The worker is counted under the lock, before it runs, so pushes close together cannot pass
    // the limit. With a limit of 2, the third sheet stays queued until a worker comes back for it.
    if (maxWorkers_ == 0 || draining_ < maxWorkers_) {
      ++draining_;
      start = true;
    }
  }
  if (start) workers_.Start([this] { DrainPushed(); });
}

void BatchEngine::DrainPushed() {
  for (;;) {
    Pushed next;
    {
      std::lock_guard lock(mutex_);
      // Finding the queue empty and giving up the place happen under one lock. Otherwise a Push in
      // between could count on this worker while it leaves, and its sheet would lie in the queue.
      if (pushed_.empty()) {
        --draining_;
        return;
      }
      next = std::move(pushed_.front());
      pushed_.pop_front();
    }
    // The owner still gets its `ended` call with kStopped, but admission and the finished hook are
    // passed over.
    if (stop_.load()) {  // dropped: no sheet starts after Stop
      if (next.ended) next.ended(Result::Failure(Status::kStopped, "start"));
      continue;
    }
    // The image's address is taken before the job is moved away, so that release can name the same
    // sheet.
    const SheetTicket ticket{nullptr, next.job ? next.job->image.get() : nullptr};
    // A sheet in hand is never refused: it was read, and losing it would lose a scan.
    if (hooks_.admit) hooks_.admit(ticket);
    const Result r = RunJob(std::move(next.job), next.run);
    if (hooks_.release) hooks_.release(ticket);
    TellNotices(r, CurrentNotifier());
    if (next.ended) next.ended(r);
    // Pushed sheets have no running number, so 0 is passed.
    if (hooks_.finished)
      hooks_.finished(0, r.ok() ? SheetOutcome::kWritten : SheetOutcome::kFailed);
  }
}

BatchEngine& ScanEngine() {
  // Made at the first call, with no hooks, and destroyed at program exit, where its destructor
  // waits for the workers.
  static BatchEngine engine;
  return engine;
}

}  // namespace fenrik
