#include "imaging/sheet_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "tests/support/readers.h"
#include "tests/support/scoped_language.h"
#include "tests/support/temp_dir.h"

// The sheet readers against independent decoders and writers: PngSuite as Pillow (and pypng for
// 16-bit colour) decodes it, TIFF and JPEG files written at test time by Pillow, tiffcp and
// ImageMagick, each converted by the rules in tests/imaging/sheet_cases.py, which applies them on
// its own. Broken, truncated and absurd files are refused with a reason and print nothing.
namespace fenrik {
namespace {

namespace fs = std::filesystem;

const fs::path kPngSuite = fs::path(FENRIK_TEST_DATA_DIR) / "pngsuite" / "png";

struct Case {
  std::string kind, group, file, arg;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Made once for all tests: the writers take a second or two.
class SheetFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    const testing::ProgramRun run =
        testing::RunProgram({FENRIK_PYTHON, FENRIK_SOURCE_DIR "/tests/imaging/sheet_cases.py",
                             kPngSuite.string(), dir_->path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(dir_->path() / "cases.txt");
    cases_ = new std::vector<Case>;
    for (std::string line; std::getline(in, line);) {
      std::istringstream ss(line);
      Case c;
      ss >> c.kind >> c.group >> c.file >> c.arg;
      cases_->push_back(c);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete cases_;
  }

  static fs::path Path(const std::string& file) {
    return fs::path(file).is_absolute() ? fs::path(file) : dir_->path() / file;
  }

  static std::vector<Case> Group(const std::string& kind, const std::string& group) {
    std::vector<Case> out;
    for (const Case& c : *cases_)
      if (c.kind == kind && c.group == group) out.push_back(c);
    EXPECT_FALSE(out.empty()) << "no " << kind << " cases in " << group;
    return out;
  }

  // Every page of a good case loads and equals its .expect file; the probe told its size first.
  static void ExpectGood(const Case& c) {
    SCOPED_TRACE(c.file);
    const fs::path path = Path(c.file);
    const SheetProbe probe = ProbeSheetFile(path);
    ASSERT_EQ(probe.result.reason, "");
    ASSERT_EQ(probe.pages.size(), std::stoul(c.arg));
    EXPECT_EQ(CountSheetPages(path), probe.pages.size());
    for (std::size_t page = 0; page < probe.pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const SheetLoadResult r = LoadSheetPage(path, probe, page);
      ASSERT_TRUE(r.dib) << r.result.reason;
      const SheetPage& listed = probe.pages[page];
      const BitmapInfoHeader& h = DibHeader(r.dib.get());
      EXPECT_EQ(listed.width, h.biWidth);
      EXPECT_EQ(listed.height, h.biHeight);
      EXPECT_EQ(listed.bits, h.biBitCount);
      EXPECT_GE(DecodedBytes(listed), DibBlockSize(r.dib.get()));
      CompareWithExpectation(r.dib.get(), dir_->path() / (fs::path(c.file).filename().string() +
                                                          "." + std::to_string(page) + ".expect"));
    }
  }

  static void CompareWithExpectation(const std::uint8_t* dib, const fs::path& expectFile) {
    const std::string e = ReadAll(expectFile);
    ASSERT_FALSE(e.empty()) << expectFile;
    std::istringstream head(e.substr(0, e.find('\n')));
    int bits = 0, width = 0, height = 0;
    std::size_t colours = 0;
    head >> bits >> width >> height >> colours;
    const BitmapInfoHeader& h = DibHeader(dib);
    ASSERT_EQ(h.biBitCount, bits);
    ASSERT_EQ(h.biWidth, width);
    ASSERT_EQ(h.biHeight, height);
    ASSERT_EQ(h.biSize, 40u);
    ASSERT_EQ(h.biCompression, 0u);
    ASSERT_EQ(h.biSizeImage, DibStride(width, bits) * static_cast<std::size_t>(height));
    const auto* p = reinterpret_cast<const std::uint8_t*>(e.data()) + e.find('\n') + 1;
    ASSERT_EQ(DibColorCount(dib), colours);
    const RgbQuad* table = DibColorTable(dib);
    for (std::size_t i = 0; i < colours; ++i, p += 3) {
      ASSERT_EQ(table[i].rgbRed, p[0]) << "entry " << i;
      ASSERT_EQ(table[i].rgbGreen, p[1]) << "entry " << i;
      ASSERT_EQ(table[i].rgbBlue, p[2]) << "entry " << i;
    }
    const std::size_t stride = DibStride(width, bits);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = DibPixels(dib) + static_cast<std::size_t>(height - 1 - y) * stride;
      for (int x = 0; x < width; ++x) {
        bool same;
        if (bits == 8) {
          same = row[x] == p[0];
        } else {
          same = row[3 * x] == p[2] && row[3 * x + 1] == p[1] && row[3 * x + 2] == p[0];
        }
        if (!same && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
        }
        p += bits / 8;
      }
      for (std::size_t pad = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8);
           pad < stride; ++pad)
        ASSERT_EQ(row[pad], 0) << "row padding";
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
  }

  static std::string Refusal(const fs::path& path) {
    const SheetProbe probe = ProbeSheetFile(path);
    if (!probe.result.reason.empty()) return probe.result.reason;
    // A page refused in the probe, or in the decoding: the first one found.
    for (std::size_t page = 0; page < probe.pages.size(); ++page) {
      const SheetLoadResult r = LoadSheetPage(path, probe, page);
      if (!r.dib) return r.result.reason.empty() ? "(empty reason)" : r.result.reason;
    }
    return {};
  }

  static testing::TempDir* dir_;
  static std::vector<Case>* cases_;
};

testing::TempDir* SheetFiles::dir_ = nullptr;
std::vector<Case>* SheetFiles::cases_ = nullptr;

// Standard error, caught in a file while the object lives.
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    return ReadAll(file_);
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

TEST_F(SheetFiles, PngSuiteEqualsPillowsDecodingByTheRules) {
  for (const Case& c : Group("good", "pngsuite")) ExpectGood(c);
}

TEST_F(SheetFiles, TiffFromIndependentWritersEqualsItsSource) {
  for (const Case& c : Group("good", "tiff")) ExpectGood(c);
}

TEST_F(SheetFiles, JpegEqualsPillowsDecoding) {
  for (const Case& c : Group("good", "jpeg")) ExpectGood(c);
}

TEST_F(SheetFiles, BrokenAbsurdAndUnmeantFilesAreRefusedByNameWithoutAWordOnStderr) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  StderrCapture err(dir_->path() / "stderr.txt");
  for (const char* group : {"pngsuite-x", "absurd", "tiff-model", "jpeg-model"}) {
    for (const Case& c : Group("bad", group)) {
      SCOPED_TRACE(c.file);
      const std::string why = Refusal(Path(c.file));
      EXPECT_NE(why, "") << "loaded";
      if (c.arg != "-") {
        EXPECT_NE(why.find(c.arg), std::string::npos) << why;
      }
    }
  }
  EXPECT_EQ(err.Stop(), "");
}

// Every format, cut short at points that lose data, and with bytes of its structure spoiled.
TEST_F(SheetFiles, TruncatedAndCorruptFilesGiveAReasonAndPrintNothing) {
  struct Spoil {
    std::string file;
    std::size_t at;  // offset of the bytes overwritten
    std::string bytes;
    std::string reason;  // in the refusal
  };
  const std::vector<std::string> whole = {
      "rgb8-contig-none.tif",      "rgb8-separate-lzw-predictor.tif",
      "grey16-strips-deflate.tif", "bilevel-group4.tif",
      "rgb8-jpeg-strips.tif",      "three-pages.tif",
      "rgb8-tiles-packbits.tif",   "rgb-baseline.jpg",
      "rgb-progressive.jpg",       "grey.jpg"};
  const std::vector<Spoil> spoiled = {
      {"src-rgb8.tif", 4, std::string("\xff\xff\xff\x7f", 4), "TIFF"},  // first directory far off
      {"src-rgb8.tif", 2, std::string("\x2b\x00", 2), "TIFF"},  // BigTIFF marker, classic header
      {"rgb-baseline.jpg", 2, std::string("\xff\xd9", 2), "JPEG"},  // image ends at once
      {"rgb-baseline.jpg", 400, std::string(64, '\xff'), "JPEG"},   // tables or data spoiled
      {"rgb8-separate-lzw-predictor.tif", 300, std::string(200, '\xff'), "TIFF"},  // LZW codes
  };
  StderrCapture err(dir_->path() / "stderr.txt");
  for (const std::string& name : whole) {
    const std::string bytes = ReadAll(Path(name));
    ASSERT_GT(bytes.size(), 64u) << name;
    for (const std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{12},
                                   bytes.size() / 3, bytes.size() / 2, bytes.size() - 16}) {
      SCOPED_TRACE(name + " cut to " + std::to_string(keep) + " bytes");
      const fs::path cut = dir_->path() / ("cut-" + name);
      WriteAll(cut, bytes.substr(0, keep));
      EXPECT_NE(Refusal(cut), "") << "loaded";
    }
  }
  for (const Spoil& s : spoiled) {
    SCOPED_TRACE(s.file + " spoiled at " + std::to_string(s.at));
    std::string bytes = ReadAll(Path(s.file));
    ASSERT_GT(bytes.size(), s.at + s.bytes.size());
    bytes.replace(s.at, s.bytes.size(), s.bytes);
    const fs::path bad = dir_->path() / ("spoiled-" + s.file);
    WriteAll(bad, bytes);
    const std::string why = Refusal(bad);
    EXPECT_NE(why.find(s.reason), std::string::npos) << why;
  }
  // PngSuite's own files with a chunk's data changed under its checksum.
  for (const char* name : {"basn2c08.png", "basi0g16.png", "basn3p04.png"}) {
    SCOPED_TRACE(name);
    std::string bytes = ReadAll(kPngSuite / name);
    ASSERT_GT(bytes.size(), 100u);
    bytes[bytes.size() / 2] ^= 0x55;
    const fs::path bad = dir_->path() / (std::string("spoiled-") + name);
    WriteAll(bad, bytes);
    EXPECT_NE(Refusal(bad).find("PNG"), std::string::npos);
  }
  EXPECT_EQ(err.Stop(), "");
}

TEST_F(SheetFiles, FormatIsToldByTheFirstBytesNeverByTheName) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  const fs::path png = dir_->path() / "named.bmp";
  fs::copy_file(kPngSuite / "basn2c08.png", png, fs::copy_options::overwrite_existing);
  const SheetProbe asPng = ProbeSheetFile(png);
  EXPECT_EQ(asPng.format, SheetFormat::kPng);
  EXPECT_TRUE(LoadSheetFile(png).dib);

