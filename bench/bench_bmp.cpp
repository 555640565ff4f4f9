/*
 * Times the BMP loader and writer beside plain reads and writes of the same number of bytes. The
 * four benchmarks share one sheet, built on first use and written to a temporary file that both
 * read benchmarks open. Each reports bytes from that file's size, so their throughputs compare
 * directly.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "imaging/dib.h"

// An A4 sheet at 300 dpi, 24 bits: loading and writing it against a plain read of the same file.
namespace {

constexpr int kWidth = 2480, kHeight = 3508;

struct Sheet {
  fenrik::UniqueDib dib;
  std::string path, outPath;
  std::size_t fileBytes = 0;

  // The process id in both names keeps runs going on at the same time from using each other's
  // files.
  Sheet() {
    dib = fenrik::CreateDib(kWidth, kHeight, 24);
    const std::size_t stride = fenrik::DibStride(kWidth, 24);
    std::uint8_t* px = fenrik::DibPixels(dib.get());
    // Fills whole rows with varied bytes: at y = 1, i = 64 it is (448 + 13) ^ 2 = 463, stored as
    // 207.
    for (int y = 0; y < kHeight; ++y)
      for (std::size_t i = 0; i < stride; ++i)
        px[y * stride + i] = static_cast<std::uint8_t>((i * 7 + y * 13) ^ (i >> 5));
    const auto dir = std::filesystem::temp_directory_path();
    path = (dir / ("fenrik-bench-" + std::to_string(getpid()) + ".bmp")).string();
    outPath = (dir / ("fenrik-bench-out-" + std::to_string(getpid()) + ".bmp")).string();
    if (!fenrik::WriteBmpFile(dib.get(), path).ok()) std::abort();
    fileBytes = std::filesystem::file_size(path);
  }
  ~Sheet() {
    std::remove(path.c_str());
    std::remove(outPath.c_str());
  }
};

// Built on the first call, which each benchmark makes before its timed loop; destroyed at normal
// exit, which removes both files.
Sheet& TheSheet() {
  static Sheet sheet;
  return sheet;
}

void BM_PlainRead(benchmark::State& state) {
  Sheet& s = TheSheet();
  // Allocated once outside the loop, so the baseline times only opening, reading and closing.
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[s.fileBytes]);
  for (auto _ : state) {
    std::FILE* f = std::fopen(s.path.c_str(), "rb");
    const std::size_t got = std::fread(buffer.get(), 1, s.fileBytes, f);
    std::fclose(f);
    if (got != s.fileBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.fileBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_LoadBmpFile(benchmark::State& state) {
  Sheet& s = TheSheet();
  for (auto _ : state) {
    // The result lives for one iteration, so releasing the image is timed along with loading it.
    fenrik::BmpLoadResult r = fenrik::LoadBmpFile(s.path);
    if (!r.dib) state.SkipWithError(r.result.reason.c_str());
    benchmark::DoNotOptimize(r.dib.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.fileBytes));
}
BENCHMARK(BM_LoadBmpFile)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  Sheet& s = TheSheet();
  std::vector<std::uint8_t> bytes(s.fileBytes, 0x5A);
  for (auto _ : state) {
    std::FILE* f = std::fopen(s.outPath.c_str(), "wb");
    const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // fclose is checked too, since buffered bytes may reach the file only then.
    if (std::fclose(f) != 0 || put != bytes.size()) state.SkipWithError("short write");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.fileBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

// Writes the image in memory over the same output file in each iteration, so no loading is timed.
void BM_WriteBmpFile(benchmark::State& state) {
  Sheet& s = TheSheet();
  for (auto _ : state)
    if (!fenrik::WriteBmpFile(s.dib.get(), s.outPath).ok()) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.fileBytes));
}
BENCHMARK(BM_WriteBmpFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
