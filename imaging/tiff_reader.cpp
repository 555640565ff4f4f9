#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "common/limits.h"
#include "common/texts.h"
#include "imaging/checks.h"
#include "imaging/detail/pixel_rules.h"
#include "imaging/detail/sheet_readers.h"

// TIFF over libtiff: every page (directory) a sheet, strips or tiles, contiguous or separate
// planes, any compression libtiff decodes. Messages go to handlers of each open file (libtiff's
// per-file handlers), so threads reading at once never share them.
namespace fenrik {
namespace {

// No single allocation of libtiff's own (directories, compressed strips) may pass this.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t{1} << 30;

struct Messages {
  std::string errors;
  std::string warnings;
  bool decoding = false;  // set while pixel data is decoded
  bool damaged = false;   // a warning came while decoding: the data is not what was written
};

void Append(std::string& to, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (!to.empty()) to += "; ";
  if (module && *module) to += std::string(module) + ": ";
  to += text;
}

int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  Append(static_cast<Messages*>(user)->errors, module, fmt, ap);
  return 1;
}

int OnWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<Messages*>(user);
  Append(m->warnings, module, fmt, ap);
  if (m->decoding) m->damaged = true;
  return 1;
}

// The few messages libtiff still sends to its process-wide handlers would reach standard error:
// those handlers are cleared once, before the first file is opened.
void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// The file as libtiff reads it. A page's load opens it with the header's first-directory offset
// read as that page's, so libtiff starts at the page at once: TIFFSetSubDirectory would walk the
// chain from the first directory to number it, once per page.
struct FileHandle {
  int fd;
  std::uint64_t firstDir = 0;  // 0: as the file says
  std::size_t offsetAt = 0;    // where the header holds it: 4 (classic) or 8 (BigTIFF)
  std::size_t offsetBytes = 0;
  bool bigEndian = false;
};

