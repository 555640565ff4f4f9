/*
 * Writes DIBs of each supported depth as PNG files and has pngcheck and Pillow read them back, so
 * the writer is never judged by its own code. FillPattern or a drawn picture supplies the pixels,
 * WritePng makes the file in a temporary folder, and ExpectedDecode prints what kDecode should
 * print for the same block. The remaining tests cover failure: headers that are refused, places
 * that can't be opened and a disk that fills up. They check the reason, the silence on stderr and
 * that the folder is left as it was.
 */
#include "imaging/png_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/dib_fixtures.h"
#include "tests/support/param_name.h"
#include "tests/support/readers.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

using testing::MakeDib;
using testing::Pngcheck;
using testing::PngChunks;
using testing::RunPython;
using testing::TempDir;

// Pillow's view of a PNG: mode and size, the PLTE as it decoded it, the pixels top row first
// (palette indices, or red green blue), and the Software text.
constexpr char kDecode[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
print(im.mode, im.size[0], im.size[1])
print(' '.join(str(v) for v in (im.getpalette() or [])) if im.mode == 'P' else '')
px = []
for p in im.getdata():
    px.extend(p if isinstance(p, tuple) else (p,))
print(' '.join(str(v) for v in px))
print(im.info.get('Software', '<none>'))
)";

// Reads a sample straight from the block by stored row, so a caller that counts from the top has
// to flip y first. The channel matters at 24 bits only; at the other depths the result is the
// palette index.
int PixelOf(const std::uint8_t* dib, int x, int storedRow, int channel) {
  const BitmapInfoHeader& h = DibHeader(dib);
  const std::uint8_t* row = DibPixels(dib) + storedRow * DibStride(h.biWidth, h.biBitCount);
  switch (h.biBitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 0 shifts by 7, x = 7 by 0.
      return row[x / 8] >> (7 - x % 8) & 1;
    case 4:
      // Even pixels sit in the high half of the byte.
      return x % 2 ? row[x / 2] & 0xF : row[x / 2] >> 4;
    case 8:
      return row[x];
    default:
      // Stored blue, green, red, so channel 0, red, is the byte at offset 2.
      return row[3 * x + 2 - channel];  // asked as red, green, blue
  }
}

// What an independent decoder must report for the DIB, in kDecode's layout.
std::string ExpectedDecode(const std::uint8_t* dib, int paletteEntries) {
  const BitmapInfoHeader& h = DibHeader(dib);
  std::ostringstream out;
  const bool rgb = h.biBitCount == 24;
  out << (rgb ? "RGB" : "P") << ' ' << h.biWidth << ' ' << h.biHeight << '\n';
  const RgbQuad* table = DibColorTable(dib);
  // At 24 bits nothing is printed but the line break still follows, matching the blank line
  // kDecode prints for an image without a palette.
  for (int i = 0; !rgb && i < paletteEntries; ++i)
    out << (i ? " " : "") << int{table[i].rgbRed} << ' ' << int{table[i].rgbGreen} << ' '
        << int{table[i].rgbBlue};
  out << '\n';
  // Kept across rows, because kDecode prints all the pixels on one line with single spaces between
  // them.
  bool first = true;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x)
      for (int c = 0; c < (rgb ? 3 : 1); ++c) {
        // The picture's top row, y = 0, is the last stored one, h.biHeight - 1.
        out << (first ? "" : " ") << PixelOf(dib, x, h.biHeight - 1 - y, c);
        first = false;
      }
  out << '\n';
  return out.str();
}

