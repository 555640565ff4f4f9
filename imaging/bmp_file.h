#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/atomic_file.h"
#include "common/result.h"
#include "imaging/dib.h"

namespace fenrik {

// A loaded image, or why there is none: step "load", the reason in English (for logs and the
// batch tool); an i/o error when the file cannot be opened or read, out of memory, else bad input.
struct BmpLoadResult {
  UniqueDib dib;
  Result result;
};

// Reads a BMP file's bytes into a packed DIB at the file's own depth, always bottom-up with a
// BITMAPINFOHEADER-compatible header; RLE is decoded. Corrupt input gives an error, never a crash.
BmpLoadResult ReadBmp(std::span<const std::uint8_t> bytes);
BmpLoadResult LoadBmpFile(const std::string& path);

// Writes the 14-byte file header and the packed DIB as it is, through a temporary file renamed into
// place. The result names the file, or says why not (strerror for the file system's refusals); a
// failed write leaves nothing under the name.
Result WriteBmpFile(const std::uint8_t* dib, const std::string& path);
// The same written under `out`'s temporary name, the commit left to the caller.
Result WriteBmpFile(const std::uint8_t* dib, const std::string& path, AtomicFile& out);

}  // namespace fenrik
