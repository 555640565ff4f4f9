#include "imaging/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/atomic_file.h"
#include "common/texts.h"
#include "common/version.h"
#include "imaging/dib.h"

namespace fenrik {
namespace {

constexpr char kStep[] = "write";

constexpr char kBanner[] =
    FENRIK_NAME_AND_VERSION " Pencil line art, classified and cleaned for colouring";

// Everything the libpng pass touches lives here, in the caller's frame: values that a longjmp
// must not lose are then in memory, not in registers of the jumping frame.
struct PngJob {
  std::FILE* file;
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colorType;
  int colorCount;
  png_color palette[256];
  const std::uint8_t* pixels;
  std::size_t stride;
  png_text text;
  png_structp png;
  png_infop info;
  png_bytepp rows;
  int filters;   // PNG_FILTER_* bits libpng may choose from per row
  int strategy;  // zlib's
  int level;
  char error[128];  // libpng's own message, when it gave up
  int errorErrno;   // errno when it did
};

// libpng calls this instead of printing: the message stays with the job, and control goes back
// to RunLibpng's setjmp.
[[noreturn]] void KeepError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  job->errorErrno = errno;
  std::snprintf(job->error, sizeof job->error, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

struct Coding {
  int filters, strategy, level;
};

// Line art is long runs of a few values, and a row is mostly the row above it. So indices and
// full colour are coded as the difference to the row above (runs of zeros) with zlib's run-length
// matching: a fraction of the default's time, smaller index files, and full colour a tenth to a
// half larger for a quarter of the time (a sheet passed through unprocessed: 1.15 times the size
// for a seventh of the time). A grey ramp is a mask: its tones along a row repeat and differ
// from the row above, so it is run-length coded as it stands.
Coding CodingFor(int bitCount, const RgbQuad* table, int colorCount) {
  bool ramp = bitCount == 8 && colorCount == 256;
  for (int i = 0; ramp && i < 256; ++i)
    ramp = table[i].rgbRed == i && table[i].rgbGreen == i && table[i].rgbBlue == i;
  if (ramp) return {PNG_FILTER_NONE, Z_RLE, 1};
  return {PNG_FILTER_UP, Z_RLE, 1};
}

enum class PngOutcome { kWritten, kNoWriteStruct, kNoInfoStruct, kNoRowTable, kLibpngError };

// Plain C-like code only: libpng's error handler leaves this frame by longjmp, which must not skip
// a destructor.
PngOutcome RunLibpng(PngJob* job) {
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, KeepError, IgnoreWarning);
  if (!job->png) return PngOutcome::kNoWriteStruct;
  job->info = png_create_info_struct(job->png);
  if (!job->info) {
    png_destroy_write_struct(&job->png, nullptr);
    return PngOutcome::kNoInfoStruct;
  }
  if (setjmp(png_jmpbuf(job->png))) {
    std::free(job->rows);
    job->rows = nullptr;
    png_destroy_write_struct(&job->png, &job->info);
    return PngOutcome::kLibpngError;
  }
  png_init_io(job->png, job->file);
  png_set_IHDR(job->png, job->info, job->width, job->height, job->bitDepth, job->colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(job->png, job->info, job->palette, job->colorCount);
  png_set_text(job->png, job->info, &job->text, 1);
  png_set_filter(job->png, PNG_FILTER_TYPE_BASE, job->filters);
  png_set_compression_strategy(job->png, job->strategy);
  png_set_compression_level(job->png, job->level);
  png_write_info(job->png, job->info);
  png_set_bgr(job->png);

  job->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * job->height));
  if (!job->rows) {
    png_destroy_write_struct(&job->png, &job->info);
    return PngOutcome::kNoRowTable;
  }
  // libpng copies each row before transforming it, so the image is read in place, unchanged.
  for (png_uint_32 i = 0; i < job->height; ++i)
    job->rows[i] = const_cast<png_bytep>(job->pixels + (job->height - 1 - i) * job->stride);
  png_write_image(job->png, job->rows);
  std::free(job->rows);
  job->rows = nullptr;
  png_write_end(job->png, job->info);
  png_destroy_write_struct(&job->png, &job->info);
  return PngOutcome::kWritten;
}

}  // namespace

