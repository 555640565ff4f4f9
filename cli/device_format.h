#pragma once

#include <string>

namespace fenrik::cli {

// A scanner as --list-devices prints it.
struct DeviceFields {
  std::string name, vendor, model, type;
};

// The line --list-devices prints for the device: the SANE name, vendor, model and type, a tab
// between them, so that a model with spaces stays one field.
inline constexpr char kDefaultDeviceFormat[] = "%d\\t%v\\t%m\\t%t\\n";

// `format` filled for the device: %d name, %v vendor, %m model, %t type, %i its place in the
// list (from 0), %n and \n a newline, \t a tab, %% and \\ themselves; anything else as it is.
// Tabs and line ends inside a field become spaces, so the fields stay apart.
std::string FormatDevice(const std::string& format, const DeviceFields& device, int index);

}  // namespace fenrik::cli
