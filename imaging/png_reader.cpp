#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/limits.h"
#include "common/texts.h"
#include "imaging/checks.h"
#include "imaging/detail/pixel_rules.h"
#include "imaging/detail/sheet_readers.h"

// PNG over libpng. libpng reports errors by longjmp: every object with a destructor lives in
// PngRead, outside the frames a jump leaves, and the functions that call libpng after setjmp keep
// only plain locals.
namespace fenrik {
namespace {

struct PngRead {
  int fd = -1;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  std::string warning;
  StoredPixels stored;
  int width = 0, height = 0;
  bool interlaced = false;
  std::int32_t ppm = 0;
  UniqueDib dib;
  std::vector<std::uint8_t> rows;
  std::vector<png_bytep> rowPointers;

  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void OnError(png_structp png, png_const_charp message) {
  static_cast<PngRead*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  std::string& w = static_cast<PngRead*>(png_get_error_ptr(png))->warning;
  if (!w.empty()) w += "; ";
  w += message;
}

void OnRead(png_structp png, png_bytep data, size_t size) {
  const int fd = static_cast<PngRead*>(png_get_io_ptr(png))->fd;
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) png_error(png, std::strerror(errno));
    if (got == 0) png_error(png, SystemText(TextId::kPngCut).data());
    data += got;
    size -= static_cast<size_t>(got);
  }
}

// Known chunks that change nothing the rules use are skipped unread: no gamma, no colour profile,
// no text. libpng keeps IHDR, PLTE, tRNS, IDAT and IEND; pHYs is read for the resolution.
void SkipAncillaryChunks(png_structp png) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static const png_byte kPhys[] = {'p', 'H', 'Y', 's', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kPhys, 1);
}