  const fs::path tiff = dir_->path() / "named.jpg";
  fs::copy_file(Path("three-pages.tif"), tiff, fs::copy_options::overwrite_existing);
  EXPECT_EQ(ProbeSheetFile(tiff).format, SheetFormat::kTiff);

  struct Unknown {
    std::string name, bytes, reason;
  };
  for (const Unknown& u : std::vector<Unknown>{
           {"text.png", "just some words\n", "not a BMP, PNG, TIFF or JPEG image"},
           {"gif.tif", "GIF89a\x01\x00\x01\x00", "not a BMP, PNG, TIFF or JPEG image"},
           {"empty.bmp", "", "empty"}}) {
    SCOPED_TRACE(u.name);
    WriteAll(dir_->path() / u.name, u.bytes);
    const SheetProbe p = ProbeSheetFile(dir_->path() / u.name);
    EXPECT_EQ(p.format, SheetFormat::kUnknown);
    EXPECT_TRUE(p.pages.empty());
    EXPECT_NE(p.result.reason.find(u.reason), std::string::npos) << p.result.reason;
    EXPECT_NE(LoadSheetFile(dir_->path() / u.name).result.reason, "");
  }
}

TEST_F(SheetFiles, BmpSheetsComeAsTheBmpCodecGivesThem) {
  // Pillow's 8-bit BMP of the grey source: the same DIB as LoadBmpFile, through the probe.
  const fs::path bmp = dir_->path() / "grey.bmp";
  testing::RunPython(
      "from PIL import Image; "
      "Image.open(__import__('sys').argv[1]).save(__import__('sys').argv[2])",
      {Path("src-grey8.tif").string(), bmp.string()});
  const SheetProbe probe = ProbeSheetFile(bmp);
  ASSERT_EQ(probe.result.reason, "");
  EXPECT_EQ(probe.format, SheetFormat::kBmp);
  ASSERT_EQ(probe.pages.size(), 1u);
  EXPECT_EQ(probe.pages[0].bits, 8);
  const SheetLoadResult viaSheet = LoadSheetPage(bmp, probe, 0);
  const BmpLoadResult viaBmp = LoadBmpFile(bmp);
  ASSERT_TRUE(viaSheet.dib && viaBmp.dib);
  ASSERT_EQ(DibBlockSize(viaSheet.dib.get()), DibBlockSize(viaBmp.dib.get()));
  EXPECT_EQ(std::memcmp(viaSheet.dib.get(), viaBmp.dib.get(), DibBlockSize(viaBmp.dib.get())), 0);
  // and the picture of the TIFF it came from.
  CompareWithExpectation(viaSheet.dib.get(), dir_->path() / "src-grey8.tif.0.expect");
}