// Lays the page's offset over the header's, in the bytes of [at, at + size) that hold it.
void PatchHeader(const FileHandle& f, std::uint64_t at, std::uint8_t* buf, std::size_t size) {
  if (f.firstDir == 0) return;
  for (std::size_t i = 0; i < f.offsetBytes; ++i) {
    const std::uint64_t pos = f.offsetAt + i;
    if (pos < at || pos >= at + size) continue;
    const std::size_t shift = 8 * (f.bigEndian ? f.offsetBytes - 1 - i : i);
    buf[pos - at] = static_cast<std::uint8_t>(f.firstDir >> shift);
  }
}

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
  const FileHandle& f = *static_cast<FileHandle*>(h);
  const off_t start = ::lseek(f.fd, 0, SEEK_CUR);
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::read(f.fd, static_cast<char*>(buf) + done, static_cast<size_t>(size - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  if (start >= 0 && start < 16)
    PatchHeader(f, static_cast<std::uint64_t>(start), static_cast<std::uint8_t*>(buf),
                static_cast<std::size_t>(done));
  return done;
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  const off_t at = ::lseek(static_cast<FileHandle*>(h)->fd, static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) {
  struct stat st {};
  return ::fstat(static_cast<FileHandle*>(h)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

struct TiffFile {
  Messages messages;
  FileHandle handle{-1};
  std::unique_ptr<TIFF, TiffCloser> tif;

  std::string Reason(const std::string& fallback) const {
    std::string why = messages.errors.empty() ? fallback : messages.errors;
    if (!messages.warnings.empty()) why += " (" + messages.warnings + ")";
    return "TIFF: " + why;
  }
};

// Opens the file at its first directory, or at the one at `firstDir`.
std::string Open(TiffFile& f, int fd, std::uint64_t firstDir = 0) {
  SilenceGlobalHandlers();
  f.handle.fd = fd;
  if (firstDir != 0) {
    std::uint8_t head[4] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
      return "TIFF: " + std::string(SystemText(TextId::kPageGone));
    const bool big = head[0] == 'M';
    const bool bigTiff = (big ? head[3] : head[2]) == 43;
    f.handle.firstDir = firstDir;
    f.handle.bigEndian = big;
    f.handle.offsetAt = bigTiff ? 8 : 4;
    f.handle.offsetBytes = bigTiff ? 8 : 4;
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) return SystemText(TextId::kCannotRead, {std::strerror(errno)});
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                       TIFFOpenOptionsFree);
  if (!options) return SystemText(TextId::kNoMemoryForDecoder, {"TIFF"});
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &f.messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &f.messages);
  // "m": read, never map, so a file cut short while it is read gives an error, not a signal.
  f.tif.reset(TIFFClientOpenExt("sheet", "rm", &f.handle, ReadProc, WriteProc, SeekProc, CloseProc,
                                SizeProc, MapProc, UnmapProc, options.get()));
  if (!f.tif) return f.Reason(std::string(SystemText(TextId::kTiffUnreadable)));
  return {};
}

std::string Said(TextId id) { return std::string(SystemText(id)); }

std::string ColorModelName(std::uint16_t photometric, std::uint16_t samples) {
  switch (photometric) {
    case PHOTOMETRIC_SEPARATED:
      return Said(samples == 4 ? TextId::kCmyk : TextId::kInkColour);
    case PHOTOMETRIC_YCBCR:
      return Said(TextId::kYcbcrUnpacked);
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
      return Said(TextId::kLabColour);
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
      return Said(TextId::kLogLuvColour);
    case PHOTOMETRIC_MASK:
      return Said(TextId::kTransparencyMask);
    case PHOTOMETRIC_CFA:
      return Said(TextId::kCfaData);
    default:
      return SystemText(TextId::kColourModelNumber, {std::to_string(photometric)});
  }
}

// What one directory holds, as the rules and the decode loop need it.
struct Page {
  bool sheet = true;  // false for reduced-resolution images (thumbnails) and masks
  int width = 0, height = 0;
  StoredPixels stored;
  std::string refusal;
  bool planar = false;
  std::int32_t xPpm = 0, yPpm = 0;
};

// A tile may reach past its image (tiles are cut in steps of 16 pixels, and writers keep their
// usual size for a small image), but not by this much: such a tile is a damaged file.
constexpr std::uint32_t kMaxTileOverhang = 1024;

std::uint32_t RoundUp16(std::uint32_t n) { return n > 0xFFFFFFF0u ? n : (n + 15) / 16 * 16; }

// Tile rows decoded at a time: a tile's own, or only as many as the image has.
std::uint32_t TileRowsNeeded(std::uint32_t tileLength, const Page& p) {
  return std::min(tileLength, static_cast<std::uint32_t>(p.height));
}

// Why the page's tiles cannot be decoded as tiles of this image, or empty.
std::string CheckTiles(TIFF* tif, const Page& p) {
  std::uint32_t tw = 0, th = 0;
  if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) ||
      tw == 0 || th == 0)
    return Said(TextId::kTilesNoSize);
  const auto w = static_cast<std::uint32_t>(p.width), h = static_cast<std::uint32_t>(p.height);
  if (tw > std::max(RoundUp16(w), kMaxTileOverhang) ||
      th > std::max(RoundUp16(h), kMaxTileOverhang))
    return SystemText(TextId::kTilesTooBig, {std::to_string(tw), std::to_string(th),
                                             std::to_string(w), std::to_string(h)});
  return {};
}