// Every pixel a different reachable value where the palette allows; padding bytes set to junk so
// that a writer reading them shows.
void FillPattern(std::uint8_t* dib, int colors) {
  const BitmapInfoHeader& h = DibHeader(dib);
  const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
  std::uint8_t* pixels = DibPixels(dib);
  std::memset(pixels, 0xEE, stride * h.biHeight);
  for (int y = 0; y < h.biHeight; ++y) {
    std::uint8_t* row = pixels + y * stride;
    for (int x = 0; x < h.biWidth; ++x) {
      // Kept below the number of colours, so no pixel names an entry the table lacks.
      const int v = (x * 5 + y * 3 + 1) % colors;
      switch (h.biBitCount) {
        case 1:
          // The bit is cleared before it is set, since the byte starts as junk: for x = 2 the mask
          // drops 0x20 and v goes in at shift 5. An OR alone would leave the junk's ones behind.
          row[x / 8] = (row[x / 8] & ~(0x80 >> x % 8)) | (v << (7 - x % 8));
          break;
        case 4:
          row[x / 2] = x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | v << 4;
          break;
        case 8:
          row[x] = static_cast<std::uint8_t>(v);
          break;
        default:
          // The 77 between channels makes them differ within a pixel, so red and blue swapped
          // would be noticed. Values wrap at 256.
          for (int c = 0; c < 3; ++c)
            row[3 * x + c] = static_cast<std::uint8_t>(x * 31 + y * 17 + c * 77);
      }
    }
  }
}

// A clrUsed of 0 stands for the full table of the depth, as the expected entry counts show.
struct Case {
  int bits, width, height;
  std::uint32_t clrUsed, headerSize;
  int paletteEntries;        // PLTE length the file must carry (0: none)
  const char* pngcheckKind;  // pngcheck's description of the IHDR
};

// GoogleTest finds this overload by the argument's type and uses it to describe the case, where it
// would otherwise dump the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.bits << "-bit " << c.width << "x" << c.height << " clrUsed " << c.clrUsed;
}

class PngWriterDepths : public ::testing::TestWithParam<Case> {};

TEST_P(PngWriterDepths, IndependentReadersSeeTheDibTopRowFirst) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string path = dir / "out.png";
  UniqueDib dib = MakeDib(c.width, c.height, c.bits, c.clrUsed, c.headerSize);
  // A 24-bit case has no palette; the 256 passed for it just keeps the modulo valid, as that
  // branch doesn't use the index.
  FillPattern(dib.get(), c.paletteEntries ? c.paletteEntries : 256);
  const Result r = WritePng(dib.get(), path);
  ASSERT_TRUE(r.ok()) << r.reason;
  EXPECT_EQ(r.written, std::vector<std::string>{path});
  // The finished file stands alone in the folder, so no temporary file was left beside it.
  EXPECT_EQ(dir.Listing(), "out.png");

  const testing::ProgramRun check = Pngcheck(path);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::ostringstream ihdr;
  // Spelled the way pngcheck prints the image header, so the whole phrase can be searched for.
  ihdr << c.width << " x " << c.height << " image, " << c.pngcheckKind << ", non-interlaced";
  EXPECT_NE(check.output.find(ihdr.str()), std::string::npos) << check.output;
  std::vector<std::string> chunks = PngChunks(check.output);
  // The shortest valid list is IHDR, tEXt, IDAT, IEND. Stopping here keeps the iterator range and
  // back() below within the list.
  ASSERT_GE(chunks.size(), 4u) << check.output;
  std::vector<std::string> head(chunks.begin(), chunks.begin() + (c.paletteEntries ? 3 : 2));
  const std::vector<std::string> want = c.paletteEntries
                                            ? std::vector<std::string>{"IHDR", "PLTE", "tEXt"}
                                            : std::vector<std::string>{"IHDR", "tEXt"};
  EXPECT_EQ(head, want);
  EXPECT_EQ(chunks.back(), "IEND");
  // Starts after the head and stops before the last chunk, which is IEND.
  for (std::size_t i = head.size(); i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");

  const std::string decoded = RunPython(kDecode, {path});
  const std::string expected = ExpectedDecode(dib.get(), c.paletteEntries);
  // Compared as a prefix, because the Software text comes after the pixels and is checked by
  // itself.
  EXPECT_EQ(decoded.substr(0, expected.size()), expected);
  // The min keeps substr from throwing when the decoder printed less than expected; the text is
  // then empty and the next check fails with a message.
  const std::string software = decoded.substr(std::min(decoded.size(), expected.size()));
  EXPECT_EQ(software.rfind("Fenrik Version 3.00 ", 0), 0u) << software;
  // Something must follow the version number; the line break counted here comes from Python's
  // print.
  EXPECT_GT(software.size(), std::strlen("Fenrik Version 3.00 \n"));
  // Stops one short to leave out that final line break, which is not printable ASCII. Written as i
  // + 1 so that an empty text doesn't wrap around.
  for (std::size_t i = 0; i + 1 < software.size(); ++i)
    EXPECT_TRUE(software[i] >= 0x20 && software[i] < 0x7F) << "byte " << i;
}

