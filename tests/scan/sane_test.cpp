/*
 * Checks how raw SANE frames become DIBs, then scans through SANE's virtual pnm and test devices
 * and inspects the images that come back. The conversion tests call FrameToDib on hand-made bytes
 * and need no device. The device tests share one fixture: a test opens a device, sets options on
 * the handle, lets a SheetReader run until it is done, and takes the image or the reason there is
 * none. SANE stays open between tests, so options a test has changed for a failure case are put
 * back before ordinary reads.
 */
#include <sane/saneopts.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "scan/detail/sane_frame.h"
#include "scan/sane_options.h"
#include "scan/sane_reader.h"
#include "scan/sane_session.h"
#include "tests/support/sane_config.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

// Stored row r, byte i of a DIB.
std::uint8_t At(const std::uint8_t* dib, int storedRow, std::size_t i) {
  const auto& h = DibHeader(dib);
  // A DIB row is padded to a multiple of four bytes, so the row offset comes from the stride, not
  // the width: two 24-bit pixels take 6 bytes but the next row starts at 8.
  return DibPixels(dib)[DibStride(h.biWidth, h.biBitCount) * std::size_t(storedRow) + i];
}

TEST(FrameToDib, ConvertsEachFrameKind) {
  // Two lines, top first, with a spare byte past the pixels of each line.
  const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60, 0xEE,   // top
                                         70, 80, 90, 1,  2,  3,  0xEE};  // bottom
  // The numbers are bits per sample, pixels per line, bytes per line, lines and dpi. Two RGB
  // pixels need 6 bytes, so 7 bytes per line leaves one spare 0xEE that must not reach the image.
  UniqueDib c(FrameToDib({FrameFormat::kRgb, 8, 2, 7, 2, 300}, rgb.data(), rgb.size()));
  ASSERT_TRUE(c);
  EXPECT_EQ(int(DibHeader(c.get()).biBitCount), 24);
  EXPECT_EQ(DibHeader(c.get()).biWidth, 2);
  EXPECT_EQ(DibHeader(c.get()).biHeight, 2);
  // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as a whole number.
  EXPECT_EQ(DibHeader(c.get()).biXPelsPerMeter, 11811);
  // Stored row 0 is the bottom line, pixels blue first, rows padded with zeros.
  const std::uint8_t bottom[] = {90, 80, 70, 3, 2, 1, 0, 0};
  const std::uint8_t top[] = {30, 20, 10, 60, 50, 40, 0, 0};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(At(c.get(), 0, i), bottom[i]) << i;
    EXPECT_EQ(At(c.get(), 1, i), top[i]) << i;
  }

  const std::vector<std::uint8_t> gray = {0, 128, 255, 7, 8, 9};
  UniqueDib g(FrameToDib({FrameFormat::kGray, 8, 3, 3, 2, 0}, gray.data(), gray.size()));
  ASSERT_TRUE(g);
  EXPECT_EQ(int(DibHeader(g.get()).biBitCount), 8);
  // Asserted rather than expected, because the loop below reads the table up to index 255.
  ASSERT_EQ(DibColorCount(g.get()), 256u);
  for (int i : {0, 77, 255}) {
    const RgbQuad q = DibColorTable(g.get())[i];
    EXPECT_TRUE(q.rgbRed == i && q.rgbGreen == i && q.rgbBlue == i) << i;
  }
  // The second source line, 7 8 9, is stored first; the 255 that ends the first line is therefore
  // in stored row 1.
  EXPECT_EQ(At(g.get(), 0, 0), 7);
  EXPECT_EQ(At(g.get(), 1, 2), 255);

  // Ten pixels of 1 bit: the six bits past them in the last byte are cleared.
  const std::vector<std::uint8_t> bits = {0b10100000, 0b11111111, 0b01000000, 0b00000000};
  UniqueDib b(FrameToDib({FrameFormat::kGray, 1, 10, 2, 2, 0}, bits.data(), bits.size()));
  ASSERT_TRUE(b);
  EXPECT_EQ(int(DibHeader(b.get()).biBitCount), 1);
  // SANE sends 1 for black in one-bit gray. The bits are kept as they came and the colour table
  // gives them that meaning: entry 1 is black, entry 0 white.
  const RgbQuad set = DibColorTable(b.get())[1], clear = DibColorTable(b.get())[0];
  EXPECT_EQ(set.rgbRed + set.rgbGreen + set.rgbBlue, 0);
  EXPECT_EQ(clear.rgbRed + clear.rgbGreen + clear.rgbBlue, 3 * 255);
  EXPECT_EQ(At(b.get(), 1, 0), 0b10100000);
  // Source byte 0b11111111 holds pixels 9 and 10 in its top two bits, so 0b11000000 is left.
  EXPECT_EQ(At(b.get(), 1, 1), 0b11000000);
  EXPECT_EQ(At(b.get(), 0, 0), 0b01000000);
}