TEST_F(SheetFiles, AFileChangedSinceItWasListedIsRefused) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  const fs::path f = dir_->path() / "changing.tif";
  fs::copy_file(Path("three-pages.tif"), f, fs::copy_options::overwrite_existing);
  const SheetProbe probe = ProbeSheetFile(f);
  ASSERT_EQ(probe.pages.size(), 3u);
  struct Change {
    fs::path with;
    std::size_t page;
    std::string reason;
  };
  for (const Change& c : std::vector<Change>{
           {Path("src-rgb8.tif"), 0, "changed"},     // page 1 is now another size and depth
           {Path("src-grey8.tif"), 2, "no longer"},  // one page left
           {kPngSuite / "basn2c08.png", 0, "no longer a TIFF"}}) {
    SCOPED_TRACE(c.with.string());
    fs::copy_file(c.with, f, fs::copy_options::overwrite_existing);
    const SheetLoadResult r = LoadSheetPage(f, probe, c.page);
    EXPECT_FALSE(r.dib);
    EXPECT_NE(r.result.reason.find(c.reason), std::string::npos) << r.result.reason;
  }
}

TEST_F(SheetFiles, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  const fs::path fifo = dir_->path() / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(ProbeSheetFile(fifo).result.reason.find("not a regular file"), std::string::npos);
  EXPECT_NE(ProbeSheetFile(dir_->path()).result.reason.find("not a regular file"),
            std::string::npos);
  EXPECT_NE(ProbeSheetFile(dir_->path() / "absent.png").result.reason.find("cannot open"),
            std::string::npos);
  // Counted as one sheet each, so that the failure is met when the sheet's turn comes.
  EXPECT_EQ(CountSheetPages(fifo), 1u);
  EXPECT_EQ(CountSheetPages(dir_->path() / "absent.tif"), 1u);
}

