#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "imaging/dib.h"
#include "tests/support/dib_picture.h"

// BMP Suite 2.8 as its expect.tsv says: the files to load must equal their reference pictures, the
// others must be refused or come out at a depth the callers refuse.
namespace fenrik {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(FENRIK_TEST_DATA_DIR) / "bmpsuite";

struct Entry {
  std::string file, action, why, ref;
};

std::vector<Entry> Expectations() {
  std::vector<Entry> out;
  std::ifstream in(kSuite / "expect.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 2) continue;
    cols.resize(4);
    out.push_back({cols[0], cols[1], cols[2], cols[3]});
  }
  return out;
}

using Rgb = testing::RgbPicture;

bool ReadPng(const fs::path& path, Rgb& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

bool Loads(const std::string& action) {
  return action == "LOAD" || action == "LOAD*" || action == "POLICY-OS2" || action == "POLICY-RLE8";
}

// The suite is part of the repository: a missing list or file is a failure, never a pass.
class BmpSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_ = Expectations();
    ASSERT_FALSE(entries_.empty()) << "no entries in " << kSuite / "expect.tsv";
    for (const Entry& e : entries_) ASSERT_TRUE(fs::is_regular_file(kSuite / e.file)) << e.file;
  }
  std::vector<Entry> entries_;
};

// Pixels an RLE stream leaves undefined are index 0: the suite's "-0" rendering.
fs::path RefFor(const Entry& e, int compression) {
  fs::path ref = kSuite / "ref" / e.ref;
  if (compression == 1 || compression == 2) {
    fs::path zero = ref;
    zero.replace_filename(ref.stem().string() + "-0.png");
    if (fs::exists(zero)) return zero;
  }
  return ref;
}

int FileCompression(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint8_t h[34] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  return h[30] | h[31] << 8;
}

TEST_F(BmpSuite, FilesToLoadEqualTheirReferencePictures) {
  int checked = 0;
  for (const Entry& e : entries_) {
    if (!Loads(e.action)) continue;
    SCOPED_TRACE(e.file);
    BmpLoadResult r = LoadBmpFile((kSuite / e.file).string());
    ASSERT_TRUE(r.dib) << r.result.reason;
    const int depth = DibHeader(r.dib.get()).biBitCount;
    EXPECT_TRUE(depth == 8 || depth == 24) << depth;
    Rgb ref;
    const fs::path refPath = RefFor(e, FileCompression(kSuite / e.file));
    ASSERT_TRUE(ReadPng(refPath, ref)) << refPath;
    Rgb got = testing::DibPicture(r.dib.get());
    EXPECT_EQ(got.badIndices, 0);
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    // This file's red and green are swapped on purpose, for an ICC profile to undo.
    if (e.file == "q/rgb24prof2.bmp")
      for (std::size_t i = 0; i < got.rgb.size(); i += 3) std::swap(got.rgb[i], got.rgb[i + 1]);
    std::size_t wrong = 0, first = 0;
    for (std::size_t i = 0; i < got.rgb.size(); ++i)
      if (got.rgb[i] != ref.rgb[i] && wrong++ == 0) first = i;
    EXPECT_EQ(wrong, 0u) << "first at pixel " << first / 3 << " of " << refPath.filename();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(BmpSuite, OthersAreRefusedOrNotASheetDepth) {
  for (const Entry& e : entries_) {
    if (Loads(e.action)) continue;
    SCOPED_TRACE(e.file + " (" + e.why + ")");
    BmpLoadResult r = LoadBmpFile((kSuite / e.file).string());
    if (e.action == "POLICY") {
      EXPECT_FALSE(r.dib);
    }
    if (!r.dib) {
      EXPECT_NE(r.result.reason, "");
      continue;
    }
    const BitmapInfoHeader& h = DibHeader(r.dib.get());
    EXPECT_NE(h.biBitCount, 8);
    EXPECT_NE(h.biBitCount, 24);
    EXPECT_GT(h.biHeight, 0);
    // Palette images that do load must show their reference picture too.
    if (h.biBitCount <= 8 && !e.ref.empty()) {
      Rgb ref;
      const fs::path refPath = RefFor(e, FileCompression(kSuite / e.file));
      ASSERT_TRUE(ReadPng(refPath, ref)) << refPath;
      EXPECT_TRUE(testing::DibPicture(r.dib.get()).rgb == ref.rgb) << refPath.filename();
    }
  }
}

}  // namespace
}  // namespace fenrik
