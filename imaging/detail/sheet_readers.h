#pragma once

#include <string>
#include <vector>

#include "imaging/detail/pixel_rules.h"
#include "imaging/sheet_file.h"

// The readers behind imaging/sheet_file.h, one a format. Each works on an open regular file
// descriptor (read from its start, left open), lists the pages with their sizes from the headers,
// and decodes one page it listed. Nothing is printed: the libraries' errors and warnings become
// the reason. Sizes past the pixel ceiling (common/limits.h) are refused before any allocation.
namespace fenrik {

// Empty on success with the probe's pages (and its warning) filled, else why the file cannot be
// read. Each page's decodeBuffer covers every buffer its decoding holds beside the image, the
// libraries' own included, so that a budget can refuse a page before anything is allocated.
std::string ProbePng(int fd, SheetProbe& probe);
std::string ProbeTiff(int fd, SheetProbe& probe);
std::string ProbeJpeg(int fd, SheetProbe& probe);

// What a reader makes of a page: the image, or why there is none.
struct DecodedPage {
  UniqueDib dib;
  std::string error;    // why there is no image
  std::string warning;  // what the decoder noted about an image it delivered
};

// Decodes `page` as the probe listed it; a page that no longer matches is refused.
DecodedPage LoadPng(int fd, const SheetPage& page);
DecodedPage LoadTiff(int fd, const SheetPage& page);
DecodedPage LoadJpeg(int fd, const SheetPage& page);

// The same size and depth as listed, or why not.
std::string CheckListedPage(const SheetPage& listed, int width, int height, int bits);

// The image a page the probe listed decodes into, its header read again: null with the reason in
// `why` when the page changed since or the memory cannot be had.
UniqueDib ListedPageDib(const SheetPage& listed, const StoredPixels& stored, int width, int height,
                        std::int32_t xPelsPerMeter, std::int32_t yPelsPerMeter, std::string& why);

}  // namespace fenrik