// Stacks of pages: Pillow's 2000-page file is listed in one walk, each page found again by its own
// directory; a chain that loops back is read up to the loop and told; a file of more directories
// than a run takes is refused by name (a chain of tiny directories written by struct, as no
// writer makes one quickly).
TEST_F(SheetFiles, StacksOfPagesAreListedOnceLoopsAreToldAndTooManyPagesRefused) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  const fs::path stack = dir_->path() / "stack-2000.tif", loop = dir_->path() / "loop.tif",
                 many = dir_->path() / "many.tif";
  testing::RunPython(
      "import sys, struct\nfrom PIL import Image\n"
      "pages = [Image.new('RGB', (8, 8), (i % 256, i // 256, 7)) for i in range(2000)]\n"
      "pages[0].save(sys.argv[1], save_all=True, append_images=pages[1:])\n"
      "pages[0].save(sys.argv[2], save_all=True, append_images=pages[1:3])\n"
      "b = bytearray(open(sys.argv[2], 'rb').read())\n"
      "at, offs = struct.unpack_from('<I', b, 4)[0], []\n"
      "while at:\n"
      "  offs.append(at); nxt = at + 2 + 12 * struct.unpack_from('<H', b, at)[0]\n"
      "  at = struct.unpack_from('<I', b, nxt)[0]\n"
      "struct.pack_into('<I', b, nxt, offs[1])\n"  // page 3 leads back to page 2
      "open(sys.argv[2], 'wb').write(b)\n"
      "n = 10001; ifd = 2 + 9 * 12 + 4; out = bytearray(b'II*\\0' + struct.pack('<I', 72))\n"
      "out += bytes(64)\n"
      "for i in range(n):\n"
      "  at = 72 + i * ifd; nxt = at + ifd if i + 1 < n else 0\n"
      "  e = [(256, 4, 8), (257, 4, 8), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 8),\n"
      "       (277, 3, 1), (278, 4, 8), (279, 4, 64)]\n"
      "  out += struct.pack('<H', len(e)) + b''.join(struct.pack('<HHII', t, k, 1, v)\n"
      "         if k == 4 else struct.pack('<HHIHH', t, k, 1, v, 0) for t, k, v in e)\n"
      "  out += struct.pack('<I', nxt)\n"
      "open(sys.argv[3], 'wb').write(out)\n",
      {stack.string(), loop.string(), many.string()});

  const SheetProbe probe = ProbeSheetFile(stack);
  ASSERT_EQ(probe.result.reason, "");
  EXPECT_EQ(probe.warning, "");
  ASSERT_EQ(probe.pages.size(), 2000u);
  EXPECT_EQ(CountSheetPages(probe), 2000u);
  for (const std::size_t page :
       {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{1999}}) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const SheetLoadResult r = LoadSheetPage(stack, probe, page);
    ASSERT_TRUE(r.dib) << r.result.reason;
    const std::uint8_t* bgr = DibPixels(r.dib.get());
    EXPECT_EQ(bgr[2], page % 256);
    EXPECT_EQ(bgr[1], page / 256);
    EXPECT_EQ(bgr[0], 7);
  }

  const SheetProbe looping = ProbeSheetFile(loop);
  ASSERT_EQ(looping.result.reason, "");
  EXPECT_EQ(looping.pages.size(), 3u);
  EXPECT_NE(looping.warning.find("after page 3"), std::string::npos) << looping.warning;
  EXPECT_NE(looping.warning.find("loop"), std::string::npos) << looping.warning;
  EXPECT_TRUE(LoadSheetPage(loop, looping, 2).dib);

  const SheetProbe tooMany = ProbeSheetFile(many);
  EXPECT_TRUE(tooMany.pages.empty());
  EXPECT_NE(tooMany.result.reason.find("10000"), std::string::npos) << tooMany.result.reason;
  EXPECT_NE(tooMany.result.reason.find("TIFF"), std::string::npos) << tooMany.result.reason;
}

