#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/dib.h"

// The imaging service, under the names the window calls it by; below the window the codec and the
// DIB module are called by their own names. "image" is the block's address (a DibHandle); nothing
// here keeps state between calls but the installed hooks.
namespace fenrik {

// Loads the first page of a sheet file (BMP at its own depth; PNG, TIFF or JPEG as 8 or 24 bits,
// see imaging/sheet_file.h) as a packed DIB, bottom-up; null on any failure. With a null path the
// installed picker asks the user first (null when cancelled or none installed).
DibHandle TWAIN_LoadNativeFromFilename(const char* path);
// The installed picker's choice of a sheet file; empty when cancelled or none is installed.
std::string PickSheetFile();
// Bits per pixel of the image; 0 for none.
int TWAIN_DibDepth(const std::uint8_t* image);

// The window installs the sheet file picker (a path, or empty when cancelled). Installed once at
// start.
using BmpFilePicker = std::function<std::string()>;
void InstallBmpFilePicker(BmpFilePicker picker);

}  // namespace fenrik
