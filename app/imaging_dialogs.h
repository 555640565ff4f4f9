#pragma once

namespace fenrik {

// Gives the imaging service its windows: the scan dialog, the device list and the BMP picker.
void InstallImagingDialogs();

}  // namespace fenrik