// The widths are chosen so that each row ends in padding, and at 1 and 4 bits inside a byte as
// well: 37 pixels of 1 bit use 5 bytes of 8, 3 pixels of 4 bits use one and a half of 4. The junk
// FillPattern puts in the padding can therefore show if it is taken for pixels.
INSTANTIATE_TEST_SUITE_P(
    Depths, PngWriterDepths,
    ::testing::Values(
        Case{1, 1, 2, 0, 40, 2, "1-bit palette"}, Case{1, 3, 3, 0, 40, 2, "1-bit palette"},
        Case{1, 5, 2, 0, 40, 2, "1-bit palette"}, Case{1, 37, 2, 0, 40, 2, "1-bit palette"},
        Case{4, 1, 2, 0, 40, 16, "4-bit palette"}, Case{4, 3, 2, 0, 40, 16, "4-bit palette"},
        Case{4, 5, 3, 0, 40, 16, "4-bit palette"}, Case{8, 3, 2, 0, 40, 256, "8-bit palette"},
        Case{8, 5, 3, 20, 40, 20, "8-bit palette"},   // rows 80 bytes after header
        Case{8, 1, 1, 0, 108, 256, "8-bit palette"},  // table found at biSize
        Case{24, 1, 2, 0, 40, 0, "24-bit RGB"}, Case{24, 3, 2, 0, 40, 0, "24-bit RGB"},
        Case{24, 5, 3, 0, 40, 0, "24-bit RGB"},
        // A table longer than the depth reaches keeps the entries pixels can use.
        Case{4, 5, 2, 20, 40, 16, "4-bit palette"}),
    testing::PrintedName());

// Line art as the job writes it (long runs, rows like the ones above, a grey-ramp mask): each kind
// decodes to its DIB's pixels, in the same chunks as any other image, IDATs of 8192 bytes at most.
struct LineArtKind {
  const char* name;
  int bits;
  // Swaps the stock colours for a grey table and draws with tones where the other kinds use three
  // indices.
  bool greyRamp;
};