std::string Describe(TIFF* tif, Page& p) {
  std::uint32_t subfile = 0;
  if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile) &&
      (subfile & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)))
    p.sheet = false;
  std::uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
      w == 0 || h == 0)
    return Said(TextId::kNoImageSize);
  if (Result ceiling = CheckPixelCeiling(w, h); !ceiling.ok()) return ceiling.reason;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  if (TIFFIsTiled(tif))
    if (std::string why = CheckTiles(tif, p); !why.empty()) return why;

  std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  std::uint16_t photometric = 0, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return Said(TextId::kNoColourModel);
  p.planar = planar == PLANARCONFIG_SEPARATE;

  StoredPixels& s = p.stored;
  s.bits = bits;
  s.samples = samples;
  s.bigEndian = std::endian::native == std::endian::big;
  if (format != SAMPLEFORMAT_UINT)
    return Said(format == SAMPLEFORMAT_IEEEFP ? TextId::kFloatSamples : TextId::kSignedSamples);
  int colour = 1;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      s.model = ColorModel::kGrey;
      s.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
      break;
    case PHOTOMETRIC_RGB:
      s.model = ColorModel::kRgb;
      colour = 3;
      break;
    case PHOTOMETRIC_YCBCR:
      if (compression != COMPRESSION_JPEG) return ColorModelName(photometric, samples);
      // libjpeg turns the page's YCbCr into RGB as it decodes.
      if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        return Said(TextId::kYcbcrNoRgb);
      s.model = ColorModel::kRgb;
      colour = 3;
      break;
    case PHOTOMETRIC_PALETTE: {
      s.model = ColorModel::kPalette;
      std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (bits > 8) return SystemText(TextId::kPaletteIndexBits, {std::to_string(bits)});
      if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return Said(TextId::kNoColourMap);
      const std::size_t n = std::size_t{1} << bits;
      // As libtiff's own RGBA reader: 16-bit entries give their high byte, unless no entry
      // passes 255, which is taken for an 8-bit map written as it stands.
      bool wide = false;
      for (std::size_t i = 0; i < n; ++i) wide = wide || r[i] > 255 || g[i] > 255 || b[i] > 255;
      const int shift = wide ? 8 : 0;
      s.palette.resize(n);
      for (std::size_t i = 0; i < n; ++i)
        s.palette[i] = {static_cast<std::uint8_t>(r[i] >> shift),
                        static_cast<std::uint8_t>(g[i] >> shift),
                        static_cast<std::uint8_t>(b[i] >> shift), 255};
      break;
    }
    default:
      return ColorModelName(photometric, samples);
  }
  if (samples < colour) return Said(TextId::kFewSamples);
  std::uint16_t extras = 0;
  std::uint16_t* kinds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds)) {
    // The first sample marked as alpha is the alpha; unspecified extra samples are passed over.
    for (std::uint16_t i = 0; i < extras && colour + i < samples; ++i)
      if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) {
        s.alpha = colour + i;
        s.premultiplied = kinds[i] == EXTRASAMPLE_ASSOCALPHA;
        break;
      }
  }
  if (s.model == ColorModel::kPalette && s.alpha >= 0) return Said(TextId::kPaletteImageAlpha);
  if (std::string why = CheckStoredPixels(s); !why.empty()) return why;

  float xRes = 0, yRes = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit != RESUNIT_NONE && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes) &&
      TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes)) {
    p.xPpm = PelsPerMeter(xRes, unit == RESUNIT_CENTIMETER);
    p.yPpm = PelsPerMeter(yRes, unit == RESUNIT_CENTIMETER);
  }
  return {};
}

// Bytes of a row of `width` pixels of every sample.
std::size_t ContigRowBytes(const StoredPixels& s, int width) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(s.samples) *
              static_cast<std::size_t>(s.bits) +
          7) /
         8;
}

// Copies plane `plane` of `count` pixels (samples of 8 or 16 bits) into every `samples`-th
// place of a contiguous row.
void Interleave(const std::uint8_t* from, std::uint8_t* to, std::size_t count,
                const StoredPixels& s, int plane) {
  const std::size_t b = static_cast<std::size_t>(s.bits / 8);
  const std::size_t step = b * static_cast<std::size_t>(s.samples);
  to += b * static_cast<std::size_t>(plane);
  for (std::size_t x = 0; x < count; ++x, from += b, to += step) std::memcpy(to, from, b);
}

// The largest strip or tile as stored: libtiff reads it whole into a buffer of its own when it is
// compressed, never more than the file holds.
std::uint64_t LargestStoredChunk(TIFF* tif, std::uint64_t fileSize) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_NONE) return 0;
  std::uint64_t largest = 0;
  const std::uint32_t n = TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < n && largest < fileSize; ++i)
    largest = std::max<std::uint64_t>(largest, TIFFGetStrileByteCount(tif, i));
  return std::min(largest, fileSize) + 4096;
}