Result WritePng(const std::uint8_t* image, const std::string& path, AtomicFile& out) {
  const auto refuse = [](std::string why) {
    return Result::Failure(Status::kBadInput, kStep, std::move(why));
  };
  if (!image) return refuse(std::string(SystemText(TextId::kPngNoImage)));
  const BitmapInfoHeader& h = DibHeader(image);
  if (h.biWidth <= 0 || h.biHeight <= 0)
    return refuse(
        SystemText(TextId::kPngWriteSize, {std::to_string(h.biWidth), std::to_string(h.biHeight)}));
  if (h.biPlanes != 1)
    return refuse(SystemText(TextId::kPngWritePlanes, {std::to_string(h.biPlanes)}));
  if (h.biCompression != 0) return refuse(std::string(SystemText(TextId::kPngWriteCompressed)));
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_PALETTE;
  int defaultColors = 0;
  switch (h.biBitCount) {
    case 1:
      bitDepth = 1, defaultColors = 2;
      break;
    case 4:
      bitDepth = 4, defaultColors = 16;
      break;
    case 8:
      bitDepth = 8, defaultColors = 256;
      break;
    case 24:
      bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB;
      break;
    default:
      return refuse(SystemText(TextId::kPngWriteDepth, {std::to_string(h.biBitCount)}));
  }
  // A PNG palette holds 256 entries at most, and a table longer than that is no sheet of ours.
  if (h.biClrUsed > 256)
    return refuse(SystemText(TextId::kPngWriteColours, {std::to_string(h.biClrUsed)}));
  const int colorCount = h.biClrUsed != 0 ? static_cast<int>(h.biClrUsed) : defaultColors;

  static_assert(std::is_trivially_destructible_v<PngJob>);
  PngJob job{};
  job.width = static_cast<png_uint_32>(h.biWidth);
  job.height = static_cast<png_uint_32>(h.biHeight);
  job.bitDepth = bitDepth;
  job.colorType = colorType;
  // Entries past 2^depth cannot be reached by any pixel, and libpng refuses a longer palette.
  job.colorCount = colorType == PNG_COLOR_TYPE_PALETTE && colorCount > (1 << bitDepth)
                       ? 1 << bitDepth
                       : colorCount;
  const RgbQuad* table = DibColorTable(image);
  for (int i = 0; colorType == PNG_COLOR_TYPE_PALETTE && i < job.colorCount; ++i)
    job.palette[i] = png_color{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
  const Coding coding = CodingFor(h.biBitCount, table, job.colorCount);
  job.filters = coding.filters;
  job.strategy = coding.strategy;
  job.level = coding.level;
  job.pixels = DibPixels(image);
  job.stride = DibStride(h.biWidth, h.biBitCount);
  job.text.compression = PNG_TEXT_COMPRESSION_NONE;
  job.text.key = const_cast<char*>("Software");
  job.text.text = const_cast<char*>(kBanner);
  job.text.text_length = sizeof kBanner - 1;

  if (!out.Open(path)) return Result::Failure(Status::kIoError, kStep, std::strerror(errno));
  job.file = out.file();
  errno = 0;
  const PngOutcome outcome = RunLibpng(&job);
  if (outcome != PngOutcome::kWritten) out.Abandon();
  switch (outcome) {
    case PngOutcome::kWritten:
      break;
    case PngOutcome::kNoWriteStruct:
      return Result::Failure(Status::kNoMemory, kStep,
                             SystemText(TextId::kPngSetupFailed, {"png_create_write_struct"}));
    case PngOutcome::kNoInfoStruct:
      return Result::Failure(Status::kNoMemory, kStep,
                             SystemText(TextId::kPngSetupFailed, {"png_create_info_struct"}));
    case PngOutcome::kNoRowTable:
      return Result::Failure(Status::kNoMemory, kStep,
                             std::string(SystemText(TextId::kPngNoRowMemory)));
    case PngOutcome::kLibpngError: {
      std::string own = job.error;
      if (job.errorErrno != 0) own.append(" (").append(std::strerror(job.errorErrno)).append(")");
      std::string why = SystemText(TextId::kLibpngError, {own});
      return Result::Failure(job.errorErrno != 0 ? Status::kIoError : Status::kBadInput, kStep,
                             std::move(why));
    }
  }
  return Result::Written(path);
}

Result WritePng(const std::uint8_t* image, const std::string& path) {
  AtomicFile out;
  Result r = WritePng(image, path, out);
  if (r.ok() && !out.Commit())
    return Result::Failure(Status::kIoError, kStep, std::strerror(errno));
  return r;
}

}  // namespace fenrik