TEST(PngWriter, LineArtOfEveryKindDecodesToItsPixels) {
  constexpr int kW = 601, kH = 403;
  for (const LineArtKind& kind :
       {LineArtKind{"4-bit index", 4, false}, LineArtKind{"8-bit index", 8, false},
        LineArtKind{"grey mask", 8, true}, LineArtKind{"full colour", 24, false}}) {
    SCOPED_TRACE(kind.name);
    // The kinds without a ramp keep the table CreateDib supplies; the expected text is read from
    // the same block, so its colours need not be known here.
    UniqueDib dib(CreateDib(kW, kH, kind.bits));
    if (kind.greyRamp)
      for (int i = 0; i < 256; ++i)
        DibColorTable(dib.get())[i] =
            RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                    static_cast<std::uint8_t>(i), 0};
    const std::size_t stride = DibStride(kW, kind.bits);
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (int y = 0; y < kH; ++y) {
      std::uint8_t* row = DibPixels(dib.get()) + y * stride;
      for (int x = 0; x < kW; ++x) {
        // Paper, wavy strokes, a grey tone along them and now and then a noisy pixel.
        const bool stroke = (x + y / 3) % 37 < 3 || (y + x / 5) % 29 < 2;
        // In a grey mask strokes run from 40 to 129 on paper of 255; in the other kinds they are
        // 12 on 11.
        int v = stroke ? (kind.greyRamp ? 40 + (x * 7 + y) % 90 : 12) : kind.greyRamp ? 255 : 11;
        // About one pixel in seven. The noise value 13 still fits the 4 bits of the smallest
        // depth.
        if (rng() % 7 == 0) v = kind.greyRamp ? static_cast<int>(rng() % 256) : 13;
        switch (kind.bits) {
          case 4:
            // Two pixels share a byte, so the half that belongs to the neighbour is kept.
            row[x / 2] = x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | v << 4;
            break;
          case 8:
            row[x] = static_cast<std::uint8_t>(v);
            break;
          default:
            // Three different bytes from one value: 11 gives 55, 66, 77. The largest, 13 × 7 = 91,
            // fits a byte.
            for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<std::uint8_t>(v * (c + 5));
        }
      }
    }
    TempDir dir;
    const std::string path = dir / "art.png";
    ASSERT_TRUE(WritePng(dib.get(), path).ok());
    const testing::ProgramRun check = Pngcheck(path);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const std::vector<std::string> chunks = PngChunks(check.output);
    const std::vector<std::string> head = kind.bits == 24
                                              ? std::vector<std::string>{"IHDR", "tEXt"}
                                              : std::vector<std::string>{"IHDR", "PLTE", "tEXt"};
    // Head, IEND and at least two IDATs: the picture has to be big enough to spread over several
    // chunks, or the size check below would say little.
    ASSERT_GT(chunks.size(), head.size() + 2);
    EXPECT_EQ(std::vector<std::string>(chunks.begin(), chunks.begin() + head.size()), head);
    for (std::size_t i = head.size(); i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");
    EXPECT_EQ(chunks.back(), "IEND");
    // Searching again from at + 1 moves past the match just handled; without it the loop would
    // find the same chunk for ever.
    for (std::size_t at = check.output.find("chunk IDAT"); at != std::string::npos;
         at = check.output.find("chunk IDAT", at + 1)) {
      // The 7 skips the word "length " itself; stoi then reads the digits and stops at whatever
      // follows them.
      const std::size_t length = check.output.find("length ", at) + 7;
      EXPECT_LE(std::stoi(check.output.substr(length)), 8192);
    }
    // Full colour has no PLTE, and 0 makes ExpectedDecode leave that line blank.
    const int entries = kind.bits == 24 ? 0 : kind.bits == 4 ? 16 : 256;
    const std::string decoded = RunPython(kDecode, {path});
    const std::string expected = ExpectedDecode(dib.get(), entries);
    EXPECT_EQ(decoded.substr(0, expected.size()), expected);
  }
}

TEST(PngWriter, TopOfThePictureIsTheLastStoredRow) {
  TempDir dir;
  UniqueDib rgb(CreateDib(1, 2, 24));
  // One pixel takes 3 bytes and the fourth is padding. The second stored row is the picture's top,
  // so (3, 2, 1) is listed first, turned round to red, green, blue.
  const std::uint8_t rows[8] = {10, 20, 30, 0, 1, 2, 3, 0};  // stored row 0, then row 1 (b, g, r)
  std::memcpy(DibPixels(rgb.get()), rows, sizeof rows);
  ASSERT_TRUE(WritePng(rgb.get(), dir / "rgb.png").ok());
  EXPECT_EQ(
      RunPython("import sys\nfrom PIL import Image\nprint(list(Image.open(sys.argv[1]).getdata()))",
                {dir / "rgb.png"}),
      "[(3, 2, 1), (30, 20, 10)]\n");

  UniqueDib indexed(CreateDib(3, 2, 8));
  // Three indices and a padding byte per row; 4, 5, 6 is the top row.
  const std::uint8_t idx[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  std::memcpy(DibPixels(indexed.get()), idx, sizeof idx);
  ASSERT_TRUE(WritePng(indexed.get(), dir / "p.png").ok());
  EXPECT_EQ(RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                      "print(list(im.getdata()), im.getpalette()[3:6])",
                      {dir / "p.png"}),
            "[4, 5, 6, 1, 2, 3] [128, 0, 0]\n");  // entry 1 is the stock dark red
}

