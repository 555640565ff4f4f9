/*
 * Tests the BMP reader on files built in memory and the file loader on files on disk. Variants()
 * pairs valid layouts with the exact packed block expected, and CorruptFiles() pairs broken files
 * with a part of the refusal's text. The truncation test reuses the valid variants, cut at each
 * length. The loader tests take the in-memory reader as their reference, then check that odd file
 * kinds and a huge file of another format are refused early.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "imaging/dib.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/dib_fixtures.h"
#include "tests/support/odd_files.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

using testing::Bgr;
using testing::BmpSpec;
using testing::MakeBmp;
using testing::PadRows;
using Bytes = std::vector<std::uint8_t>;

// Uses memcpy because p need not be aligned; the value comes out in the host's byte order, so the
// tests expect a little-endian machine.
std::uint32_t Le32At(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::vector<std::uint32_t> TableOf(const std::uint8_t* dib) {
  std::vector<std::uint32_t> t(DibColorCount(dib));
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!t.empty()) std::memcpy(t.data(), DibColorTable(dib), 4 * t.size());
  return t;
}

// Returns the rows with their padding, so comparisons cover the pad bytes too. The height has to
// be positive, as it is in a delivered block.
Bytes PixelsOf(const std::uint8_t* dib) {
  const BitmapInfoHeader& h = DibHeader(dib);
  const std::uint8_t* p = DibPixels(dib);
  return Bytes(p, p + DibStride(h.biWidth, h.biBitCount) * h.biHeight);
}

// Six entries are a short table at 4 and 8 bits: indices 0 to 5 are valid and 6 is the first one
// past the end.
const std::vector<std::uint32_t> kSix = {Bgr(0, 0, 0),   Bgr(255, 0, 0), Bgr(0, 255, 0),
                                         Bgr(0, 0, 255), Bgr(9, 8, 7),   Bgr(255, 255, 255)};
// A 3 x 2 8-bit picture, stored rows bottom first, each padded to 4 bytes.
const Bytes kBottomUp8 = PadRows({{1, 2, 3}, {4, 5, 0}}, 4);
// The same picture with its rows stored top first; the reader has to turn it into kBottomUp8.
const Bytes kTopDown8 = PadRows({{4, 5, 0}, {1, 2, 3}}, 4);

// Pairs a file's layout with the block expected from it. Size, depth and row length are checked
// against the layout itself, so only what the reader may change is listed here.
struct Variant {
  const char* name;
  BmpSpec layout;
  // What the delivered DIB must hold.
  std::uint32_t headerBytes;
  // 0 for plain pixels, 3 for pixels described by masks; RLE files are expected unpacked, thus
  // with 0.
  std::uint32_t compression;
  std::vector<std::uint32_t> table;
  Bytes pixels;
  std::vector<std::uint32_t> masks = {};  // red, green, blue, alpha of a V4 header
};

// A 3 x 2 picture with the six-colour table; a negative height marks rows stored top first. The
// 12-byte header has no field for a colour count, so the reader has to work it out: the table
// starts at 14 + 12 = 26, and six entries of three bytes end at 44, where the pixels begin.
BmpSpec Eight(std::uint32_t header, std::int32_t height, const Bytes& pixels) {
  BmpSpec s;
  s.headerBytes = header;
  s.width = 3;
  s.height = height;
  s.bits = 8;
  s.clrUsed = header == 12 ? 0 : 6;
  s.palette = kSix;
  s.pixels = pixels;
  return s;
}

// The truncation test also uses these files and expects each shorter prefix to be refused. A new
// variant must therefore need its last byte: no trailing data, and no RLE stream whose rows are
// all complete before the end marker.
std::vector<Variant> Variants() {
  std::vector<Variant> v;
  v.push_back({"8-bit, short table", Eight(40, 2, kBottomUp8), 40, 0, kSix, kBottomUp8});
  v.push_back({"8-bit top-down", Eight(40, -2, kTopDown8), 40, 0, kSix, kBottomUp8});
  // At 8 bits the longer V4 and V5 headers add nothing the image needs, so they are delivered as
  // the plain 40-byte header.
  v.push_back({"8-bit V4 header", Eight(108, 2, kBottomUp8), 40, 0, kSix, kBottomUp8});
  v.push_back({"8-bit V5 header", Eight(124, 2, kBottomUp8), 40, 0, kSix, kBottomUp8});
  v.push_back({"8-bit OS/2 core header, table length from the offset", Eight(12, 2, kBottomUp8), 40,
               0, kSix, kBottomUp8});
  {
    BmpSpec s = Eight(16, 2, kBottomUp8);
    // This header ends before the colour count, so six again follows from the pixel offset: the
    // table starts at 30, the pixels at 54, and 24 bytes hold six entries of four.
    s.clrUsed = 0;
    v.push_back({"8-bit OS/2 short v2 header", s, 40, 0, kSix, kBottomUp8});
  }
  v.push_back({"8-bit OS/2 v2 header", Eight(64, 2, kBottomUp8), 40, 0, kSix, kBottomUp8});
  {
    BmpSpec s = Eight(40, 2, kBottomUp8);
    s.gapBeforePixels = 40;  // room for ten more entries: the count still says six
    v.push_back({"8-bit, gap before the pixels", s, 40, 0, kSix, kBottomUp8});
  }
  {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 24;
    // A 24-bit image does not index its table, so even more than 256 entries are accepted, skipped
    // to reach the pixels, and left out of the block.
    s.clrUsed = 300;
    s.palette.assign(300, Bgr(1, 2, 3));
    s.pixels = PadRows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 8);
    v.push_back({"24-bit with a 300-entry table, dropped", s, 40, 0, {}, s.pixels});
  }
  {
    BmpSpec s;
    s.width = 10;
    s.height = 2;
    s.bits = 1;
    s.clrUsed = 2;
    s.palette = {Bgr(0, 0, 0), Bgr(255, 255, 255)};
    // Ten pixels need two bytes, padded to four. In the second byte only the top two bits are
    // pixels.
    s.pixels = PadRows({{0xA5, 0xC0}, {0xFF, 0x40}}, 4);
    v.push_back({"1-bit", s, 40, 0, s.palette, s.pixels});
  }
  {
    BmpSpec s;
    s.width = 5;
    s.height = 1;
    s.bits = 2;
    s.clrUsed = 4;
    s.palette = {Bgr(0, 0, 0), Bgr(1, 1, 1), Bgr(2, 2, 2), Bgr(3, 3, 3)};
    // 0x1B is 00 01 10 11, the indices 0 to 3, and the top bits of 0xC0 give a fifth pixel of
    // index 3.
    s.pixels = PadRows({{0x1B, 0xC0}}, 4);
    v.push_back({"2-bit", s, 40, 0, s.palette, s.pixels});
  }
  {
    BmpSpec s;
    s.width = 5;
    s.height = 2;
    s.bits = 4;
    s.clrUsed = 6;
    s.palette = kSix;
    // Two pixels to a byte, the high half first: 0x01 0x23 0x40 is 0, 1, 2, 3, 4 and an unused
    // half byte.
    s.pixels = PadRows({{0x01, 0x23, 0x40}, {0x55, 0x55, 0x50}}, 4);
    v.push_back({"4-bit, short table", s, 40, 0, kSix, s.pixels});
  }
  {
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bits = 16;
    // Little-endian pixels 0x001F, 0x03E0 and 0x7C00: full blue, green and red in the plain layout
    // of five bits each. Six bytes are padded to eight.
    s.pixels = PadRows({{0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C}}, 8);
    v.push_back({"16-bit plain", s, 40, 0, {}, s.pixels});
    // The vector keeps a copy of s for each variant, so s is edited step by step and earlier
    // settings carry on into the variants below.
    s.compression = 3;
    // These masks say the same as the plain layout, so the reader drops them and delivers
    // compression 0 with a 40-byte header.
    s.masks = {0x7C00, 0x03E0, 0x001F};
    v.push_back({"16-bit fields of the plain layout", s, 40, 0, {}, s.pixels});
    // Green now has six bits, which the plain layout cannot express, so the block gets a 108-byte
    // header that holds the masks, with alpha 0.
    s.masks = {0xF800, 0x07E0, 0x001F};
    v.push_back({"16-bit 565 fields", s, 108, 3, {}, s.pixels, {0xF800, 0x07E0, 0x001F, 0}});
    // Here the three masks are part of the file's header instead of following it; the delivered
    // block has to be the same.
    s.headerBytes = 52;
    v.push_back({"16-bit 565 fields in a 52-byte header",
                 s,
                 108,
                 3,
                 {},
                 s.pixels,
                 {0xF800, 0x07E0, 0x001F, 0}});
  }
  {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 32;
    s.pixels = Bytes(16);
    // The fourth byte of each pixel, 39 in the first, is not zero, so the comparison shows whether
    // it comes through unchanged.
    for (int i = 0; i < 16; ++i) s.pixels[i] = static_cast<std::uint8_t>(i * 13);
    v.push_back({"32-bit plain", s, 40, 0, {}, s.pixels});
    s.compression = 3;
    s.masks = {0xFF0000, 0xFF00, 0xFF};
    v.push_back({"32-bit fields of the plain layout", s, 40, 0, {}, s.pixels});
    s.compression = 6;
    // The colour masks are the plain ones, but the alpha mask is not, so the masks must be kept.
    // Compression 6 becomes 3 in the block.
    s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    v.push_back({"32-bit alpha fields", s, 108, 3, {}, s.pixels, s.masks});
    s.compression = 3;
    s.headerBytes = 124;
    // Red and blue have changed places against the plain layout, so these masks cannot be dropped.
    // The 124-byte header is cut down to 108.
    s.masks = {0xFF, 0xFF00, 0xFF0000, 0};
    v.push_back({"32-bit fields in a V5 header", s, 108, 3, {}, s.pixels, s.masks});
  }
  {
    // RLE8: a run, a literal block of odd length (padded), end of line, a move that skips
    // pixels (left at 0), end of bitmap before the last row is complete.
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    s.bits = 8;
    s.compression = 1;
    s.clrUsed = 6;
    s.palette = kSix;
    // Traced: 2,4 draws 4 4; 0,3 copies 1 2 3 and skips a pad byte, which fills the first row; 0,0
    // ends it. The move 0,2,3,0 goes three to the right and none up, 1,5 draws a 5 in column 3,
    // and 0,1 ends the bitmap.
    s.pixels = {2, 4, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 3, 0, 1, 5, 0, 1};
    v.push_back(
        {"RLE8", s, 40, 0, kSix, PadRows({{4, 4, 1, 2, 3}, {0, 0, 0, 5, 0}, {0, 0, 0, 0, 0}}, 8)});
  }
  {
    BmpSpec s;
    s.width = 6;
    s.height = 2;
    s.bits = 4;
    s.compression = 2;
    s.clrUsed = 6;
    s.palette = kSix;
    // A run of three alternating 1, 2; a literal block of 3, 4, 5; end of line; a run of five
    // fives; end of bitmap.
    s.pixels = {3, 0x12, 0, 3, 0x34, 0x50, 0, 0, 5, 0x55, 0, 1};
    // The runs give 1 2 1 and the literal 3 4 5, packed as 0x12 0x13 0x45. The second row has five
    // pixels drawn of six, so its last half byte stays 0.
    v.push_back({"RLE4", s, 40, 0, kSix, PadRows({{0x12, 0x13, 0x45}, {0x55, 0x55, 0x50}}, 4)});
  }
  return v;
}

TEST(ReadBmp, DeliversEveryVariantAsPackedBottomUpDib) {
  for (const Variant& c : Variants()) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp(c.layout);
    BmpLoadResult r = ReadBmp(file);
    ASSERT_TRUE(r.dib) << r.result.reason;
    EXPECT_EQ(r.result.reason, "");
    const std::uint8_t* dib = r.dib.get();
    const BitmapInfoHeader& h = DibHeader(dib);
    EXPECT_EQ(h.biSize, c.headerBytes);
    EXPECT_EQ(h.biWidth, c.layout.width);
    // A top-down file has a negative height, while the block is bottom-up with a positive one.
    EXPECT_EQ(h.biHeight, std::abs(c.layout.height));
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.layout.bits);
    EXPECT_EQ(h.biCompression, c.compression);
    EXPECT_EQ(h.biSizeImage, DibStride(h.biWidth, h.biBitCount) * h.biHeight);
    EXPECT_EQ(h.biClrUsed, c.table.size());
    EXPECT_EQ(TableOf(dib), c.table);
    EXPECT_EQ(PixelsOf(dib), c.pixels);
    // The pixels follow the table without a gap, even where the file had one: 40 + 4 * 6 = 64 for
    // the six-colour table.
    EXPECT_EQ(DibPixels(dib) - dib, c.headerBytes + 4 * c.table.size());
    // The masks lie right behind the first 40 bytes of the longer header; variants without masks
    // skip this loop.
    for (std::size_t i = 0; i < c.masks.size(); ++i)
      EXPECT_EQ(Le32At(dib + 40 + 4 * i), c.masks[i]) << "mask " << i;
  }
}

}  // namespace
}  // namespace fenrik

namespace fenrik {
namespace {

// There is no bounds check: at + 4 must not pass the end of f.
void Put32(Bytes& f, std::size_t at, std::uint32_t v) { std::memcpy(f.data() + at, &v, 4); }

// A 3 x 2 image with the six-colour table whose pixel data is the given RLE8 stream.
BmpSpec Rle8(Bytes stream) {
  BmpSpec s = Eight(40, 2, {});
  s.compression = 1;
  s.pixels = std::move(stream);
  return s;
}

struct Corrupt {
  const char* name;
  Bytes file;
  const char* reason;  // part of the error text
};

std::vector<Corrupt> CorruptFiles() {
  // Its layout is the base for the edits below: 14 bytes of file header, 40 of image header, 24 of
  // table and 8 of pixels, 86 in all. Width is at 18, height at 22, depth at 28, compression at 30
  // and the colour count at 46.
  const Bytes good = MakeBmp(Eight(40, 2, kBottomUp8));
  // Changes a copy of the good file. Four bytes are always written, so an edit of a two-byte field
  // reaches its neighbour too: 0x4142 at 0 stores "BA" and clears the two bytes after it.
  auto edit = [&](std::size_t at, std::uint32_t v) {
    Bytes f = good;
    Put32(f, at, v);
    return f;
  };
  // Takes the spec by value, so a change stays in its own case, and MakeBmp lays out the file from
  // the changed spec.
  auto with = [](BmpSpec s, auto change) {
    change(s);
    return MakeBmp(s);
  };
  BmpSpec fields;
  fields.width = 2;
  fields.bits = 16;
  fields.compression = 3;
  fields.pixels = Bytes(4);
  // The masks fill bytes 54 to 65, so the case below that keeps 60 bytes stops inside the second
  // mask.
  const Bytes fieldsFile = MakeBmp(fields);
  std::vector<Corrupt> v = {
      {"empty", {}, "too short"},
      {"signature only", {'B', 'M'}, "too short"},
      {"wrong signature", edit(0, 0x4142), "signature"},
      {"unknown header size", edit(14, 66), "header size 66"},
      {"header size past the file", edit(14, 124), "truncated inside the BMP header"},
      {"zero width", edit(18, 0), "width 0"},
      {"negative width", edit(18, static_cast<std::uint32_t>(-3)), "width -3"},
      {"zero height", edit(22, 0), "height is 0"},
      {"most negative height", edit(22, 0x80000000u), "largest sheet"},
      {"absurd width", edit(18, 3000000), "largest sheet"},
      {"pixel count past the ceiling",
       with(Eight(40, 1, {}),
            [](BmpSpec& s) {
              // The product, 40,000,000,000 pixels, does not fit in 32 bits, so this also shows a
              // size check that wraps.
              s.width = 200000;
              s.height = 200000;
            }),
       "largest sheet"},
      {"planes", with(Eight(40, 2, kBottomUp8), [](BmpSpec& s) { s.planes = 2; }), "plane count"},
      {"bit depth 0", edit(28, 0), "bit depth 0"},
      {"bit depth 64", edit(28, 64), "bit depth 64"},
      {"embedded JPEG", edit(30, 4), "JPEG"},
      {"embedded PNG", edit(30, 5), "PNG"},
      {"unknown compression", edit(30, 11), "compression 11"},
      {"RLE8 on 24 bits", with(BmpSpec{}, [](BmpSpec& s) { s.compression = 1; }), "RLE8 with 24"},
      {"masks on 8 bits", edit(30, 3), "masks with 8"},
      {"OS/2 Huffman", with(Eight(64, 2, kBottomUp8), [](BmpSpec& s) { s.compression = 3; }),
       "Huffman"},
      {"huge colour count", edit(46, 305402420), "305402420 entries"},
      {"257 colours on 8 bits", edit(46, 257), "257 entries"},
      {"3 colours on 1 bit",
       with(BmpSpec{},
            [](BmpSpec& s) {
              s.bits = 1;
              // One bit can index two colours, so three entries are one too many.
              s.clrUsed = 3;
              s.palette.assign(3, 0);
              s.pixels = Bytes(4);
            }),
       "3 entries"},
      {"colour table into the pixels", edit(46, 200), "runs into the pixels"},
      {"offset inside the headers", edit(10, 20), "inside the headers"},
      {"offset past the end", edit(10, 100000), "past the end of the file"},
      {"no room for a colour table",
       with(Eight(40, 2, kBottomUp8),
            [](BmpSpec& s) {
              // A count of zero stands for a full table, but here the pixels begin straight after
              // the header and leave no room for one.
              s.clrUsed = 0;
              s.palette.clear();
            }),
       "without a colour table"},
      {"pixels short by one byte", Bytes(good.begin(), good.end() - 1), "truncated"},
      {"index past the table", with(Eight(40, 2, kBottomUp8), [](BmpSpec& s) { s.pixels[1] = 6; }),
       "past the 6-entry colour table"},
      {"overlapping masks",
       with(fields,
            [](BmpSpec& s) {
              // 0x0FE0 and 0xF800 share the bit 0x0800.
              s.masks = {0xF800, 0x0FE0, 0x1F};
            }),
       "overlap"},
      {"split mask",
       with(fields,
            [](BmpSpec& s) {
              // 0x05E0 has bits 5 to 8 and bit 10 set but not bit 9, so the channel falls into two
              // pieces.
              s.masks = {0xF800, 0x05E0, 0x1F};
            }),
       "one run"},
      {"mask past 16 bits",
       with(fields,
            [](BmpSpec& s) {
              // 0x1F800 includes bit 16, which a 16-bit pixel does not have.
              s.masks = {0x1F800, 0x07E0, 0x1F};
            }),
       "reaches past"},
      {"masks cut off", Bytes(fieldsFile.begin(), fieldsFile.begin() + 60), "masks"},
      {"RLE top-down", with(Rle8({0, 1}), [](BmpSpec& s) { s.height = -2; }), "top-down"},
      {"RLE run past the row", MakeBmp(Rle8({4, 1, 0, 1})), "past the end of a row"},
      {"RLE runs that pass the row together", MakeBmp(Rle8({2, 1, 2, 1, 0, 1})),
       "past the end of a row"},
      {"RLE literal past the row", MakeBmp(Rle8({0, 4, 1, 2, 3, 4, 0, 1})),
       "past the end of a row"},
      {"RLE draws above the top", MakeBmp(Rle8({0, 0, 0, 0, 1, 1, 0, 1})), "past the top"},
      {"RLE move past the right edge", MakeBmp(Rle8({0, 2, 4, 0, 0, 1})), "leaves the image"},
      {"RLE move past the top", MakeBmp(Rle8({0, 2, 0, 3, 0, 1})), "leaves the image"},
      {"RLE move cut off", MakeBmp(Rle8({0, 2, 1})), "move is cut off"},
      {"RLE literal cut off", MakeBmp(Rle8({0, 3, 1, 2})), "literal block is cut off"},
      {"RLE ends early without a marker", MakeBmp(Rle8({3, 1, 0, 0})), "end-of-bitmap"},
      {"RLE index past the table", MakeBmp(Rle8({1, 9, 0, 1})), "past the 6-entry"},
  };
  return v;
}

TEST(ReadBmp, RefusesCorruptFilesWithAReason) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  for (const Corrupt& c : CorruptFiles()) {
    BmpLoadResult r = ReadBmp(c.file);
    EXPECT_FALSE(r.dib) << c.name;
    EXPECT_NE(r.result.reason.find(c.reason), std::string::npos)
        << c.name << ": \"" << r.result.reason << "\" does not say \"" << c.reason << "\"";
  }
}

// Every cut of a valid file is refused: no prefix reads past its end or passes for an image.
TEST(ReadBmp, RefusesEveryTruncation) {
  for (const Variant& c : Variants()) {
    const Bytes file = MakeBmp(c.layout);
    // Runs from the empty file to the file without its last byte.
    for (std::size_t n = 0; n < file.size(); ++n) {
      // The prefix is copied into a vector of its own, so under AddressSanitizer a read past the
      // cut is reported instead of finding the rest of the file.
      const Bytes cut(file.begin(), file.begin() + n);
      BmpLoadResult r = ReadBmp(cut);
      EXPECT_FALSE(r.dib) << c.name << " cut to " << n << " of " << file.size();
      EXPECT_NE(r.result.reason, "") << c.name << " cut to " << n;
    }
  }
}

TEST(ReadBmp, ToleratesWhatRealFilesGetWrong) {
  // bfSize, biSizeImage, densities and the reserved words are not trusted, nor needed.
  Bytes f = MakeBmp(Eight(40, 2, kBottomUp8));
  Put32(f, 2, 26);
  Put32(f, 6, 0xDEADBEEF);
  Put32(f, 34, 0x7FFFFFFF);
  Put32(f, 38, 0xFFFFFFFF);
  f.insert(f.end(), 500, 0xAB);  // trailing data, as an ICC profile after the pixels
  BmpLoadResult r = ReadBmp(f);
  ASSERT_TRUE(r.dib) << r.result.reason;
  EXPECT_EQ(PixelsOf(r.dib.get()), kBottomUp8);
  // The absurd size from the file is replaced by the real one, two rows of four bytes.
  EXPECT_EQ(DibHeader(r.dib.get()).biSizeImage, 8u);

  // An RLE stream that gives every row but leaves out the end marker.
  BmpLoadResult rle = ReadBmp(MakeBmp(Rle8({3, 1, 0, 0, 3, 2, 0, 0})));
  // Both rows are full when the stream stops, so no pixel is in doubt. The corrupt case {3, 1, 0,
  // 0} fills one row of two and is refused.
  ASSERT_TRUE(rle.dib) << rle.result.reason;
  EXPECT_EQ(PixelsOf(rle.dib.get()), PadRows({{1, 1, 1}, {2, 2, 2}}, 4));
}

}  // namespace
}  // namespace fenrik

namespace fenrik {
namespace {

// Large files are read in two steps (headers first, then the rows straight into the image);
// whatever the path, the file must come out as the in-memory reader makes it.
TEST(LoadBmpFile, LargeFilesComeOutAsFromMemory) {
  testing::TempDir dir;
  BmpSpec big;
  big.width = 301;
  big.height = 157;  // 144 KB of rows: past the first read
  big.bits = 24;
  // A row of 301 pixels takes 903 bytes and is padded to 904, so rows are not simply three times
  // the width.
  big.pixels.resize(DibStride(big.width, 24) * big.height);
  // i * 31 alone repeats every 256 bytes; the slow i / 977 term shifts the pattern, so data put in
  // the wrong place shows.
  for (std::size_t i = 0; i < big.pixels.size(); ++i)
    big.pixels[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
  BmpSpec topDown = big;
  // The pixel bytes stay the same, so the row that was the lowest is now the top one.
  topDown.height = -big.height;
  BmpSpec farPixels = Eight(40, 2, kBottomUp8);
  farPixels.gapBeforePixels = 70000;  // the rows begin past the first read
  BmpSpec rle = Rle8({});
  rle.width = 200;
  rle.height = 300;
  // Each row is one run of 200 pixels of index 5 and an end of line, four bytes, so the picture
  // itself takes just 1200.
  for (int r = 0; r < 300; ++r) rle.pixels.insert(rle.pixels.end(), {200, 5, 0, 0});
  // These zeros read as 35,000 further end-of-line codes, which draw nothing and push the end
  // marker far back.
  rle.pixels.insert(rle.pixels.end(), 70000, 0);  // padding the stream, past the first read
  rle.pixels.insert(rle.pixels.end(), {0, 1});
  const Bytes bigFile = MakeBmp(big);
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"bottom-up", bigFile},
      {"top-down", MakeBmp(topDown)},
      {"short by a byte", Bytes(bigFile.begin(), bigFile.end() - 1)},
      {"pixels far from the headers", MakeBmp(farPixels)},
      {"RLE", MakeBmp(rle)},
      {"bad header in a large file",
       [&] {
         Bytes f = bigFile;
         // The header size is wrong although the file is large, so the two-step path has to give
         // the same refusal text as the reader.
         Put32(f, 14, 66);
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "large.bmp";
    testing::WriteFileBytes(path, c.file);
    BmpLoadResult fromFile = LoadBmpFile(path);
    BmpLoadResult fromMemory = ReadBmp(c.file);
    EXPECT_EQ(fromFile.result.reason, fromMemory.result.reason);
    // A fatal check, since the comparison below reads both blocks and needs them to exist.
    ASSERT_EQ(!fromFile.dib, !fromMemory.dib);
    if (!fromMemory.dib) continue;
    const std::size_t n = DibBlockSize(fromMemory.dib.get());
    ASSERT_EQ(DibBlockSize(fromFile.dib.get()), n);
    EXPECT_EQ(std::memcmp(fromFile.dib.get(), fromMemory.dib.get(), n), 0);
  }
  // The top-down file shows the same picture as the bottom-up one.
  BmpLoadResult a = ReadBmp(bigFile);
  BmpLoadResult b = ReadBmp(MakeBmp(topDown));
  ASSERT_TRUE(a.dib && b.dib);
  const Bytes pa = PixelsOf(a.dib.get()), pb = PixelsOf(b.dib.get());
  const std::size_t stride = DibStride(big.width, 24);
  // Row r of one picture is row 156 - r of the other, because both blocks are delivered bottom-up.
  for (int r = 0; r < big.height; ++r)
    ASSERT_EQ(
        std::memcmp(pa.data() + r * stride, pb.data() + (big.height - 1 - r) * stride, stride), 0)
        << r;
}

// A named pipe without a writer, a folder, a socket or a device given as a sheet is refused
// before anything is read from it, at once.
TEST(LoadBmpFile, WhatIsNoRegularFileIsRefusedWithoutBlocking) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  using testing::OddKind;
  testing::TempDir dir;
  for (const OddKind kind :
       {OddKind::kFifo, OddKind::kFolder, OddKind::kSocket, OddKind::kDevice}) {
    SCOPED_TRACE(testing::OddKindName(kind));
    const std::string path = dir / (std::string(testing::OddKindName(kind)) + ".bmp");
    testing::MakeOdd(kind, path);
    // Opening a pipe for reading normally waits for a writer, so the watchdog has to be in place
    // before the load starts.
    testing::FifoWatchdog watchdog(path);
    const BmpLoadResult r = LoadBmpFile(path);
    EXPECT_FALSE(watchdog.released()) << "the load blocked";
    EXPECT_FALSE(r.dib);
    // With 0 as its position, rfind matches at the start only, so the text has to begin with these
    // words and the path.
    EXPECT_EQ(r.result.reason.rfind("cannot open " + path + ": ", 0), 0u) << r.result.reason;
    EXPECT_NE(r.result.reason.find("not a regular file"), std::string::npos) << r.result.reason;
  }
}

// A large file that is no BMP at all (a video given a .bmp name) is refused from its first bytes,
// not read whole first: with memory for far less than the file, the refusal still names the cause.
TEST(LoadBmpFile, LargeFileWithoutABmpHeaderIsRefusedWithoutReadingIt) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Sanitizer runtimes reserve far more address space than the limit below allows.
  GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
#else
  testing::TempDir dir;
  const std::string path = dir / "video.bmp";
  testing::WriteFileBytes(path, Bytes{'P', 'K', 3, 4});
  std::filesystem::resize_file(path, std::uintmax_t{3} << 30);  // sparse: costs no disk
  // The limit is set in a child process, as it would otherwise stay in force for the tests that
  // follow.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // 512 MiB against a file of 3 GiB: a loader that made room for the whole file would run out of
    // memory and not get to the signature.
    const rlimit limit{rlim_t{512} << 20, rlim_t{512} << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const BmpLoadResult r = LoadBmpFile(path);
    // _exit skips the exit handlers inherited from the test program. The codes are 0 for the
    // expected refusal, 1 for another outcome and 2 when the limit could not be set.
    _exit(!r.dib && r.result.reason.find("\"BM\" signature") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal, as after an uncaught allocation failure, fails here before its exit
  // code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace fenrik
