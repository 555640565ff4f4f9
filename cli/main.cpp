#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "cli/console.h"
#include "cli/device_format.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "cli/watch_run.h"
#ifdef FENRIK_WITH_SCAN
#include "cli/scan_run.h"
#endif
#include "cli/control_bytes.h"
#include "common/build_info.h"
#include "common/language.h"
#include "common/notifier.h"
#include "common/result.h"
#include "common/texts.h"

int main(int argc, char** argv) {
  using namespace fenrik::cli;
  // One language for every line of a run, read by scripts as much as by people; reasons follow
  // their text on its one line.
  fenrik::SetInterfaceLanguage(fenrik::LanguageOfEnvironment(fenrik::LanguageRule::kTool));
  fenrik::SetReasonLayout(fenrik::ReasonLayout::kAfterColon);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "fenrik-batch: %s\n%s\n", fenrik::EscapeControlBytes(parsed.error).c_str(),
                 std::string(fenrik::SystemText(fenrik::TextId::kTryHelp)).c_str());
    return 2;
  }
  const Options& o = parsed.options;
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (o.version) {
    std::fputs("fenrik-batch " FENRIK_BUILD_VERSION "\n" FENRIK_LICENCE_LINE "\n", stdout);
    return 0;
  }
  // Images come from and go back to the system whole: with the threshold left to adjust itself,
  // freed sheets stay in each worker's heap, and the process keeps as much as if every worker
  // held a sheet at once, whatever the memory budget lets run.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  InstallStopSignals();
  // A scan's length is known only from --count.
  Console console(!o.quiet, o.scan ? o.count.value_or(0) : static_cast<int>(o.files.size()));
  ConsoleNotifier notifier(console);
  fenrik::ScopedNotifier scope(notifier);
#ifdef FENRIK_WITH_SCAN
  if (o.listDevices) return ListDevices(o.deviceFormat.value_or(kDefaultDeviceFormat));
  if (o.scan) return RunScan(o, console);
#else
  if (o.listDevices || o.scan) {
    notifier.Tell("", fenrik::SystemText(fenrik::TextId::kBuiltWithoutScanner));
    return 2;
  }
#endif
  if (o.watch) return RunWatch(o, console);
  return RunBatch(o, console);
}