struct Refusal {
  // Names the case in GoogleTest's output.
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
  const char* name;
  // A plain function pointer, so the lambdas in the list below can't capture anything.
  void (*spoil)(BitmapInfoHeader&);
  const char* line;
  const char* japanese;  // the same in the window's and a Japanese run's language
};

class PngWriterRefusals : public ::testing::TestWithParam<Refusal> {};

// The writer prints nothing: its reason travels in the result, in the language asked for.
TEST_P(PngWriterRefusals, GivesItsReasonAndCreatesNoFile) {
  TempDir dir;
  UniqueDib dib(CreateDib(4, 3, 8));
  // Spoiled after creation: the block is still a real 4 x 3 sheet of 8 bits, and one changed
  // header has to be enough for a refusal.
  GetParam().spoil(DibHeader(dib.get()));
  // The same spoiled block is refused twice, so the result can differ in nothing but the language
  // of its reason.
  for (auto [language, line] : {std::pair{Language::kEnglish, GetParam().line},
                                std::pair{Language::kJapanese, GetParam().japanese}}) {
    const testing::ScopedLanguage in(language);
    ::testing::internal::CaptureStderr();
    const Result r = WritePng(dib.get(), dir / "x.png");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, Status::kBadInput);
    EXPECT_EQ(r.step, "write");
    EXPECT_EQ(r.reason, line);
    EXPECT_TRUE(r.written.empty());
    // The header is judged before a file appears, so nothing has to be cleaned up.
    EXPECT_EQ(dir.Listing(), "");
  }
}

