#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "imaging/dib.h"

// Sheets from files: BMP by our own codec, PNG, TIFF and JPEG over their libraries. The format is
// told by the file's first bytes, never by its name. PNG, TIFF and JPEG sheets reach the job as
// 8-bit (palette or grey ramp) or 24-bit packed DIBs by the rules of imaging/detail/pixel_rules.h;
// a BMP comes at its own depth, as LoadBmpFile gives it.
namespace fenrik {

enum class SheetFormat { kUnknown, kBmp, kPng, kTiff, kJpeg };

// "BMP", "PNG", "TIFF", "JPEG" (empty for kUnknown).
std::string_view SheetFormatName(SheetFormat format);

// The format whose signature the file's first bytes carry.
SheetFormat SniffSheetFormat(const std::uint8_t* bytes, std::size_t size);

// One sheet of a file: a BMP, PNG or JPEG has one, a TIFF one for each page.
struct SheetPage {
  int width = 0;
  int height = 0;
  int bits = 0;              // of the DIB the loader will give
  std::string refusal;       // why this page will not load, when that is known from its header
  std::uint64_t source = 0;  // where the reader finds it again (a TIFF directory's offset)
  std::uint64_t decodeBuffer = 0;  // what the reader holds beside the image while it decodes
};

// The bytes of the DIB a page decodes to: header, colour table and rows.
std::uint64_t DecodedBytes(const SheetPage& page);

struct SheetProbe {
  SheetFormat format = SheetFormat::kUnknown;
  std::vector<SheetPage> pages;  // in file order; empty when `result` says why
  Result result;                 // step "load", the reason in English
  std::string warning;  // what the headers said of a file that is still read (a looping chain)
};

// Reads the file's headers only (no pixel is decoded): its format and each page's size and depth.
// A file that cannot be opened or read is an i/o error, one that is not a sheet bad input, headers
// that do not fit in memory out of memory.
SheetProbe ProbeSheetFile(const std::string& path);

struct SheetLoadResult {
  UniqueDib dib;
  Result result;        // why there is no image: the probe's statuses, step "load"
  std::string warning;  // what the decoder noted about an image it delivered
};

// Decodes one page that ProbeSheetFile listed. A file that changed since then so that the page
// is no longer what was listed (another format, size or depth) is refused.
SheetLoadResult LoadSheetPage(const std::string& path, const SheetProbe& probe, std::size_t page);

// How many sheets the file holds: the pages of a TIFF, 1 for any other file (one that cannot be
// read too: its failure is met when it is loaded).
std::size_t CountSheetPages(const SheetProbe& probe);
// The same, the file probed for it.
std::size_t CountSheetPages(const std::string& path);

// The first page of any sheet file (the composite base, a single sheet).
SheetLoadResult LoadSheetFile(const std::string& path);

// The file name patterns of the formats the readers take, BMP first ("*.bmp *.png *.tif ..."),
// for file pickers; the readers themselves go by the file's first bytes.
std::string_view SheetFilePatterns();

}  // namespace fenrik