// Tiles far larger than their image are a damaged file, told from the header; a tile taller than
// a small image is decoded only as far as the image goes, so what is held stays the image's size.
TEST_F(SheetFiles, TilesAreHeldToTheirImage) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  const fs::path bombs = dir_->path() / "bombs";
  fs::create_directories(bombs);
  const testing::ProgramRun made = testing::RunProgram(
      {FENRIK_PYTHON, FENRIK_SOURCE_DIR "/tests/support/bombs.py", bombs.string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  for (const char* name : {"tile-65536.tif", "tile-32768.tif"}) {
    SCOPED_TRACE(name);
    const SheetProbe probe = ProbeSheetFile(bombs / name);
    ASSERT_EQ(probe.pages.size(), 1u) << probe.result.reason;
    EXPECT_NE(probe.pages[0].refusal.find("1 x 1: a damaged file"), std::string::npos)
        << probe.pages[0].refusal;
    EXPECT_FALSE(LoadSheetPage(bombs / name, probe, 0).dib);
  }
  // A 20 × 5 image in one 256 × 256 tile, as tiffcp cuts a small image.
  const fs::path small = dir_->path() / "small-tiled.tif";
  testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "Image.new('RGB', (20, 5), (10, 20, 30)).save(sys.argv[1] + '.src.tif')\n",
      {small.string()});
  const testing::ProgramRun tiled = testing::RunProgram(
      {"tiffcp", "-t", "-w", "256", "-l", "256", small.string() + ".src.tif", small.string()});
  ASSERT_EQ(tiled.exitCode, 0) << tiled.output;
  const SheetProbe probe = ProbeSheetFile(small);
  ASSERT_EQ(probe.pages.size(), 1u) << probe.result.reason;
  const SheetProbe stripped = ProbeSheetFile(small.string() + ".src.tif");
  ASSERT_EQ(stripped.pages.size(), 1u) << stripped.result.reason;
  EXPECT_LT(probe.pages[0].decodeBuffer, stripped.pages[0].decodeBuffer + 256u * 256u * 3u / 4)
      << "a whole tile counted";
  const SheetLoadResult r = LoadSheetPage(small, probe, 0);
  ASSERT_TRUE(r.dib) << r.result.reason;
  EXPECT_EQ(DibPixels(r.dib.get())[2], 10);
}

}  // namespace
}  // namespace fenrik