TEST(FrameToDib, OtherFramesKeepTheirDepthAndBadSizesGiveNothing) {
  // 64 bytes serve every case: the largest accepted one needs 2 lines of 12 bytes, while 9 lines
  // of 8 bytes would need 72.
  const std::vector<std::uint8_t> data(64, 0x5A);
  struct Case {
    FrameInfo info;
    int depth;  // 0: no image
  };
  // The expected depth is samples times bits: 3 x 16 gives 48, and one-bit RGB gives 3. The
  // refused RGB line has 5 bytes where two pixels need 6.
  const Case cases[] = {
      {{FrameFormat::kGray, 16, 2, 4, 2, 0}, 16},
      {{FrameFormat::kRgb, 16, 2, 12, 2, 0}, 48},
      {{FrameFormat::kRgb, 1, 8, 3, 2, 0}, 3},
      {{FrameFormat::kRgb, 8, 2, 5, 2, 0}, 0},               // line shorter than its pixels
      {{FrameFormat::kGray, 8, 8, 8, 9, 0}, 0},              // more lines than data
      {{FrameFormat::kGray, 8, 0, 8, 2, 0}, 0},              // no width
      {{FrameFormat::kGray, 8, 1 << 20, 1 << 20, 1, 0}, 0},  // past the ceiling
  };
  for (const auto& c : cases) {
    UniqueDib d(FrameToDib(c.info, data.data(), data.size()));
    if (c.depth == 0) {
      EXPECT_FALSE(d) << c.info.pixelsPerLine;
      continue;
    }
    ASSERT_TRUE(d) << c.depth;
    EXPECT_EQ(int(DibHeader(d.get()).biBitCount), c.depth);
    // The whole block is a 40-byte header, the colour table and two padded rows; each accepted
    // case has two lines. Eight pixels of 3 bits are 24 bits, padded to a 4-byte row.
    EXPECT_EQ(DibBlockSize(d.get()), 40 + DibColorTableSize(DibHeader(d.get())) +
                                         DibStride(c.info.pixelsPerLine, c.depth) * 2);
  }
}

class SaneScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { support::UsePrivateSaneConfig(); }
  // SANE stays open to the end: closing it unloads the test backend, whose own leak (its read
  // buffer, every sheet) could then no longer be told apart from ours.

  void* Open(const char* name) {
    // A failed open is reported here with its reason but does not stop the test, so each caller
    // asserts the handle before using it.
    const Loaded<void*> opened = OpenScanner(name);
    EXPECT_TRUE(opened.value) << opened.result.reason;
    return opened.value;
  }

  // Reads one sheet with the options already set on the handle. The reader advances by itself, so
  // this polls Done() and calls Take() after that.
  static SheetResult Read(void* h, int dpi = 0) {
    SheetReader reader(h, dpi);
    while (!reader.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return reader.Take();
  }

  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("fenrik-pnm-" + std::to_string(::getpid()));
};

TEST_F(SaneScan, ListsThePrivateDevicesAndSelectsTheFirst) {
  const auto devices = ListScanners();
  std::vector<std::string> names;
  for (const auto& d : devices) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"pnm:0", "pnm:1", "test:0"}));
  // Asked before any SelectScanner call in this test, so the answer is the default, the first name
  // listed.
  EXPECT_EQ(SelectedScanner(), "pnm:0");
  SelectScanner("test:0");
  EXPECT_EQ(SelectedScanner(), "test:0");
}