// What the decoder below holds beside the image: a band of rows as tall as a strip or a tile (as
// the image, when a tile is taller), one strip or tile of a plane when planes are separate or
// tiles are cut into rows, and libtiff's buffer of the stored bytes with its codec's state.
std::uint64_t DecodeBufferBytes(TIFF* tif, const Page& p, std::uint64_t fileSize) {
  const std::uint64_t row = ContigRowBytes(p.stored, p.width);
  constexpr std::uint64_t kCodec = 512 << 10;  // zlib, LZW or libjpeg tables and state
  std::uint64_t held = LargestStoredChunk(tif, fileSize) + kCodec;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (TIFFIsTiled(tif)) {
    std::uint32_t tall = 0;
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tall);
    const std::uint64_t rows = TileRowsNeeded(tall, p);
    const tmsize_t tileRow = TIFFTileRowSize(tif);
    const std::uint64_t line = static_cast<std::uint64_t>(std::max<tmsize_t>(tileRow, 0));
    // libjpeg decodes a tile a band of 16 rows at a time, its width over.
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) held += line * 16 * 3;
    return held + row * rows + line * rows;
  }
  std::uint32_t tall = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &tall);
  tall = std::clamp<std::uint32_t>(tall, 1, static_cast<std::uint32_t>(p.height));
  const tmsize_t scanline = TIFFScanlineSize(tif);
  const std::uint64_t line = static_cast<std::uint64_t>(std::max<tmsize_t>(scanline, 0));
  if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) held += line * 16 * 3;
  return held + row * tall + (p.planar ? line * tall : 0);
}

class Decoder {
 public:
  Decoder(TIFF* tif, Messages& m, const Page& p, std::uint8_t* dib)
      : tif_(tif), m_(m), p_(p), s_(p.stored), dib_(dib) {}

  // Empty on success, else why the page could not be decoded.
  std::string Run() {
    planes_ = p_.planar && s_.samples > 1 ? s_.samples : 1;
    if (planes_ > 1 && s_.bits < 8) return Said(TextId::kPackedPlanes);
    rowBytes_ = ContigRowBytes(s_, p_.width);
    m_.decoding = true;
    return TIFFIsTiled(tif_) ? Tiles() : Strips();
  }

 private:
  static constexpr std::uint64_t kMaxChunkBytes = std::uint64_t{4} << 30;

  std::string Failed(const std::string& where) {
    return m_.errors.empty() ? SystemText(TextId::kNotDecodable, {where}) : m_.errors;
  }

  // Converts rows [y0, y0 + rows) held contiguously in band_.
  std::string Emit(std::uint32_t y0, std::uint32_t rows) {
    if (m_.damaged) return SystemText(TextId::kDamagedData, {m_.warnings});
    for (std::uint32_t r = 0; r < rows; ++r)
      if (!ConvertRow(s_, band_.data() + r * rowBytes_, p_.width,
                      DibRowFromTop(dib_, static_cast<int>(y0 + r))))
        return Said(TextId::kPastColourMap);
    return {};
  }

