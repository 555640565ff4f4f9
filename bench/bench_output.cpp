// Writing the outputs of one A4 sheet at 300 dpi: the PNG writer against a bare fwrite of the same
// bytes, and the line mask against a bare pass that reads the sheet and writes a byte per pixel.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/convert.h"
#include "imaging/dib.h"
#include "imaging/image_view.h"
#include "imaging/png_writer.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/line_mask.h"
#include "lineart/thin.h"
#include "output/save_image.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;

// Pencil strokes on paper: wavy dark lines, a few red ones, and grain in the paper, so the
// compressor meets what a real sheet gives it. Value: 0 paper, 1 main line, 2 boundary line.
int StrokeAt(int x, int y) {
  const int band = (y + static_cast<int>(40 * std::sin(x / 90.0))) % 140;
  if (band < 3) return 1;
  const int column = (x + static_cast<int>(30 * std::sin(y / 70.0))) % 310;
  if (column < 2) return 1;
  if ((x + y) % 997 < 2) return 2;
  return 0;
}

UniqueDib MakeSheet24() {
  UniqueDib sheet(CreateDib(kWidth, kHeight, 24));
  const std::size_t stride = DibStride(kWidth, 24);
  unsigned grain = 12345;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = DibPixels(sheet.get()) + y * stride;
    for (int x = 0; x < kWidth; ++x) {
      grain = grain * 1103515245 + 12345;
      const int n = (grain >> 16) % 12;
      std::uint8_t* p = row + 3 * x;
      switch (StrokeAt(x, y)) {
        case 1:
          p[0] = 60 + n, p[1] = 58 + n, p[2] = 62 + n;
          break;
        case 2:
          p[0] = 50 + n, p[1] = 40 + n, p[2] = 220 + n;
          break;
        default:
          p[0] = 235 + n, p[1] = 238 + n, p[2] = 240 + n;
      }
    }
  }
  return sheet;
}

UniqueDib MakeClassified() {
  UniqueDib image(CreateDib(kWidth, kHeight, 8));
  const std::size_t stride = DibStride(kWidth, 8);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      DibPixels(image.get())[y * stride + x] =
          static_cast<std::uint8_t>(kBackgroundIndex + StrokeAt(x, y));
  return image;
}

const std::uint8_t* Classified8() {
  static UniqueDib image = MakeClassified();
  return image.get();
}

const std::uint8_t* Classified4() {
  static UniqueDib image = [] {
    UniqueDib packed(CreateDib(kWidth, kHeight, 4));
    PackTo4Bit(Classified8(), packed.get());
    return packed;
  }();
  return image.get();
}

const std::uint8_t* Sheet24() {
  static UniqueDib sheet = MakeSheet24();
  return sheet.get();
}

// Output files go to a folder of their own, removed when the program ends.
struct ScratchDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("fenrik-bench-" + std::to_string(getpid()));
  ScratchDir() { std::filesystem::create_directories(path); }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::string Scratch(const char* name) {
  static const ScratchDir dir;
  return (dir.path / name).string();
}

void WritePngOf(benchmark::State& state, const std::uint8_t* image) {
  const std::string path = Scratch("out.png");
  for (auto _ : state)
    if (!WritePng(image, path).ok()) state.SkipWithError("write failed");
  state.SetBytesProcessed(state.iterations() * DibBlockSize(image));
}

// The floor: the same block put into a file as it is.
void PlainWriteOf(benchmark::State& state, const std::uint8_t* image) {
  const std::string path = Scratch("out.raw");
  const std::size_t bytes = DibBlockSize(image);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(image, 1, bytes, f) != bytes) state.SkipWithError("write failed");
    if (f) std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_WritePng8Bit(benchmark::State& state) { WritePngOf(state, Classified8()); }
void BM_PlainWrite8Bit(benchmark::State& state) { PlainWriteOf(state, Classified8()); }
void BM_WritePng4Bit(benchmark::State& state) { WritePngOf(state, Classified4()); }
void BM_PlainWrite4Bit(benchmark::State& state) { PlainWriteOf(state, Classified4()); }
BENCHMARK(BM_WritePng8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePng4Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite4Bit)->Unit(benchmark::kMillisecond);

// The four kinds of PNG output of a real sheet's job (the synthetic A4 sheet classified with the
// boundary line thinned and cleaned; its mask): each written by WritePng and by libpng with its
// defaults (every filter tried per row, zlib's default level and matching), with the file sizes.
enum Kind { kIndex4 = 0, kIndex8 = 1, kFullColour = 2, kGreyMask = 3 };

