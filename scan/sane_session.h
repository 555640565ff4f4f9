#pragma once

#include <string>
#include <vector>

#include "common/result.h"

// The one SANE session of the program. SANE is opened on first use and closed by CloseSane at the
// program's end; every call here belongs to the GUI thread (never a worker).
namespace fenrik {

struct ScannerDevice {
  std::string name;                 // SANE's device name, e.g. "test:0"
  std::string label;                // vendor, model and type for the user
  std::string vendor, model, type;  // as SANE gives them, each may be empty
};

// The devices SANE lists (opening SANE first if needed); empty when none or SANE fails. Asked of
// SANE once (listing can probe the network for seconds) and then kept, until RefreshScanners.
std::vector<ScannerDevice> ListScanners();
// Asks SANE again (the device list window does, as it opens).
std::vector<ScannerDevice> RefreshScanners();

// The device the user chose; the first listed one until a choice is made (empty when none).
std::string SelectedScanner();
void SelectScanner(const std::string& name);

// The opaque SANE handle of the open device, opened on demand and kept until another device is
// opened or SANE is closed. Null with an i/o error (step "open", the scanner's words as reason)
// when it cannot be opened.
Loaded<void*> OpenScanner(const std::string& name);
// Name of the device OpenScanner holds (empty when none).
std::string OpenScannerName();
// Closes the device OpenScanner holds; the next OpenScanner opens it afresh, with the device's
// own defaults.
void CloseScanner();

// Closes the open device and SANE; the next call opens SANE again.
void CloseSane();

// The scanner's words for a SANE status.
std::string SaneStatusText(int status);

}  // namespace fenrik