TEST_F(SaneScan, PnmSheetsArriveByteForByte) {
  std::filesystem::create_directories(dir_);
  void* h = Open("pnm:0");
  ASSERT_TRUE(h);
  struct Case {
    const char* file;
    std::string pnm;
    int depth;
    std::vector<std::uint8_t> bottomRow;  // stored row 0, padding included
  };
  // Each bottomRow is the second line of its file, padded to four bytes: 0A 0B 0C turns to 0C 0B
  // 0A in colour, while gray and one-bit bytes keep their order. The gray line ending in \x00 is
  // given its length, 3, since a plain literal would stop at the zero.
  const Case cases[] = {
      {"c.ppm",
       std::string("P6\n2 2\n255\n") + "\x01\x02\x03\x04\x05\x06" + "\x0A\x0B\x0C\x0D\x0E\x0F",
       24,
       {0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0, 0}},
      {"g.pgm",
       std::string("P5\n3 2\n255\n") + "\x10\x20\x30" + std::string("\xF0\x80\x00", 3),
       8,
       {0xF0, 0x80, 0x00, 0}},
      {"b.pbm", std::string("P4\n3 2\n") + "\xA0" + "\x40", 1, {0x40, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto path = dir_ / c.file;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the device opens it.
    std::ofstream(path, std::ios::binary) << c.pnm;
    ASSERT_EQ(SetScanOption(h, "filename", path.string()).reason, "");
    SheetResult r = Read(h);
    ASSERT_TRUE(r.image) << c.file << ": " << r.result.reason;
    EXPECT_EQ(int(DibHeader(r.image.get()).biBitCount), c.depth) << c.file;
    EXPECT_EQ(DibHeader(r.image.get()).biHeight, 2);
    for (std::size_t i = 0; i < c.bottomRow.size(); ++i)
      EXPECT_EQ(At(r.image.get(), 0, i), c.bottomRow[i]) << c.file << " byte " << i;
  }
  std::filesystem::remove_all(dir_);
}

TEST_F(SaneScan, TestScannerChoicesFollowTheColorMode) {
  void* h = Open("test:0");
  ASSERT_TRUE(h);
  // Asking for colour narrows the choices to the Color mode at 8 bits; kAny further down offers
  // both modes and all three depths on the same handle.
  const ScanChoices colour = ReadScanChoices(h, ScanColorMode::kColor);
  EXPECT_EQ(colour.modes, std::vector<std::string>{"Color"});
  EXPECT_EQ(colour.mode, "Color");
  EXPECT_EQ(colour.depths, std::vector<int>{8});
  EXPECT_EQ(colour.sources, (std::vector<std::string>{"Flatbed", "Automatic Document Feeder"}));
  // The test scanner's resolution is fixed-point; it must read back as whole dpi.
  EXPECT_NE(std::find(colour.resolutions.begin(), colour.resolutions.end(), 300),
            colour.resolutions.end());

  const ScanChoices any = ReadScanChoices(h, ScanColorMode::kAny);
  EXPECT_EQ(any.modes, (std::vector<std::string>{"Gray", "Color"}));
  EXPECT_EQ(any.depths, (std::vector<int>{1, 8, 16}));

  // Starts from choices the device itself reported, so mode and depth stay valid and just the
  // resolution changes.
  ScanChoices want = colour;
  want.resolution = 300;
  ASSERT_EQ(ApplyScanChoices(h, want).reason, "");
  EXPECT_EQ(ReadScanChoices(h, ScanColorMode::kColor).resolution, 300);
  SheetResult r = Read(h, 300);
  ASSERT_TRUE(r.image) << r.result.reason;
  EXPECT_EQ(int(DibHeader(r.image.get()).biBitCount), 24);
  // 80 / 25.4 x 300 is 944.9; the part pixel is dropped.
  EXPECT_EQ(DibHeader(r.image.get()).biWidth, 944);  // 80 mm at 300 dpi

  want = any;
  want.mode = "Gray";
  want.depth = 1;
  want.resolution = 75;
  ASSERT_EQ(ApplyScanChoices(h, want).reason, "");
  r = Read(h, 75);
  ASSERT_TRUE(r.image) << r.result.reason;
  EXPECT_EQ(int(DibHeader(r.image.get()).biBitCount), 1);
  // Solid black: every stored bit set.
  EXPECT_EQ(At(r.image.get(), 0, 0), 0xFF);

  // Both a value that is not a number and an unknown name must come back as a reason, not be
  // ignored.
  EXPECT_NE(SetScanOption(h, "resolution", "many").reason, "");
  EXPECT_NE(SetScanOption(h, "no-such-option", "1").reason, "");
}

TEST_F(SaneScan, DeviceErrorsAndCancelGiveNoImage) {
  void* h = Open("test:0");
  ASSERT_TRUE(h);
  // This option of the test device makes its reads end with the named status, a failure without a
  // real fault.
  ASSERT_EQ(SetScanOption(h, "read-return-value", "SANE_STATUS_JAMMED").reason, "");
  SheetResult r = Read(h);
  EXPECT_FALSE(r.image);
  // An error from the device must stay distinct from a stop that was asked for, which sets
  // cancelled further down.
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.result.reason, SaneStatusText(6));  // SANE_STATUS_JAMMED
  // The option stays on the device until changed, and the reads below would jam as well.
  ASSERT_EQ(SetScanOption(h, "read-return-value", "Default").reason, "");

  // A slow read stopped half way.
  ASSERT_EQ(SetScanOption(h, "resolution", "300").reason, "");
  // Small, delayed reads stretch the scan out so that the cancel lands while data is still
  // arriving.
  ASSERT_EQ(SetScanOption(h, "read-limit", "yes").reason, "");
  ASSERT_EQ(SetScanOption(h, "read-limit-size", "256").reason, "");
  ASSERT_EQ(SetScanOption(h, "read-delay", "yes").reason, "");
  {
    SheetReader reader(h, 300);
    // Percent() is negative until there is progress to tell. Done() is checked too, so a read that
    // ends early cannot leave the loop spinning.
    while (reader.Percent() < 0 && !reader.Done())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cancelling is a request: the reader still has to reach Done() before Take(). The block then
    // ends the reader's life before the device is used again.
    reader.Cancel();
    while (!reader.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    r = reader.Take();
  }
  EXPECT_FALSE(r.image);
  EXPECT_TRUE(r.cancelled);
  ASSERT_EQ(SetScanOption(h, "read-delay", "no").reason, "");
  // The device is usable again afterwards.
  ASSERT_EQ(SetScanOption(h, "resolution", "50").reason, "");
  // A good sheet here shows that the cancelled scan left nothing behind that blocks the next one.
  r = Read(h);
  EXPECT_TRUE(r.image) << r.result.reason;
}

// A frame the reader does not take is refused in the run's language: three passes of one-bit
// colour.
TEST_F(SaneScan, AFrameOfNoKnownLayoutIsRefusedInTheRunsLanguage) {
  void* h = Open("test:0");
  ASSERT_TRUE(h);
  // The colour mode comes first because three-pass scanning applies to colour.
  ASSERT_EQ(SetScanOption(h, "mode", "Color").reason, "");
  ASSERT_EQ(SetScanOption(h, "depth", "1").reason, "");
  ASSERT_EQ(SetScanOption(h, "three-pass", "yes").reason, "");
  for (const auto& [language, said] : {std::pair{Language::kJapanese, "読めない画像の形式です"},
                                       std::pair{Language::kEnglish, "unsupported frame format"}}) {
    // A named object, so the language holds through Read() and the comparison until this turn of
    // the loop ends.
    const testing::ScopedLanguage speaking(language);
    const SheetResult r = Read(h);
    EXPECT_FALSE(r.image);
    EXPECT_EQ(r.result.reason, said);
  }
  // The handle's options go back to one pass and 8 bits, a layout the reader takes.
  ASSERT_EQ(SetScanOption(h, "three-pass", "no").reason, "");
  ASSERT_EQ(SetScanOption(h, "depth", "8").reason, "");
}

}  // namespace
}  // namespace fenrik
