/*
 * Loads a mixed set of sheet files alone, then again from eight threads, and compares the bytes
 * and reason text of their pages. Both passes go through LoadAll, so a plain != on its lists finds
 * a difference. The lone results are complete before the first thread starts and are only read
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "imaging/sheet_file.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

// The outcome of one page, held by value so that two loads can be compared after their images are
// gone.
struct PageLoad {
  std::vector<std::uint8_t> block;  // empty when refused
  std::string error;
  bool operator==(const PageLoad&) const = default;
};

// A file refused by the probe gives a single entry with the reason and no bytes, so refusals are
// compared like loaded pages. Otherwise there is one entry per page, in page order.
std::vector<PageLoad> LoadAll(const std::string& path) {
  std::vector<PageLoad> out;
  const SheetProbe probe = ProbeSheetFile(path);
  if (!probe.result.ok()) return {PageLoad{{}, probe.result.reason}};
  for (std::size_t p = 0; p < probe.pages.size(); ++p) {
    const SheetLoadResult r = LoadSheetPage(path, probe, p);
    PageLoad l{{}, r.result.reason};
    if (r.dib) l.block.assign(r.dib.get(), r.dib.get() + DibBlockSize(r.dib.get()));
    out.push_back(std::move(l));
  }
  return out;
}

// Workers read PNG, TIFF and JPEG sheets, sound and broken, at once: the readers keep their
// messages per file, so each gets what the same file gives alone, reasons included.
TEST(SheetFilesThreads, WorkersReadEveryFormatAtOnce) {
  testing::TempDir dir;
  // The script has to succeed first: the sheets named below without the pngsuite folder are read
  // from the folder it is given.
  const testing::ProgramRun made =
      testing::RunProgram({FENRIK_PYTHON, FENRIK_SOURCE_DIR "/tests/imaging/sheet_cases.py",
                           FENRIK_TEST_DATA_DIR "/pngsuite/png", dir.path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::vector<std::string> files;
  for (const char* name : {"three-pages.tif", "rgb8-jpeg-tiles.tif", "bilevel-group4.tif",
                           "rgb16-separate-tiles-lzw.tif", "cmyk.tif", "huge.tif",
                           "rgb-baseline.jpg", "rgb-progressive.jpg", "cmyk.jpg"})
    files.push_back(dir / name);
  for (const char* name :
       {"basi6a16.png", "basn3p04.png", "tbrn2c08.png", "xcsn0g01.png", "xd3n2c08.png"})
    files.push_back((fs::path(FENRIK_TEST_DATA_DIR) / "pngsuite" / "png" / name).string());
  // A truncated copy of each of a few, so errors and warnings come from every library at once.
  for (const char* name : {"rgb8-separate-lzw-predictor.tif", "grey.jpg"}) {
    const fs::path from = dir / name;
    const fs::path to = dir / (std::string("cut-") + name);
    fs::copy_file(from, to);
    // Keeps the first two thirds, rounded down: 1000 bytes become 666.
    fs::resize_file(to, fs::file_size(from) * 2 / 3);
    files.push_back(to.string());
  }

  std::vector<std::vector<PageLoad>> alone;
  for (const std::string& f : files) alone.push_back(LoadAll(f));

  constexpr int kWorkers = 8, kRounds = 3;
  std::vector<int> failures(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < files.size(); ++i) {
          // Each worker starts at a different file and wraps round, so the formats mix: with 16
          // files, worker 7 reads 7 to 15 and then 0 to 6.
          const std::size_t f = (i + static_cast<std::size_t>(w)) % files.size();
          if (LoadAll(files[f]) != alone[f]) ++failures[w];
        }
    });
  for (std::thread& t : workers) t.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[w], 0) << "worker " << w;
}

}  // namespace
}  // namespace fenrik
