/*
 * Builds one set of sample files and times how fast they are read back. The first benchmark to ask
 * for the files synthesizes a sheet in memory and encodes it in every format under a temporary
 * folder; later benchmarks share that set, and the folder is removed at normal exit. Each
 * benchmark looks up its file by a key such as "tiff-lzw", decodes it in full on every iteration,
 * and reports throughput against the file's size on disk, so a sheet load and a plain library
 * decode of the same file compare directly.
 */
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "imaging/bmp_file.h"
#include "imaging/dib.h"
#include "imaging/sheet_file.h"
#include "tools/sheet_synth.h"

// The synthetic A4 300 dpi sheet (2480 × 3508, 24 bits) saved as BMP, PNG, TIFF (uncompressed,
// LZW with predictor, Deflate, 16 bits a channel) and JPEG, each loaded as a sheet; beside them,
// libpng's, libtiff's and libjpeg's own plain decode of the same files into a buffer, in the same
// run. The files are written here by the libraries directly, not by the readers under test.
namespace {

namespace fs = std::filesystem;

// Owns the in-memory sheet and the folder of files encoded from it. The writers take their pixels
// and size from sheet, width and height, so those are set before the first writer runs.
struct Files {
  fenrik::UniqueDib sheet;
  int width = 0, height = 0;
  std::map<std::string, std::string> path;
  fs::path dir;

  Files() {
    sheet = fenrik::SynthesizeSheet(fenrik::A4Sheet(300));
    if (!sheet) std::abort();
    width = fenrik::DibHeader(sheet.get()).biWidth;
    height = fenrik::DibHeader(sheet.get()).biHeight;
    // The process id keeps two runs at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("fenrik-bench-sheets-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path["bmp"] = (dir / "sheet.bmp").string();
    // The BMP alone goes through the project's own writer; the other formats use the writers
    // below.
    if (!fenrik::WriteBmpFile(sheet.get(), path["bmp"]).ok()) std::abort();
    // The assignment yields the stored string, so one expression both records the path under its
    // key and hands it to the writer.
    WritePng(path["png"] = (dir / "sheet.png").string());
    WriteTiff(path["tiff"] = (dir / "sheet.tif").string(), COMPRESSION_NONE, 8);
    WriteTiff(path["tiff-lzw"] = (dir / "sheet-lzw.tif").string(), COMPRESSION_LZW, 8);
    WriteTiff(path["tiff-deflate"] = (dir / "sheet-deflate.tif").string(),
              COMPRESSION_ADOBE_DEFLATE, 8);
    WriteTiff(path["tiff-16"] = (dir / "sheet-16.tif").string(), COMPRESSION_NONE, 16);
    WriteJpeg(path["jpeg"] = (dir / "sheet.jpg").string());
  }
  ~Files() {
    // The error_code overload reports a failed removal instead of throwing, and a throw out of a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Row y from the top as R, G, B.
  std::vector<std::uint8_t> Rgb(int y) const {
    // DIB rows are stored bottom-up, so row 0 from the top is the last in memory: with height
    // 3508, y = 0 reads stored row 3507. The stride, not width * 3, steps between rows because DIB
    // rows are padded to four bytes.
    const std::uint8_t* row =
        fenrik::DibPixels(sheet.get()) +
        static_cast<std::size_t>(height - 1 - y) * fenrik::DibStride(width, 24);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
      // DIB pixels are stored blue, green, red; swapping the outer two gives the order the three
      // encoders are told to expect.
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
    return out;
  }

  void WritePng(const std::string& p) const {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failure in any later png call of this
    // method ends in the abort.
    if (!f || !png || !info || setjmp(png_jmpbuf(png))) std::abort();
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, Rgb(y).data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }

  void WriteTiff(const std::string& p, int compression, int bits) const {
    TIFF* t = TIFFOpen(p.c_str(), "w");
    if (!t) std::abort();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // The predictor tag belongs to the LZW and Deflate codecs, so it can be set only after the
    // compression tag has selected one.
    if (compression != COMPRESSION_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default strip size is worked out from the bytes in a row, so width, bits and samples
    // must already be set.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      std::vector<std::uint8_t> row = Rgb(y);
      void* data = row.data();
      if (bits == 16) {
        // Multiplying by 257 repeats the byte in both halves and spans the full 16-bit range: 0
        // stays 0, 128 becomes 32896, 255 becomes 65535.
        for (std::size_t i = 0; i < row.size(); ++i)
          wide[i] = static_cast<std::uint16_t>(row[i] * 257);
        data = wide.data();
      }
      if (TIFFWriteScanline(t, data, static_cast<std::uint32_t>(y), 0) < 0) std::abort();
    }
    TIFFClose(t);
  }

  void WriteJpeg(const std::string& p) const {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be in place before the compressor is created, since creation can
    // already report errors. The standard one prints a message and exits the process.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so this follows in_color_space, and the
    // quality call then adjusts the tables it set up.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; ++y) {
      std::vector<std::uint8_t> row = Rgb(y);
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
  }
};

// Creates the whole set on the first call, even when a filter selects a single benchmark. The
// benchmarks call it before their timed loop, so the encoding is not measured.
Files& TheFiles() {
  static Files files;
  return files;
}

// Counts encoded bytes, not pixels, so rates of differently compressed files do not compare; use
// the times for that.
void Report(benchmark::State& state, const std::string& file) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(file)));
}