const std::uint8_t* KindImage(int kind) {
  static const UniqueDib sheet = SynthesizeSheet(A4Sheet(300, 24, 7));
  static const UniqueDib index8 = [] {
    UniqueDib c =
        ClassifySheet(ViewOfDib(sheet.get()), {200, 200, 200}, {0x000000, 0x0000FF, 0xFFFFFF}, 0);
    ThinLine(c.get(), kBoundaryLineIndex, kBackgroundIndex);
    CleanStrayPixels(c.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex);
    return c;
  }();
  static const UniqueDib index4 = [] {
    UniqueDib packed(CreateDib(DibWidth(index8.get()), DibHeight(index8.get()), 4));
    PackTo4Bit(index8.get(), packed.get());
    return packed;
  }();
  static const UniqueDib full = [] {
    UniqueDib rgb(CreateDib(DibWidth(index8.get()), DibHeight(index8.get()), 24));
    ExpandTo24Bit(index8.get(), rgb.get());
    return rgb;
  }();
  static const UniqueDib mask = MakeLineMask(ViewOfDib(sheet.get()), false, {200, 200, 200}, false);
  switch (kind) {
    case kIndex4:
      return index4.get();
    case kIndex8:
      return index8.get();
    case kFullColour:
      return full.get();
    default:
      return mask.get();
  }
}

// libpng left at its defaults, writing the same rows and chunks as WritePng: the reference.
bool WritePngDefaults(const std::uint8_t* dib, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  const BitmapInfoHeader& h = DibHeader(dib);
  const bool rgb = h.biBitCount == 24;
  png_init_io(png, f);
  png_set_IHDR(png, info, h.biWidth, h.biHeight, rgb ? 8 : h.biBitCount,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  const int entries = rgb ? 0 : 1 << h.biBitCount;
  for (int i = 0; i < entries; ++i)
    palette[i] = png_color{DibColorTable(dib)[i].rgbRed, DibColorTable(dib)[i].rgbGreen,
                           DibColorTable(dib)[i].rgbBlue};
  if (!rgb) png_set_PLTE(png, info, palette, entries);
  png_write_info(png, info);
  png_set_bgr(png);
  const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
  for (int y = h.biHeight - 1; y >= 0; --y)
    png_write_row(png, const_cast<png_bytep>(DibPixels(dib) + y * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// Args: the kind, then 0 for WritePng or 1 for libpng's defaults.
void BM_PngKinds(benchmark::State& state) {
  const std::uint8_t* image = KindImage(static_cast<int>(state.range(0)));
  const bool defaults = state.range(1) == 1;
  const std::string path = Scratch(defaults ? "kind-defaults.png" : "kind.png");
  for (auto _ : state) {
    const bool ok = defaults ? WritePngDefaults(image, path) : WritePng(image, path).ok();
    if (!ok) state.SkipWithError("write failed");
  }
  state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1000.0;
}
BENCHMARK(BM_PngKinds)
    ->ArgNames({"kind", "libpng_defaults"})
    ->ArgsProduct({{kIndex4, kIndex8, kFullColour, kGreyMask}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The floor for the mask: read every sheet byte, write one byte per pixel, no file.
void BM_PlainPass(benchmark::State& state) {
  const std::uint8_t* pixels = DibPixels(Sheet24());
  const std::size_t stride = DibStride(kWidth, 24);
  std::vector<std::uint8_t> out(std::size_t{kWidth} * kHeight);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      const std::uint8_t* row = pixels + y * stride;
      std::uint8_t* dst = out.data() + std::size_t{kWidth} * y;
      for (int x = 0; x < kWidth; ++x)
        dst[x] = static_cast<std::uint8_t>(row[3 * x] ^ row[3 * x + 1] ^ row[3 * x + 2]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

// The mask built and swept in memory, on the synthetic A4 sheet the job benchmarks use; arg:
// rotate.
void BM_MaskBuild(benchmark::State& state) {
  static const UniqueDib sheet = SynthesizeSheet(A4Sheet(300, 24, 7));
  for (auto _ : state)
    benchmark::DoNotOptimize(MakeLineMask(ViewOfDib(sheet.get()), state.range(0) == 1,
                                          Thresholds{200, 200, 200}, false));
}
BENCHMARK(BM_MaskBuild)->ArgName("rotate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Mask built, swept and saved; args: rotate, then 0 for a BMP file (almost a bare write) or 1
// for the PNG-coded ".orl".
void BM_MakeLineMask(benchmark::State& state) {
  const int rotate = static_cast<int>(state.range(0));
  const std::string path = Scratch(state.range(1) ? "mask.orl" : "mask.bmp");
  const std::uint8_t* sheet = Sheet24();
  for (auto _ : state) {
    UniqueDib mask = MakeLineMask(ViewOfDib(sheet), rotate == 1, Thresholds{160, 160, 160}, false);
    if (!mask || !SaveImage(mask.get(), path).ok()) state.SkipWithError("mask not written");
  }
}
BENCHMARK(BM_MakeLineMask)
    ->ArgNames({"rotate", "png"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenrik

BENCHMARK_MAIN();
