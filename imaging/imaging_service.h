#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/dib.h"

// The imaging service, under the names the rest of the system calls it by. "image" is the block's
// address (a DibHandle); nothing here keeps state between calls but the installed hooks.
namespace fenrik {

// Loads a BMP file as a packed DIB at the file's own depth, bottom-up; null on any failure. With a
// null path the installed BMP picker asks the user first (null when cancelled or none installed).
DibHandle TWAIN_LoadNativeFromFilename(const char* path);
// Writes the image as a BMP file; 0 when written, nonzero on failure (nothing left under the name).
int TWAIN_WriteNativeToFilename(const std::uint8_t* image, const char* path);
int TWAIN_DibWidth(const std::uint8_t* image);
int TWAIN_DibHeight(const std::uint8_t* image);
int TWAIN_DibDepth(const std::uint8_t* image);
void TWAIN_FreeNative(DibHandle image);

// The window installs the BMP file picker (a path, or empty when cancelled). Installed once at
// start.
using BmpFilePicker = std::function<std::string()>;
void InstallBmpFilePicker(BmpFilePicker picker);

}  // namespace fenrik

namespace fenrik {

// The scanner half, over SANE. Acquire, select and the availability test run on the GUI thread
// only. Nonzero when SANE lists a device.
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