  std::string Strips() {
    std::uint32_t perStrip = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &perStrip);
    const std::uint32_t height = static_cast<std::uint32_t>(p_.height);
    perStrip = std::clamp<std::uint32_t>(perStrip, 1, height);
    const tmsize_t scanline = TIFFScanlineSize(tif_);  // of one plane when planes are separate
    const std::size_t want =
        planes_ > 1 ? static_cast<std::size_t>(p_.width) * static_cast<std::size_t>(s_.bits / 8)
                    : rowBytes_;
    if (scanline <= 0 || static_cast<std::size_t>(scanline) != want)
      return SystemText(TextId::kRowBytes, {std::to_string(scanline), std::to_string(want)});
    const std::size_t line = static_cast<std::size_t>(scanline);
    if (std::uint64_t{line} * perStrip > kMaxChunkBytes) return Said(TextId::kStripsTooLarge);
    band_.resize(rowBytes_ * perStrip);
    if (planes_ > 1) chunk_.resize(line * perStrip);
    for (std::uint32_t y = 0; y < height; y += perStrip) {
      const std::uint32_t rows = std::min(perStrip, height - y);
      const tmsize_t bytes = static_cast<tmsize_t>(line * rows);
      for (int plane = 0; plane < planes_; ++plane) {
        const std::uint32_t strip = TIFFComputeStrip(tif_, y, static_cast<std::uint16_t>(plane));
        std::uint8_t* into = planes_ > 1 ? chunk_.data() : band_.data();
        if (TIFFReadEncodedStrip(tif_, strip, into, bytes) != bytes)
          return Failed(SystemText(TextId::kStrip, {std::to_string(strip)}));
        if (planes_ > 1)
          for (std::uint32_t r = 0; r < rows; ++r)
            Interleave(chunk_.data() + r * line, band_.data() + r * rowBytes_,
                       static_cast<std::size_t>(p_.width), s_, plane);
      }
      if (std::string why = Emit(y, rows); !why.empty()) return why;
    }
    return {};
  }

  std::string Tiles() {
    if (std::string why = CheckTiles(tif_, p_); !why.empty()) return why;
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
    if ((std::uint64_t{tw} * static_cast<std::uint64_t>(s_.bits)) % 8 != 0)
      return Said(TextId::kTilesOffByte);
    const tmsize_t tileRow = TIFFTileRowSize(tif_);
    const std::uint64_t wantRow =
        planes_ > 1 ? std::uint64_t{tw} * static_cast<std::uint64_t>(s_.bits / 8)
                    : (std::uint64_t{tw} * static_cast<std::uint64_t>(s_.samples) *
                           static_cast<std::uint64_t>(s_.bits) +
                       7) /
                          8;
    if (tileRow <= 0 || static_cast<std::uint64_t>(tileRow) != wantRow)
      return Said(TextId::kTileRowSize);
    const std::size_t tileLine = static_cast<std::size_t>(tileRow);
    // A tile taller than the image is decoded as far as the image goes: the rest is padding.
    const std::uint32_t needed = TileRowsNeeded(th, p_);
    if (std::uint64_t{tileLine} * needed > kMaxChunkBytes ||
        std::uint64_t{rowBytes_} * needed > kMaxChunkBytes)
      return Said(TextId::kTilesTooLarge);
    const tmsize_t tileBytes = static_cast<tmsize_t>(tileLine * needed);
    chunk_.resize(static_cast<std::size_t>(tileBytes));
    const std::uint32_t width = static_cast<std::uint32_t>(p_.width);
    const std::uint32_t height = static_cast<std::uint32_t>(p_.height);
    band_.resize(rowBytes_ * needed);
    // Bytes of one sample a pixel (separate planes) or of every sample a pixel, per pixel.
    const std::size_t pixelBits =
        static_cast<std::size_t>(s_.bits) * static_cast<std::size_t>(planes_ > 1 ? 1 : s_.samples);
    for (std::uint32_t y = 0; y < height; y += th) {
      const std::uint32_t rows = std::min(th, height - y);
      for (std::uint32_t x = 0; x < width; x += tw) {
        const std::uint32_t cols = std::min(tw, width - x);
        for (int plane = 0; plane < planes_; ++plane) {
          const std::uint32_t tile =
              TIFFComputeTile(tif_, x, y, 0, static_cast<std::uint16_t>(plane));
          if (TIFFReadEncodedTile(tif_, tile, chunk_.data(), tileBytes) != tileBytes)
            return Failed(SystemText(TextId::kTile, {std::to_string(tile)}));
          for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* from = chunk_.data() + r * tileLine;
            std::uint8_t* to = band_.data() + r * rowBytes_;
            if (planes_ > 1) {
              Interleave(from,
                         to + static_cast<std::size_t>(x) * static_cast<std::size_t>(s_.samples) *
                                  static_cast<std::size_t>(s_.bits / 8),
                         cols, s_, plane);
            } else {
              // Tile columns start on a byte; the last one may end inside one.
              const std::size_t at = static_cast<std::size_t>(x) * pixelBits / 8;
              std::memcpy(to + at, from, (static_cast<std::size_t>(cols) * pixelBits + 7) / 8);
            }
          }
        }
      }
      if (std::string why = Emit(y, rows); !why.empty()) return why;
    }
    return {};
  }

  TIFF* tif_;
  Messages& m_;
  const Page& p_;
  const StoredPixels& s_;
  std::uint8_t* dib_;
  int planes_ = 1;
  std::size_t rowBytes_ = 0;
  std::vector<std::uint8_t> band_;
  std::vector<std::uint8_t> chunk_;
};

}  // namespace