// What the header says, into r.stored; false when libpng refused it (r.error says why).
bool ReadHeader(PngRead& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_user_limits(r.png, kMaxDibDimension, kMaxDibDimension);
  png_set_chunk_malloc_max(r.png, 8 << 20);
  SkipAncillaryChunks(r.png);
  png_set_read_fn(r.png, &r, OnRead);
  png_read_info(r.png, r.info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(r.png, r.info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
  r.width = static_cast<int>(w);
  r.height = static_cast<int>(h);
  r.interlaced = interlace != PNG_INTERLACE_NONE;
  StoredPixels& s = r.stored;
  s.bits = depth;
  s.bigEndian = true;
  png_bytep trnsAlpha = nullptr;
  int trnsCount = 0;
  png_color_16p trnsColor = nullptr;
  const bool trns = png_get_tRNS(r.png, r.info, &trnsAlpha, &trnsCount, &trnsColor) != 0;
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      s.model = ColorModel::kGrey;
      s.samples = type == PNG_COLOR_TYPE_GRAY ? 1 : 2;
      s.alpha = type == PNG_COLOR_TYPE_GRAY ? -1 : 1;
      if (trns && trnsColor && type == PNG_COLOR_TYPE_GRAY)
        s.key = std::array<std::uint16_t, 3>{trnsColor->gray, 0, 0};
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      s.model = ColorModel::kRgb;
      s.samples = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
      s.alpha = type == PNG_COLOR_TYPE_RGB ? -1 : 3;
      if (trns && trnsColor && type == PNG_COLOR_TYPE_RGB)
        s.key = std::array<std::uint16_t, 3>{trnsColor->red, trnsColor->green, trnsColor->blue};
      break;
    case PNG_COLOR_TYPE_PALETTE: {
      s.model = ColorModel::kPalette;
      s.samples = 1;
      png_colorp plte = nullptr;
      int entries = 0;
      if (png_get_PLTE(r.png, r.info, &plte, &entries) == 0)
        png_error(r.png, SystemText(TextId::kPngNoPalette).data());
      s.palette.resize(static_cast<std::size_t>(entries));
      for (int i = 0; i < entries; ++i) {
        PaletteColor& c = s.palette[static_cast<std::size_t>(i)];
        c = {plte[i].red, plte[i].green, plte[i].blue, 255};
        if (trns && trnsAlpha && i < trnsCount) c.alpha = trnsAlpha[i];
      }
      break;
    }
    default:
      png_error(r.png, SystemText(TextId::kPngColourType).data());
  }
  png_uint_32 xPpu = 0, yPpu = 0;
  int unit = 0;
  if (png_get_pHYs(r.png, r.info, &xPpu, &yPpu, &unit) && unit == PNG_RESOLUTION_METER &&
      xPpu <= 0x7FFFFFFF && yPpu <= 0x7FFFFFFF)
    r.ppm = static_cast<std::int32_t>(xPpu);
  return true;
}

// Decodes every row into r.dib (made by the caller) and reads on to IEND.
bool ReadPixels(PngRead& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const std::size_t rowBytes = png_get_rowbytes(r.png, r.info);
  if (passes > 1) {
    // Interlaced rows arrive in seven passes, so all of them are kept until the last.
    r.rows.resize(rowBytes * static_cast<std::size_t>(r.height));
    r.rowPointers.resize(static_cast<std::size_t>(r.height));
    for (int y = 0; y < r.height; ++y)
      r.rowPointers[static_cast<std::size_t>(y)] =
          r.rows.data() + rowBytes * static_cast<std::size_t>(y);
    png_read_image(r.png, r.rowPointers.data());
    for (int y = 0; y < r.height; ++y)
      if (!ConvertRow(r.stored, r.rowPointers[static_cast<std::size_t>(y)], r.width,
                      DibRowFromTop(r.dib.get(), y)))
        png_error(r.png, SystemText(TextId::kPastPalette).data());
  } else {
    r.rows.resize(rowBytes);
    for (int y = 0; y < r.height; ++y) {
      png_read_row(r.png, r.rows.data(), nullptr);
      if (!ConvertRow(r.stored, r.rows.data(), r.width, DibRowFromTop(r.dib.get(), y)))
        png_error(r.png, SystemText(TextId::kPastPalette).data());
    }
  }
  png_read_end(r.png, nullptr);
  return true;
}

std::string Start(PngRead& r, int fd) {
  r.fd = fd;
  if (::lseek(fd, 0, SEEK_SET) != 0) return SystemText(TextId::kCannotRead, {std::strerror(errno)});
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
  if (r.png) r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) return SystemText(TextId::kNoMemoryForDecoder, {"PNG"});
  if (!ReadHeader(r)) return "PNG: " + r.error + (r.warning.empty() ? "" : " (" + r.warning + ")");
  if (Result ceiling = CheckPixelCeiling(r.width, r.height); !ceiling.ok())
    return "PNG: " + ceiling.reason;
  if (std::string why = CheckStoredPixels(r.stored); !why.empty()) return "PNG: " + why;
  return {};
}

}  // namespace

std::string ProbePng(int fd, SheetProbe& probe) {
  PngRead r;
  if (std::string why = Start(r, fd); !why.empty()) return why;
  // One row of stored samples (and libpng's own two, the row and the one before it); an
  // interlaced image keeps all of them until the last pass. Beside them: zlib's window and state.
  const std::uint64_t row =
      (std::uint64_t(r.width) * std::uint64_t(r.stored.samples) * std::uint64_t(r.stored.bits) +
       7) /
      8;
  constexpr std::uint64_t kInflate = 64 << 10;
  probe.pages.push_back(
      SheetPage{r.width,
                r.height,
                DibBitsFor(r.stored.model),
                {},
                0,
                (r.interlaced ? row * std::uint64_t(r.height) : row) + 2 * (row + 1) + kInflate});
  return {};
}

DecodedPage LoadPng(int fd, const SheetPage& page) {
  DecodedPage out;
  PngRead r;
  if (std::string why = Start(r, fd); !why.empty()) {
    out.error = why;
    return out;
  }
  r.dib = ListedPageDib(page, r.stored, r.width, r.height, r.ppm, r.ppm, out.error);
  if (!r.dib) return out;
  bool ok = false;
  try {
    ok = ReadPixels(r);
  } catch (const std::bad_alloc&) {
    r.error = SystemText(TextId::kNoMemoryToDecode);
  }
  if (!ok) {
    out.error = "PNG: " + r.error;
    if (!r.warning.empty()) out.error += " (" + r.warning + ")";
    return out;
  }
  out.dib = std::move(r.dib);
  out.warning = r.warning;
  return out;
}

}  // namespace fenrik
