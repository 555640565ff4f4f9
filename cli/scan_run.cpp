#include "cli/scan_run.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/memory_budget.h"
#include "batch/run_plan.h"
#include "batch/scan_intake.h"
#include "batch/sheet_cost.h"
#include "cli/batch_run.h"
#include "cli/device_format.h"
#include "cli/scan_device.h"
#include "cli/stop_signals.h"
#include "common/cues.h"
#include "common/notifier.h"
#include "common/result.h"
#include "common/texts.h"
#include "imaging/dib.h"
#include "scan/sane_session.h"
#include "scan/stack_reader.h"

namespace fenrik::cli {
namespace {

// A line from the operator, read from `fd`; nothing when the input ends or a stop signal comes
// while waiting.
std::optional<std::string> ReadAnswer(int fd) {
  std::string line;
  for (;;) {
    if (StopSignal()) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// "Sheet N could not be read: REASON", the scanner's reason set off as every reason is.
std::string SheetFailed(int number, const std::string& reason) {
  return WithReason(SystemText(TextId::kStackSheetFailed, {std::to_string(number), ""}), reason);
}

// Asks and waits: false for "q", the end of the input or a stop signal.
bool AskToGoOn(Console& console, int fd, std::string_view prompt) {
  console.Prompt(prompt);
  const std::optional<std::string> answer = ReadAnswer(fd);
  // An answer from a pipe is not echoed: end the prompt's line for what follows.
  if (!answer || !::isatty(fd)) console.Prompt("\n");
  return answer && *answer != "q" && *answer != "Q";
}

// The run's sheets from their reading to their files: the intake names and holds them, this
// tells what it refused.
class ScanRun {
 public:
  ScanRun(const RunSetup& setup, Console& console, int workers, std::uint64_t memoryLimit,
          JobRunner runJob)
      : setup_(setup),
        console_(console),
        runJob_(std::move(runJob)),
        intake_(engine_, setup.pattern, setup.source.settings.startNo, memoryLimit) {
    intake_.SetWork(WorkOfSettings(setup.source.settings, setup.source.base != nullptr));
    // Sheets read while every worker is busy wait in line, in memory: the scanner goes on while
    // the budget has room for them.
    engine_.SetMaxWorkers(workers);
  }

  // On the reading thread: names the sheet and starts its job. False ends the stack (told).
  bool HandOver(UniqueDib sheet) {
    Notifier& n = CurrentNotifier();
    // The engine tells the job's notices; the intake counts its result.
    const Intake in =
        intake_.Take(std::move(sheet), setup_.source, runJob_, [this](const Result& r) {
          {
            std::lock_guard lock(filesMutex_);
            files_.insert(files_.end(), r.written.begin(), r.written.end());
          }
          console_.Progress(intake_.Written() + intake_.Failed());
        });
    switch (in.end) {
      case Intake::End::kTaken:
        return true;
      case Intake::End::kDepthRefused:
        n.Tell(cue::kIya, SystemText(TextId::kScanDepth));
        return false;
      case Intake::End::kNameTooLong:
        n.Tell(cue::kIya, SystemText(TextId::kNameTooLong, {in.name}));
        return false;
    }
    return false;
  }

  void Failed() { intake_.CountFailed(); }
  int Read() const { return intake_.Taken(); }

  // Waits for every job; then the sheets written and whether any sheet failed.
  int Finish(bool* anyFailed) {
    engine_.WaitAll();
    *anyFailed = intake_.Failed() > 0;
    return intake_.Written();
  }
  // The files written, once Finish has waited for them.
  const std::vector<std::string>& Files() const { return files_; }

 private:
  const RunSetup& setup_;
  Console& console_;
  std::mutex filesMutex_;
  std::vector<std::string> files_;
  const JobRunner runJob_;
  ScanIntake intake_;   // pushes into engine_, which it only keeps a reference to
  BatchEngine engine_;  // last: it waits for its sheets while the counts are still there
};

// Reads one stack (the feeder) or one sheet (the flatbed, limit 1) to its end; a stop signal
// ends it once the sheet being read is in.
StackOutcome ReadStack(const ScanDevice& device, ScanRun& run, int limit,
                       const ScanRunHooks& hooks) {
  StackOptions so;
  so.dpi = device.dpi;
  so.limit = limit;
  const int before = run.Read();
  so.onSheet = [&run](int, UniqueDib sheet) { return run.HandOver(std::move(sheet)); };
  if (hooks.beforeSheet)
    so.beforeSheet = [&hooks, before](void* h, int number) {
      hooks.beforeSheet(h, before + number);
    };
  StackReader reader(device.handle, std::move(so));
  while (!reader.Done()) {
    if (StopSignal()) reader.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return reader.Take();
}

}  // namespace

int ListDevices(const std::string& format) {
  const auto devices = ListScanners();
  int index = 0;
  for (const auto& d : devices) {
    const std::string line = FormatDevice(format, {d.name, d.vendor, d.model, d.type}, index++);
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (devices.empty()) CurrentNotifier().Tell("", SystemText(TextId::kNoScannerFound));
  return devices.empty() ? 1 : 0;
}

int RunScan(const Options& o, Console& console, const ScanRunHooks& hooks) {
  Notifier& n = CurrentNotifier();
  InstallStopSignals();
  const Loaded<RunSetup> loaded = SetUpRun(o);
  TellNotices(loaded.result, n);
  if (!loaded.ok()) return ExitStatusOf(loaded.result);
  const RunSetup* setup = &loaded.value;
  // As with files, a run that would write over its own base does not start.
  if (const auto refused =
          PlanScanRun(setup->pattern, setup->source.settings.startNo, o.count.value_or(0),
                      o.base.value_or(std::string()), setup->source.settings)) {
    n.Tell(cue::kIya, refused->text);
    return 1;
  }
  const Loaded<ScanDevice> opened = OpenScanDevice(o);
  if (!opened.ok()) {
    n.Tell("", opened.result.reason);
    return ExitStatusOf(opened.result);
  }
  const ScanDevice* device = &opened.value;

  const unsigned cores = std::thread::hardware_concurrency();
  ScanRun run(*setup, console, o.jobs ? *o.jobs : static_cast<int>(cores ? cores : 1),
              o.maxMemory ? *o.maxMemory : DefaultMemoryLimit(), hooks.runJob);
  const int most = o.count ? *o.count : 0;
  bool ended = false;
  while (!ended && !StopSignal() && (most == 0 || run.Read() < most)) {
    if (!device->feeder &&
        !AskToGoOn(console, hooks.answersFd, SystemText(TextId::kNextSheetPrompt)))
      break;
    const int limit = device->feeder ? (most ? most - run.Read() : 0) : 1;
    const int number = run.Read() + 1;
    const StackOutcome out = ReadStack(*device, run, limit, hooks);
    switch (out.end) {
      case StackEnd::kEmpty:
        // The normal end of a stack; a flatbed that says it has no documents is told as failed.
        ended = device->feeder;
        if (!ended) {
          run.Failed();
          n.Tell("", SheetFailed(number, SaneStatusText(7)));
        }
        break;
      case StackEnd::kLimit:
        ended = device->feeder;
        break;
      case StackEnd::kStopped:
        ended = true;
        break;
      case StackEnd::kFailed:
        run.Failed();
        n.Tell("", SheetFailed(number + out.sheets, out.result.reason));
        // The flatbed's next prompt asks anyway.
        if (device->feeder && !AskToGoOn(console, hooks.answersFd, SystemText(TextId::kGoOnPrompt)))
          ended = true;
        break;
    }
  }
  bool anyFailed = false;
  const int written = run.Finish(&anyFailed);
  console.Finish();
  CloseScanner();
  n.Tell("", SystemText(TextId::kSheetsWritten, {std::to_string(written)}));
  if (const int signo = StopSignal()) {
    TellStopped(n, signo, run.Files());
    return SignalExitCode(signo);
  }
  return anyFailed ? 1 : 0;
}

}  // namespace fenrik::cli