// Apart from SizeBeforePlanes, each case names one fault, so its reason shows which check spoke.
// ColourTable257 is one entry more than an 8-bit pixel can reach.
INSTANTIATE_TEST_SUITE_P(
    Headers, PngWriterRefusals,
    ::testing::Values(Refusal{"TopDown", [](BitmapInfoHeader& h) { h.biHeight = -3; },
                              "can't convert 4 x -3 bmp", "4×-3ﾋﾟｸｾﾙの画像はPNGに変換出来ません"},
                      Refusal{"ZeroWidth", [](BitmapInfoHeader& h) { h.biWidth = 0; },
                              "can't convert 0 x 3 bmp", "0×3ﾋﾟｸｾﾙの画像はPNGに変換出来ません"},
                      // The size check comes first even when the planes are wrong as well.
                      Refusal{"SizeBeforePlanes",
                              [](BitmapInfoHeader& h) {
                                h.biWidth = -1;
                                h.biPlanes = 2;
                              },
                              "can't convert -1 x 3 bmp", "-1×3ﾋﾟｸｾﾙの画像はPNGに変換出来ません"},
                      Refusal{"Planes", [](BitmapInfoHeader& h) { h.biPlanes = 2; },
                              "can't convert 2 planes bmp", "ﾌﾟﾚｰﾝ数2の画像はPNGに変換出来ません"},
                      Refusal{"Rle8", [](BitmapInfoHeader& h) { h.biCompression = 1; },
                              "can't convert compressed bmp",
                              "圧縮された画像はPNGに変換出来ません"},
                      Refusal{"Bits16", [](BitmapInfoHeader& h) { h.biBitCount = 16; },
                              "can't convert 16 bit bmp", "16ﾋﾞｯﾄの画像はPNGに変換出来ません"},
                      Refusal{"Bits32",
                              [](BitmapInfoHeader& h) {
                                h.biBitCount = 32;
                                // With compression explicitly off, the refusal can come from the
                                // bit count alone.
                                h.biCompression = 0;
                              },
                              "can't convert 32 bit bmp", "32ﾋﾞｯﾄの画像はPNGに変換出来ません"},
                      Refusal{"ColourTable257", [](BitmapInfoHeader& h) { h.biClrUsed = 257; },
                              "can't convert bmp with 257 colours",
                              "257色の画像はPNGに変換出来ません"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngWriter, UnopenablePlacesFailWithTheSystemsReason) {
  TempDir dir;
  // The temporary stream closes at the end of this statement, so the file exists before it is used
  // as if it were a folder.
  std::ofstream(dir / "plain") << "a file, not a folder";
  UniqueDib dib(CreateDib(2, 2, 24));
  // Three ways for opening to fail: the folder is missing, a path component is a file, and /proc,
  // where Linux lets no program create files and answers ENOENT.
  for (auto [path, error] :
       {std::pair{dir / "missing/x.png", ENOENT}, std::pair{dir / "plain/x.png", ENOTDIR},
        std::pair{std::string("/proc/fenrik-x.png"), ENOENT}}) {
    ::testing::internal::CaptureStderr();
    const Result r = WritePng(dib.get(), path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path;
    EXPECT_EQ(r.status, Status::kIoError) << path;
    // The reason is the bare system text, without the path or a prefix.
    EXPECT_EQ(r.reason, std::strerror(error)) << path;
  }
  EXPECT_EQ(dir.Listing(), "plain");
}

// A full disk, made with a file-size limit: the write fails, nothing half written is left and a
// file already under the name stays as it was.
class PngWriterFullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG, which the writer can report.
    previous_ = signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    // The limit goes first: with the signal's old handling back while the limit still held, a
    // later write could end the test program.
    RestoreLimit();
    signal(SIGXFSZ, previous_);
  }
  void RestoreLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  void LimitFileSize(rlim_t bytes) {
    // Only the soft limit is lowered. The hard one stays as saved, so an ordinary user's process
    // may raise the soft one again.
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  rlimit saved_{};
  sighandler_t previous_{};
};

TEST_F(PngWriterFullDisk, NoFileIsLeftAndAnOldOneIsKept) {
  // Noise does not compress: the big sheet fills the limit inside libpng, the small one only when
  // the last buffer is flushed.
  std::mt19937 rng(7);
  // 300 x 300 is 90000 bytes of noise against a limit of 20000; 40 x 40 is 1600 against 600.
  // Neither can be squeezed under its limit.
  UniqueDib big(CreateDib(300, 300, 8));
  UniqueDib small(CreateDib(40, 40, 8));
  for (std::uint8_t* dib : {big.get(), small.get()}) {
    const BitmapInfoHeader& h = DibHeader(dib);
    // Both widths are multiples of 4, so biSizeImage covers pixels with no padding among them.
    for (std::size_t i = 0; i < h.biSizeImage; ++i) DibPixels(dib)[i] = rng() & 0xFF;
  }
  TempDir dir;
  const std::string path = dir / "sheet.png";
  // The two reasons tell the stages apart: libpng's own error is wrapped around the system's text
  // when a write fails while it is encoding, and the system's text stands alone when the final
  // flush fails.
  for (auto [dib, limit, line] :
       {std::tuple{big.get(), rlim_t{20000}, "libpngのｴﾗｰ: Write Error (File too large)"},
        std::tuple{small.get(), rlim_t{600}, "File too large"}}) {
    // Written before the limit is set and closed at once, so each pass starts with a complete old
    // file.
    std::ofstream(path) << "old";
    LimitFileSize(limit);
    ::testing::internal::CaptureStderr();
    const Result r = WritePng(dib, path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, Status::kIoError);
    EXPECT_EQ(r.reason, line);
    // The limit holds for the whole process, so it is lifted before the checks, whose messages may
    // themselves be going to a file.
    RestoreLimit();
    EXPECT_EQ(dir.Listing(), "sheet.png");
    std::ifstream in(path);
    std::string s;
    in >> s;
    // Three intact letters show that the failed write never touched the file already under the
    // name.
    EXPECT_EQ(s, "old");
  }
}

}  // namespace
}  // namespace fenrik
