#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "common/result.h"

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
// order, each typed by the option's own type. When that cannot be done, the failure with why as
// its reason: step kOptionsStep for a value the device refuses, "open" when there is no device.
Loaded<ScanDevice> OpenScanDevice(const Options& options);

}  // namespace fenrik::cli
