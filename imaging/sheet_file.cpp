/*
 * Recognises a sheet file by its first bytes, lists its pages from the headers, and later decodes
 * one page into a DIB. Probing opens the file, sniffs the format and hands the descriptor to that
 * format's prober, which fills the page list. Loading takes that probe back, opens the file again
 * and sniffs it again, because the file may have changed in between. The size and depth found then
 * must equal the listed ones, or the page is refused. Helpers report failure as a non-empty reason
 * string, which the public functions turn into a result with a status.
 */
#include "imaging/sheet_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "common/regular_file.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "imaging/detail/bmp_layout.h"
#include "imaging/detail/sheet_readers.h"

namespace fenrik {
namespace {

// Must cover the longest test in SniffSheetFormat, which looks at four bytes.
constexpr std::size_t kSniffBytes = 8;

// Up to `n` bytes from the file's start.
std::string ReadHead(int fd, std::size_t n, std::vector<std::uint8_t>& head) {
  // Returns an empty string on success. A file shorter than `n` is no error: `head` is cut to the
  // bytes that were there, so callers must check its size. Reading by explicit offset leaves the
  // descriptor's own position alone.
  head.resize(n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, head.data() + done, n - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemText(TextId::kCannotRead, {std::strerror(errno)});
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  head.resize(done);
  return {};
}

std::string UnknownFormat(const std::vector<std::uint8_t>& head) {
  if (head.empty()) return std::string(SystemText(TextId::kFileEmpty));
  return std::string(SystemText(TextId::kUnknownFormat));
}

std::string ProbeBmp(int fd, std::uint64_t size, std::vector<SheetPage>& pages) {
  std::vector<std::uint8_t> head;
  // Reads at most 64 << 10 = 65536 bytes, while the layout parser is also given the full file
  // size. A larger file is therefore judged from its head alone.
  if (std::string why =
          ReadHead(fd, static_cast<std::size_t>(std::min<std::uint64_t>(size, 64 << 10)), head);
      !why.empty())
    return why;
  bmp::Layout L;
  if (std::string why = bmp::ParseLayout(head, size, L); !why.empty()) return why;
  SheetPage page;
  page.width = static_cast<int>(L.width);
  page.height = static_cast<int>(L.height);
  page.bits = static_cast<int>(L.bits);
  // RLE rows, or a table past the first read: the loader holds the whole file while it decodes.
  if (bmp::IsRle(L) || L.pixelOffset > head.size()) page.decodeBuffer = size;
  pages.push_back(std::move(page));
  return {};
}

// BMP needs only the page list; the other probers get the whole probe, so they can set its warning
// as well.
std::string Probe(int fd, std::uint64_t size, SheetProbe& probe) {
  switch (probe.format) {
    case SheetFormat::kBmp:
      return ProbeBmp(fd, size, probe.pages);
    case SheetFormat::kPng:
      return ProbePng(fd, probe);
    case SheetFormat::kTiff:
      return ProbeTiff(fd, probe);
    case SheetFormat::kJpeg:
      return ProbeJpeg(fd, probe);
    case SheetFormat::kUnknown:
      break;
  }
  return std::string(SystemText(TextId::kUnknownFormat));
}

constexpr char kLoadStep[] = "load";

SheetLoadResult Refused(std::string why, Status status = Status::kBadInput) {
  SheetLoadResult r;
  r.result = Result::Failure(status, kLoadStep, std::move(why));
  return r;
}

// A null DIB is the sign of failure. On success `result` keeps its default value and only the
// image and the warning move across.
SheetLoadResult FromReader(DecodedPage page) {
  if (!page.dib) return Refused(std::move(page.error));
  SheetLoadResult r;
  r.dib = std::move(page.dib);
  r.warning = std::move(page.warning);
  return r;
}

}  // namespace

std::string_view SheetFormatName(SheetFormat format) {
  switch (format) {
    case SheetFormat::kBmp:
      return "BMP";
    case SheetFormat::kPng:
      return "PNG";
    case SheetFormat::kTiff:
      return "TIFF";
    case SheetFormat::kJpeg:
      return "JPEG";
    case SheetFormat::kUnknown:
      break;
  }
  return {};
}

// Each test checks `n` before it indexes, so a short or empty head falls through to kUnknown.
SheetFormat SniffSheetFormat(const std::uint8_t* b, std::size_t n) {
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return SheetFormat::kBmp;
  // The signature's letters are enough: libpng then names what damaged the rest of it.
  if (n >= 4 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return SheetFormat::kPng;
  // Classic and BigTIFF, in either byte order.
  if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                 (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
    return SheetFormat::kTiff;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return SheetFormat::kJpeg;
  return SheetFormat::kUnknown;
}

std::uint64_t DecodedBytes(const SheetPage& page) {
  // A refused TIFF page is listed with 0 bits, so the depth is raised to 1 to keep the arithmetic
  // valid. The table is four bytes an entry: at 8 bits 4 << 8 = 1024 bytes, at 24 bits none.
  const int bits = std::max(page.bits, 1);
  const std::uint64_t table = bits <= 8 ? std::uint64_t{4} << bits : 0;
  return sizeof(BitmapInfoHeader) + table +
         std::uint64_t{DibStride(page.width, bits)} *
             static_cast<std::uint64_t>(std::max(page.height, 0));
}

// Empty when everything matches. `bits` is the depth of the DIB, not of the samples stored in the
// file.
std::string CheckListedPage(const SheetPage& listed, int width, int height, int bits) {
  if (listed.width == width && listed.height == height && listed.bits == bits) return {};
  return SystemText(TextId::kChangedSize,
                    {std::to_string(width), std::to_string(height), std::to_string(bits)});
}

UniqueDib ListedPageDib(const SheetPage& listed, const StoredPixels& stored, int width, int height,
                        std::int32_t xPelsPerMeter, std::int32_t yPelsPerMeter, std::string& why) {
  // The comparison comes before the allocation, so a file that has grown since the probe is
  // refused without reserving memory for its new size. A null return leaves the reason in `why`.
  why = CheckListedPage(listed, width, height, DibBitsFor(stored.model));
  if (!why.empty()) return nullptr;
  UniqueDib dib = NewSheetDib(stored, width, height, xPelsPerMeter, yPelsPerMeter);
  if (!dib) why = SystemText(TextId::kNoMemoryForImage);
  return dib;
}

SheetProbe ProbeSheetFile(const std::string& path) {
  SheetProbe probe;
  const RegularFile fd = OpenRegularFile(path);
  const std::uint64_t size = fd.size;
  std::string why = fd.error;
  // A failed open is an i/o error. Once the file is open, bad input is the default, and the steps
  // below override it for a failed read or lack of memory.
  Status status = why.empty() ? Status::kBadInput : Status::kIoError;
  std::vector<std::uint8_t> head;
  if (why.empty()) {
    why = ReadHead(fd.fd.get(), kSniffBytes, head);
    if (!why.empty()) status = Status::kIoError;
  }
  if (why.empty()) {
    probe.format = SniffSheetFormat(head.data(), head.size());
    if (probe.format == SheetFormat::kUnknown) {
      why = UnknownFormat(head);
    } else {
      try {
        why = Probe(fd.fd.get(), size, probe);
      } catch (const std::bad_alloc&) {
        why = SystemText(TextId::kNoMemoryForHeaders);
        status = Status::kNoMemory;
      }
    }
  }
  // A prober can fail after it has already added pages, as ProbeTiff does past its page limit.
  // Clearing here keeps the rule that a failed probe lists none; the sniffed format stays.
  if (!why.empty()) {
    probe.pages.clear();
    probe.warning.clear();
    probe.result = Result::Failure(status, kLoadStep, std::move(why));
  }
  return probe;
}

SheetLoadResult LoadSheetPage(const std::string& path, const SheetProbe& probe, std::size_t page) {
  if (!probe.result.ok()) return {nullptr, probe.result, {}};
  // `page` counts from 0 but the message from 1: index 2 in a two-page file is reported as page 3.
  if (page >= probe.pages.size())
    return Refused(SystemText(TextId::kNoSuchPage, {std::to_string(page + 1)}));
  const SheetPage& listed = probe.pages[page];
  // Refusals known from the header are answered without opening the file again.
  if (!listed.refusal.empty()) return Refused(listed.refusal);

  const RegularFile fd = OpenRegularFile(path);
  if (!fd) return Refused(fd.error, Status::kIoError);
  std::vector<std::uint8_t> head;
  if (std::string why = ReadHead(fd.fd.get(), kSniffBytes, head); !why.empty())
    return Refused(why, Status::kIoError);
  const SheetFormat now = SniffSheetFormat(head.data(), head.size());
  if (now != probe.format)
    return Refused(SystemText(TextId::kChangedFormat, {SheetFormatName(probe.format)}));
  try {
    switch (now) {
      case SheetFormat::kBmp: {
        // This loader takes the path, not the open descriptor, so the listed size and depth are
        // compared with the finished DIB.
        BmpLoadResult b = LoadBmpFile(path);
        if (!b.dib) return {nullptr, std::move(b.result), {}};
        const BitmapInfoHeader& h = DibHeader(b.dib.get());
        if (std::string changed = CheckListedPage(listed, h.biWidth, h.biHeight, h.biBitCount);
            !changed.empty())
          return Refused(changed);
        SheetLoadResult r;
        r.dib = std::move(b.dib);
        return r;
      }
      case SheetFormat::kPng:
        return FromReader(LoadPng(fd.fd.get(), listed));
      case SheetFormat::kTiff:
        return FromReader(LoadTiff(fd.fd.get(), listed));
      case SheetFormat::kJpeg:
        return FromReader(LoadJpeg(fd.fd.get(), listed));
      case SheetFormat::kUnknown:
        break;
    }
  } catch (const std::bad_alloc&) {
    return Refused(std::string(SystemText(TextId::kNoMemoryToDecode)), Status::kNoMemory);
  }
  return Refused(UnknownFormat(head));
}

std::size_t CountSheetPages(const SheetProbe& probe) {
  // A failed probe has no pages but still counts as one sheet.
  return probe.pages.empty() ? 1 : probe.pages.size();
}

std::size_t CountSheetPages(const std::string& path) {
  const RegularFile fd = OpenRegularFile(path);
  std::vector<std::uint8_t> head;
  // Other formats are settled by the first bytes; only a TIFF pays for a full probe, which opens
  // the file a second time.
  if (!fd || !ReadHead(fd.fd.get(), kSniffBytes, head).empty() ||
      SniffSheetFormat(head.data(), head.size()) != SheetFormat::kTiff)
    return 1;
  return CountSheetPages(ProbeSheetFile(path));
}

SheetLoadResult LoadSheetFile(const std::string& path) {
  const SheetProbe probe = ProbeSheetFile(path);
  // A failed probe needs no check here, since LoadSheetPage returns its result first.
  return LoadSheetPage(path, probe, 0);
}

std::string_view SheetFilePatterns() { return "*.bmp *.png *.tif *.tiff *.jpg *.jpeg"; }

}  // namespace fenrik