// Through the sheet API, as the tool loads its inputs: probe, then decode.
void BM_LoadSheet(benchmark::State& state, const char* kind) {
  const std::string& file = TheFiles().path.at(kind);
  for (auto _ : state) {
    // The result lives inside the loop body, so releasing the sheet is timed along with loading
    // it.
    fenrik::SheetLoadResult r = fenrik::LoadSheetFile(file);
    if (!r.dib) state.SkipWithError(r.result.reason.c_str());
    benchmark::DoNotOptimize(r.dib.get());
  }
  Report(state, file);
}
// The second argument names the benchmark in the output; the third is the key into path, and at()
// throws if the two tables of keys disagree.
BENCHMARK_CAPTURE(BM_LoadSheet, bmp, "bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSheet, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSheet, tiff, "tiff")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSheet, tiff_lzw, "tiff-lzw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSheet, tiff_deflate, "tiff-deflate")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSheet, tiff_16, "tiff-16")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSheet, jpeg, "jpeg")->Unit(benchmark::kMillisecond);

// libpng alone: every row decoded into one buffer, no conversion.
void BM_LibpngDecode(benchmark::State& state) {
  const std::string& file = TheFiles().path.at("png");
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!f || !png || !info || setjmp(png_jmpbuf(png))) std::abort();
    png_init_io(png, f);
    png_read_info(png, info);
    // With no transformations requested, rows arrive as stored: 2480 * 3 = 7440 bytes each, about
    // 26 MB for 3508 rows. Allocating that buffer is part of the timing.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 rows = png_get_image_height(png, info);
    std::vector<std::uint8_t> image(rowBytes * rows);
    for (png_uint_32 y = 0; y < rows; ++y) png_read_row(png, image.data() + y * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    benchmark::DoNotOptimize(image.data());
  }
  Report(state, file);
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

// libtiff alone: every strip decoded into one buffer.
void BM_LibtiffDecode(benchmark::State& state, const char* kind) {
  const std::string& file = TheFiles().path.at(kind);
  for (auto _ : state) {
    // The "m" turns off memory mapping, so the file is read through ordinary reads.
    TIFF* t = TIFFOpen(file.c_str(), "rm");
    if (!t) std::abort();
    const tmsize_t stripBytes = TIFFStripSize(t);
    const std::uint32_t strips = TIFFNumberOfStrips(t);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(stripBytes) * strips);
    // Each strip gets a full-size slot, so a shorter last strip still fits; -1 asks for the whole
    // strip. Samples of the 16-bit file stay 16 bits wide, which doubles the buffer.
    for (std::uint32_t s = 0; s < strips; ++s)
      if (TIFFReadEncodedStrip(t, s, image.data() + static_cast<std::size_t>(stripBytes) * s, -1) <
          0)
        std::abort();
    TIFFClose(t);
    benchmark::DoNotOptimize(image.data());
  }
  Report(state, file);
}
BENCHMARK_CAPTURE(BM_LibtiffDecode, tiff, "tiff")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibtiffDecode, tiff_lzw, "tiff-lzw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibtiffDecode, tiff_deflate, "tiff-deflate")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibtiffDecode, tiff_16, "tiff-16")->Unit(benchmark::kMillisecond);

// libjpeg alone: every scanline into one buffer.
void BM_LibjpegDecode(benchmark::State& state) {
  const std::string& file = TheFiles().path.at("jpeg");
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) std::abort();
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output dimensions are valid only once decompression has started.
    const std::size_t rowBytes = static_cast<std::size_t>(d.output_width) * d.output_components;
    std::vector<std::uint8_t> image(rowBytes * d.output_height);
    // jpeg_read_scanlines advances output_scanline, which both picks the next row's place in the
    // buffer and ends the loop.
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = image.data() + rowBytes * d.output_scanline;
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    benchmark::DoNotOptimize(image.data());
  }
  Report(state, file);
}
BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stand outside the namespace.
BENCHMARK_MAIN();
