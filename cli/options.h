#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/dib.h"

namespace fenrik::cli {

// The command line as given; every value that is not given leaves the profile's in force.
struct Options {
  std::optional<std::string> outputFolder;
  std::optional<std::string> nameTemplate;
  std::optional<int> startNo;
  bool sameName = false;
  std::optional<int> outputType;
  std::optional<std::array<int, 3>> thresholds;   // red, green, blue
  std::optional<std::array<ColorRef, 3>> colors;  // main, boundary, background
  std::optional<int> rotate, thinMain, thinBoundary, mask, maskOnBlack, noProcessing;
  std::optional<std::string> maskSuffix;
  std::optional<std::string> base;
  std::optional<int> jobs;
  std::optional<std::uint64_t> maxMemory;  // bytes the sheets in flight may hold together
  std::optional<std::string> profile;
  // Peg-hole registration; each leaves the profile's Register section in force when not given.
  std::optional<std::string> registerLayout;  // "" for --no-register
  std::optional<std::string> registerEdge;
  std::optional<std::string> registerFailure;  // "leave" or "refuse"
  // Where the reference hole goes, mm from the top-left corner; "" for the layout's own place.
  std::optional<std::pair<std::string, std::string>> registerTarget;
  std::optional<int> dpi;
  bool noProfile = false;  // the built-in defaults, whatever profile there is
  bool quiet = false;
  bool verbose = false;  // which profile and folder the run used
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  std::optional<std::string> filesFrom;  // a list of input files, one a line ("-": stdin)
  bool nulSeparated = false;             // the list's names end in NUL, not newline
  bool noClobber = false;                // an output that is there refuses the run
  bool printWritten = false;             // each file on stdout as it is in place
  std::optional<std::string> report;     // JSON Lines, a record a sheet and the totals
  bool dryRun = false;                   // the names and refusals only; nothing written
  std::optional<std::string> watch;      // the hot folder: sheets run as they arrive there

  // Sheets from a scanner in place of files.
  bool scan = false;
  std::optional<std::string> device;  // SANE's name; the first listed one when not given
  bool listDevices = false;
  std::optional<std::string> deviceFormat;                         // of each --list-devices line
  std::optional<std::string> source;                               // "flatbed" or "adf"
  std::optional<std::string> mode;                                 // "color" or "gray"
  std::optional<int> resolution;                                   // dpi
  std::optional<int> count;                                        // sheets at most
  std::vector<std::pair<std::string, std::string>> deviceOptions;  // -O NAME=VALUE, in order
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParseResult ParseOptions(const std::vector<std::string>& args);

extern const char kUsage[];

}  // namespace fenrik::cli
