/*
 * Runs the registered benchmarks inside a live QApplication, on the offscreen platform unless the
 * environment already names another.
 */
#include "bench/support/window_bench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/main_app.h"

namespace fenrik {
namespace {

// Every dialog shown offscreen warns; anything else still reaches stderr.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Matching is on the message text, whatever its type or category.
  if (text.contains(QStringLiteral("propagateSizeHints")) ||
      text.contains(QStringLiteral("does not support")))
    return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

// The platform is chosen before QApplication reads it. The benchmark library strips its own flags
// first, so Qt options left over are rejected too.
int RunWindowBenchmarks(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qInstallMessageHandler(QuietOffscreen);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("fenrik"));
  SubstituteTemplateFont();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace fenrik
