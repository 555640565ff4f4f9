#pragma once

#include <functional>

#include "imaging/dib.h"

namespace fenrik {

// The imaging service's scanner half, over SANE. Acquire, select and the availability test run on
// the GUI thread only. Nonzero when SANE lists a device.
int TWAIN_IsAvailable();
// Lets the user choose the scanner through the installed device list; the choice holds until the
// program ends.
void TWAIN_SelectImageSource();
// One sheet through the installed scan dialog (pixel-type mask 4: colour; 0: any type); null when
// nothing came (cancelled, closed, device error, or no dialog installed).
DibHandle TWAIN_AcquireNative(unsigned pixelTypeMask);

// The window installs the device list and the scan dialog once at start.
using SourcePicker = std::function<void()>;
void InstallSourcePicker(SourcePicker picker);
using ScanDialogRunner = std::function<DibHandle(unsigned pixelTypeMask)>;
void InstallScanDialog(ScanDialogRunner runner);

}  // namespace fenrik
