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
