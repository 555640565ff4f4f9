#pragma once

#include <optional>
#include <string>

#include "cli/options.h"

namespace fenrik::cli {

// The scanner a run reads from, open and set up from the command line.
struct ScanDevice {
  void* handle = nullptr;  // from OpenScanner
  std::string name;
  int dpi = 0;
  bool feeder = false;  // the source is a document feeder
};

// Opens the device the options name (the first listed when none) and puts on it the source, the
// mode (colour, 8 bits a sample, unless grey is asked for), the resolution and then every -O in
// order, each typed by the option's own type. None when that cannot be done, with why in `error`
// and the exit status in `status` (2 for a value the device refuses, 1 otherwise).
std::optional<ScanDevice> OpenScanDevice(const Options& options, std::string* error, int* status);

}  // namespace fenrik::cli
