#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "common/result.h"

namespace fenrik {

// Writes the image as BMP or PNG by the path's last four bytes (".bmp", ".orl", ".orp", ".png",
// any case). Tells no one: a refused name comes back as kRefused, a failed write with its reason,
// each with the cue and box the user is to be given.
Result SaveImage(const std::uint8_t* image, std::string_view path);
// The same written under `out`'s temporary name, the commit left to the caller.
Result SaveImage(const std::uint8_t* image, std::string_view path, AtomicFile& out);

// One of the files that belong together.
struct ImageToSave {
  const std::uint8_t* image;
  std::string path;
  // The cue of the failure box that follows a refusal of the name (SaveImage's own box first).
  const char* refusalCue;
};

// Saves images that belong together (a sheet's image and its mask) all or none: each is written
// and synced under its temporary name before any takes its real name, so that a full disk, a
// refused name or a failed rename leaves none of them. The result is the first failure, told as
// SaveImage tells it, or every file written.
Result SaveImages(std::span<const ImageToSave> images);

}  // namespace fenrik
