/*
 * Scans the arguments in order and lets the first information option decide the exit status, so
 * "-h --version" prints the help alone. Arguments it does not know are passed over without
 * complaint.
 */
#include "app/command_line.h"

#include <string_view>

#include "common/build_info.h"

namespace fenrik {

namespace {

const char kWindowUsage[] =
    "Usage: fenrik [FILE...]\n"
    "Opens the line-art window; the FILEs (BMP, PNG, TIFF or JPEG sheets) are put in its file\n"
    "list.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "      --         every argument after it is a file, even one that starts with '-'\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are taken as well. The headless tool, with the\n"
    "same processing, is fenrik-batch (see fenrik-batch --help).\n";

}  // namespace

std::optional<int> AnswerInfoOptions(int argc, char** argv, std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    // A file may be called "-h": after "--" it must reach the window as a name, not print the
    // help.
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kWindowUsage, out);
      return 0;
    }
    if (arg == "--version") {
      // The pieces join into one literal at compile time, so both macros must be string literals.
      std::fputs("fenrik " FENRIK_BUILD_VERSION "\n" FENRIK_LICENCE_LINE "\n", out);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace fenrik
