#include "output/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "common/atomic_file.h"
#include "imaging/dib.h"

namespace fenrik {
namespace {

constexpr char kBanner[] =
    "Fenrik Version 3.00 Pencil line art, classified and cleaned for colouring";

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
};

enum class PngOutcome { kWritten, kNoWriteStruct, kNoInfoStruct, kNoRowTable, kLibpngError };

// Plain C-like code only: libpng's error handler leaves this frame by longjmp, which must not skip
// a destructor.
PngOutcome RunLibpng(PngJob* job) {
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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

bool WritePng(const std::uint8_t* image, const std::string& path) {
  if (!image) {
    std::fprintf(stderr, "no image to convert\n");
    return false;
  }
  const BitmapInfoHeader& h = DibHeader(image);
  if (h.biWidth <= 0 || h.biHeight <= 0) {
    std::fprintf(stderr, "can't convert %d x %d bmp\n", h.biWidth, h.biHeight);
    return false;
  }
  if (h.biPlanes != 1) {
    std::fprintf(stderr, "can't convert %d planes bmp\n", h.biPlanes);
    return false;
  }
  if (h.biCompression != 0) {
    std::fprintf(stderr, "can't convert compressed bmp\n");
    return false;
  }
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
      std::fprintf(stderr, "can't convert %d bit bmp\n", h.biBitCount);
      return false;
  }
  // A PNG palette holds 256 entries at most, and a table longer than that is no sheet of ours.
  if (h.biClrUsed > 256) {
    std::fprintf(stderr, "can't convert bmp with %u colours\n", h.biClrUsed);
    return false;
  }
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
  job.pixels = DibPixels(image);
  job.stride = DibStride(h.biWidth, h.biBitCount);
  job.text.compression = PNG_TEXT_COMPRESSION_NONE;
  job.text.key = const_cast<char*>("Software");
  job.text.text = const_cast<char*>(kBanner);
  job.text.text_length = sizeof kBanner - 1;

  AtomicFile out;
  if (!out.Open(path)) {
    std::fprintf(stderr, "can't open output file\n");
    return false;
  }
  job.file = out.file();
  switch (RunLibpng(&job)) {
    case PngOutcome::kWritten:
      break;
    case PngOutcome::kNoWriteStruct:
      std::fprintf(stderr, "png_create_write_struct failed\n");
      return false;
    case PngOutcome::kNoInfoStruct:
      std::fprintf(stderr, "png_create_info_struct failed\n");
      return false;
    case PngOutcome::kNoRowTable:
      std::fprintf(stderr, "out of memory (row pointers)\n");
      return false;
    case PngOutcome::kLibpngError:  // libpng has printed its own line
      return false;
  }
  if (!out.Commit()) {
    std::fprintf(stderr, "can't write output file\n");
    return false;
  }
  return true;
}

}  // namespace fenrik
