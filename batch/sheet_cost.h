#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "batch/settings.h"
#include "common/result.h"
#include "common/texts.h"
#include "imaging/image_view.h"
#include "imaging/sheet_file.h"

namespace fenrik {

// A sheet as its header tells it, before any pixel is decoded.
struct SheetShape {
  std::int64_t width = 0;
  std::int64_t height = 0;
  int bits = 0;                  // of the image the loader gives
  std::uint64_t readBuffer = 0;  // what the loader holds beside the image while it decodes
};

// What the run does with a sheet, as far as its memory goes.
struct SheetWork {
  bool processing = true;  // false: the sheet is written as it is
  int outputBits = 8;      // of the image saved: 4, 8 or 24; 0 when none is
  bool mask = false;
  bool composite = false;     // merged with a base (an 8-bit sheet is widened to 24 bits)
  bool registration = false;  // moved to its peg holes first (a copy; a turned one at 24 bits)
};

// What the sheets' jobs make under these settings, merged with a base or not.
SheetWork WorkOfSettings(const Settings& settings, bool composite);

// From a sheet file's header (any format; `page` of a multi-page TIFF); none when the header
// cannot be read or the page is refused by it (the load then says why and holds next to nothing).
std::optional<SheetShape> ProbeSheetShape(const std::string& path, std::size_t page = 0);
// From headers read before (the run plan's): none when the page is not there or is refused.
std::optional<SheetShape> ShapeOfPage(const SheetProbe& probe, std::size_t page);
// Of an image already in memory (a scanned sheet): nothing is read any more.
SheetShape ShapeOfImage(const ImageView& image);

// The most memory one sheet's run holds at once: the sheet as decoded (with what reading it
// takes), the classified image, the output and the mask buffers, as they live side by side.
std::uint64_t SheetWorkingSet(const SheetShape& shape, const SheetWork& work);

// A sheet whose working set passes the whole limit (0: none) could never be admitted: it is
// refused before anything of it is allocated, told with `text` (kSheetOverMaxMemory for the
// tool, kSheetOverWindowMemory for the window), naming the input, its page of `pages` and both
// sizes.
Result CheckSheetMemory(const std::string& input, std::size_t page, std::size_t pages,
                        std::uint64_t needs, std::uint64_t limit, TextId text);

// A size for the user in the units --max-memory takes, to a tenth ("1.5G", "256M", "14.2K",
// "900 bytes"), rounded up or down.
std::string MemorySizeText(std::uint64_t bytes, bool roundUp);

}  // namespace fenrik
