#include "cli/scan_device.h"

#include <algorithm>
#include <cctype>

#include "cli/batch_run.h"
#include "common/texts.h"
#include "scan/sane_options.h"
#include "scan/sane_session.h"

namespace fenrik::cli {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The first of `values` that `wanted` accepts; empty when none does.
template <class Wanted>
std::string First(const std::vector<std::string>& values, Wanted wanted) {
  for (const std::string& v : values)
    if (wanted(Lower(v))) return v;
  return {};
}

}  // namespace

Loaded<ScanDevice> OpenScanDevice(const Options& o) {
  // Not there, or not to be opened; then what the device does not take.
  const auto unusable = [](std::string why) {
    return Loaded<ScanDevice>{{}, Result::Failure(Status::kIoError, "open", std::move(why))};
  };
  const auto refused = [](std::string why) {
    return Loaded<ScanDevice>{{}, Result::Failure(Status::kRefused, kOptionsStep, std::move(why))};
  };
  ScanDevice d;
  d.name = o.device ? *o.device : SelectedScanner();
  if (d.name.empty()) return unusable(std::string(SystemText(TextId::kNoScannerFound)));
  const Loaded<void*> opened = OpenScanner(d.name);
  d.handle = opened.value;
  if (!d.handle) return unusable(d.name + ": " + opened.result.reason);

  const bool gray = o.mode && *o.mode == "gray";
  ScanChoices c = ReadScanChoices(d.handle, gray ? ScanColorMode::kAny : ScanColorMode::kColor);
  if (gray) {
    c.mode = First(c.modes, [](const std::string& m) {
      return m.find("gray") != std::string::npos || m.find("grey") != std::string::npos;
    });
    if (c.mode.empty() && !c.modes.empty())
      return refused(SystemText(TextId::kNoGreyMode, {d.name}));
  }
  // Eight bits a sample, as the window asks of colour; grey too, where the device offers it.
  if (std::find(c.depths.begin(), c.depths.end(), 8) != c.depths.end()) c.depth = 8;
  if (o.resolution) {
    c.resolution = *o.resolution;
    if (c.resolutions.empty()) c.resolutions = {c.resolution};  // set it, the device decides
  }
  if (o.source) {
    const bool adf = *o.source == "adf";
    c.source = First(c.sources, [adf](const std::string& s) { return IsFeederSource(s) == adf; });
    if (c.source.empty() && (adf || !c.sources.empty()))
      return refused(SystemText(adf ? TextId::kNoFeeder : TextId::kNoFlatbed, {d.name}));
  }
  Result set = ApplyScanChoices(d.handle, c);
  for (const auto& [name, value] : o.deviceOptions) {
    if (!set.ok()) break;
    set = SetScanOption(d.handle, name.c_str(), value);
  }
  if (!set.ok()) return refused(d.name + ": " + set.reason);
  // What the device holds now, -O included.
  const ScanChoices now = ReadScanChoices(d.handle, ScanColorMode::kAny);
  d.dpi = now.resolution;
  d.feeder = IsFeederSource(now.source);
  return {std::move(d), {}};
}

}  // namespace fenrik::cli
