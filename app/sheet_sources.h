#pragma once

#include <QString>

namespace fenrik {

// Gives the imaging service its windows: the scan dialog, the device list and the sheet picker.
void InstallImagingDialogs();

// The file pickers' filter: every sheet format the readers take (BMP first), then each alone.
QString SheetFileFilter();

}  // namespace fenrik