std::string ProbeTiff(int fd, SheetProbe& probe) {
  TiffFile f;
  if (std::string why = Open(f, fd); !why.empty()) return why;
  TIFF* tif = f.tif.get();
  const std::uint64_t fileSize = SizeProc(&f.handle);
  std::vector<SheetPage>& pages = probe.pages;
  // One walk down the chain; each page keeps its directory's offset, so that its load goes
  // straight there.
  for (std::size_t directories = 1;; ++directories) {
    if (directories > kMaxSheetPages)
      return "TIFF: " + SystemText(TextId::kTooManyPages, {std::to_string(kMaxSheetPages)});
    Page p;
    const std::string why = Describe(tif, p);
    if (p.sheet) {
      SheetPage page{p.width,
                     p.height,
                     why.empty() ? DibBitsFor(p.stored.model) : 0,
                     {},
                     TIFFCurrentDirOffset(tif),
                     why.empty() ? DecodeBufferBytes(tif, p, fileSize) : 0};
      if (!why.empty())
        page.refusal =
            "TIFF: " + SystemText(TextId::kPageNumber, {std::to_string(pages.size() + 1)}) + ": " +
            why;
      pages.push_back(std::move(page));
    }
    f.messages.errors.clear();
    f.messages.warnings.clear();
    if (TIFFReadDirectory(tif)) continue;
    // The end of the chain, or a directory that could not be read: a page lost.
    if (!f.messages.errors.empty())
      pages.push_back(
          SheetPage{0, 0, 0,
                    "TIFF: " + SystemText(TextId::kPageUnreadable,
                                          {std::to_string(pages.size() + 1), f.messages.errors}),
                    0});
    else if (!f.messages.warnings.empty())
      // A chain that loops back, or one libtiff stopped on: the pages read stand.
      probe.warning = "TIFF: " + SystemText(TextId::kPagesEndAfter,
                                            {std::to_string(pages.size()), f.messages.warnings});
    break;
  }
  if (pages.empty()) return "TIFF: " + Said(TextId::kNoPages);
  return {};
}

DecodedPage LoadTiff(int fd, const SheetPage& page) {
  DecodedPage out;
  if (!page.refusal.empty()) {
    out.error = page.refusal;
    return out;
  }
  TiffFile f;
  if (page.source == 0) {
    out.error = "TIFF: " + Said(TextId::kPageGone);
    return out;
  }
  if (std::string why = Open(f, fd, page.source); !why.empty()) {
    out.error = "TIFF: " + SystemText(TextId::kChangedPageGone, {why});
    return out;
  }
  TIFF* tif = f.tif.get();
  Page p;
  if (std::string why = Describe(tif, p); !why.empty()) {
    out.error = "TIFF: " + why;
    return out;
  }
  UniqueDib dib = ListedPageDib(page, p.stored, p.width, p.height, p.xPpm, p.yPpm, out.error);
  if (!dib) return out;
  std::string why;
  try {
    why = Decoder(tif, f.messages, p, dib.get()).Run();
  } catch (const std::bad_alloc&) {
    why = Said(TextId::kNoMemoryToDecode);
  }
  if (!why.empty()) {
    out.error = "TIFF: " + why;
    if (!f.messages.warnings.empty() && why.find(f.messages.warnings) == std::string::npos)
      out.error += " (" + f.messages.warnings + ")";
    return out;
  }
  out.dib = std::move(dib);
  out.warning = f.messages.warnings;
  return out;
}

}  // namespace fenrik
