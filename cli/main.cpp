#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "cli/console.h"
#include "cli/options.h"
#include "common/control_bytes.h"
#include "common/notifier.h"
#include "common/version.h"

int main(int argc, char** argv) {
  using namespace fenrik::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "fenrik-batch: %s\nTry 'fenrik-batch --help'.\n",
                 fenrik::EscapeControlBytes(parsed.error).c_str());
    return 2;
  }
  const Options& o = parsed.options;
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (o.version) {
    std::puts("fenrik-batch " FENRIK_VERSION);
    return 0;
  }
  Console console(!o.quiet, static_cast<int>(o.files.size()));
  ConsoleNotifier notifier(console);
  fenrik::ScopedNotifier scope(notifier);
  return RunBatch(o, console);
}
