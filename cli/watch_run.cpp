#include "cli/watch_run.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/run_plan.h"
#include "batch/watch_state.h"
#include "cli/batch_run.h"
#include "cli/stop_signals.h"
#include "common/notifier.h"
#include "common/result.h"
#include "common/texts.h"

namespace fenrik::cli {
namespace {

// The folder's path from the root with no link in it, ending in '/'; empty when it has none.
std::string RealFolder(const std::string& folder) {
  char buffer[PATH_MAX];
  if (!::realpath(folder.empty() ? "." : folder.c_str(), buffer)) return {};
  std::string real = buffer;
  if (real.back() != '/') real.push_back('/');
  return real;
}

// A written file by its folder's real path, as the watched folder's files are named.
std::string RealFile(const std::string& path) {
  const std::string folder = RealFolder(FolderOfName(path));
  return folder.empty() ? path : folder + BaseName(path);
}

// The regular files in the folder as it stands.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return files;
  while (const dirent* e = ::readdir(dir)) {
    const std::string path = folder + e->d_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  ::closedir(dir);
  return files;
}

}  // namespace

int RunWatch(const Options& o, Console& console) {
  Notifier& n = CurrentNotifier();
  const auto began = std::chrono::steady_clock::now();
  const std::string watched = RealFolder(*o.watch);
  struct stat st {};
  if (watched.empty() || ::stat(watched.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    n.Tell("", WithReason(SystemText(TextId::kCannotWatch, {*o.watch}),
                          std::strerror(watched.empty() ? errno : ENOTDIR)));
    return 1;
  }
  // Only a closed or renamed-in file is taken: a copy still being written is never read.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 ||
      ::inotify_add_watch(fd, watched.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
    n.Tell("", WithReason(SystemText(TextId::kCannotWatch, {*o.watch}), std::strerror(errno)));
    if (fd >= 0) ::close(fd);
    return 1;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  Loaded<RunSetup> loaded = SetUpRun(o);
  TellNotices(loaded.result, n);
  if (!loaded.ok()) return ExitStatusOf(loaded.result);
  RunSetup* setup = &loaded.value;
  const std::string outFolder = RealFolder(FolderOfName(NumberedName(setup->pattern, 0)));
  WatchState state;
  const std::string statePath =
      (outFolder.empty() ? std::string("./") : outFolder) + WatchState::kFileName;
  if (const Result loadedState = state.Load(statePath); !loadedState.ok()) {
    n.Tell("",
           WithReason(SystemText(TextId::kWatchStateUnusable, {statePath}), loadedState.reason));
    return 1;
  }
  ReportFile report;
  if (o.report && !report.Open(*o.report, true)) {
    n.Tell("",
           WithReason(SystemText(TextId::kReportUnwritable, {*o.report}), std::strerror(errno)));
    return 1;
  }
  if (o.verbose) n.Tell("", SystemText(TextId::kWatching, {watched}));

  int counter = state.NextNumber(setup->source.settings.startNo);
  std::vector<std::string> arrived = FilesIn(watched);  // what is there already
  std::vector<std::string> written;
  bool folderGone = false;
  bool stateFailed = false;
  std::mutex mutex;
  while (StopSignal() == 0 && !folderGone && !stateFailed) {
    const std::vector<std::string> take = NewArrivals(arrived, state);
    arrived.clear();
    if (!take.empty()) {
      int planned = 0;  // the list's sheets, known once it is planned and before any runs
      // An input is done once every page of it has ended: one cut short by a stop is taken
      // again by the next watch, its pages written so far under new numbers.
      std::map<std::string, std::size_t> pagesEnded;
      const EntryEnded record = [&](const SheetEntry& e, const SheetEnd& end) {
        if (end.outcome == SheetOutcome::kNotStarted) return;
        std::vector<std::string> files;
        for (const std::string& f : end.result.written) files.push_back(RealFile(f));
        std::lock_guard guard(mutex);
        const bool whole = ++pagesEnded[e.input] >= e.pages;
        Result kept;
        if (whole)
          kept = state.Record(e.input, counter + planned, files);
        else if (!files.empty())
          kept = state.RecordWritten(counter + planned, files);
        if (!kept.ok() && !stateFailed) {
          n.Tell("", WithReason(SystemText(TextId::kWatchStateUnusable, {statePath}), kept.reason));
          stateFailed = true;
        }
      };
      // Each sheet takes a number, a page of a stack one each, as in a list of files.
      const ListOutcome r =
          RunFileList(o, *setup, take, counter, console, report, record, &planned);
      // A list refused whole (it would replace a file, or one that is there under
      // --no-clobber) is told and not taken again.
      if (r.refusedRun)
        for (const std::string& input : take) record({input, {}, {}, 0, 1, nullptr}, {});
      counter += r.sheets;
      written.insert(written.end(), r.written.begin(), r.written.end());
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    alignas(inotify_event) char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) folderGone = true;
      if (e->len > 0 && (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)))
        arrived.push_back(watched + e->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - began)
                           .count();
  report.Close(ms);
  if (const int signo = StopSignal(); signo != 0) {
    n.Tell("", SystemText(TextId::kStoppedBySignal,
                          {SignalName(signo), std::to_string(written.size())}));
    return SignalExitCode(signo);
  }
  if (folderGone) n.Tell("", SystemText(TextId::kWatchedFolderGone, {watched}));
  return 1;
}

}  // namespace fenrik::cli
