#pragma once

#include <string>
#include <vector>

#include "common/result.h"

// The few options the scan dialog offers, read from and written to an open device (a handle from
// OpenScanner). GUI thread only, and never while a sheet is being read.
namespace fenrik {

// Which modes a scan may use: colour only (8 bits a sample, where the device has them), or any
// mode the device offers.
enum class ScanColorMode { kColor, kAny };

struct ScanChoices {
  std::vector<std::string> modes;  // empty when the device has no mode option
  std::string mode;
  std::vector<int> depths;  // bits per sample; empty when the device has no depth option
  int depth = 0;
  std::vector<int> resolutions;  // dpi; empty when the device has no resolution option
  int resolution = 0;
  std::vector<std::string> sources;  // empty when the device has no source option
  std::string source;
};

// What the device offers, narrowed by the colour mode: colour asks for the colour modes and 8
// bits a sample (where the device has them); any leaves every mode and depth. The current
// values are the device's, or the first allowed one when the device's is not allowed.
ScanChoices ReadScanChoices(void* device, ScanColorMode mode);

// Sets an option by its SANE name from text ("Color", "300", "yes"), whatever the option's type
// (string, integer, fixed-point or bool). Refused (step "option") with the reason when it cannot
// be, an i/o error when the device fails.
Result SetScanOption(void* device, const char* name, const std::string& value);

// Whether a source (a value of the device's source option) is a document feeder.
bool IsFeederSource(const std::string& source);

// Puts the chosen mode, depth, resolution and source on the device (those it has), mode first
// since it can change what the others allow. The first option's failure, as SetScanOption's.
Result ApplyScanChoices(void* device, const ScanChoices& chosen);

}  // namespace fenrik
