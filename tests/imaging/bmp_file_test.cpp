/*
 * Checks the BMP writer by round trip: an image is built or parsed, written into a scratch folder,
 * loaded again and compared byte for byte as one packed block of header, colour table and rows.
 * The fixture gives each test an empty folder of its own, so the tests of refused and failed
 * writes can end by asserting that the folder is still empty, which covers target and temporary
 * files alike. Refusals are judged by the status and reason of the returned Result. The program's
 * own wording follows the language in force, so tests that compare it set a language first.
 */
#include "imaging/bmp_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "imaging/sheet_file.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

class BmpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test programs that run side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("fenrik-bmp-file-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would break the checks for an empty
    // folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Owner rights come back first, since an ordinary user cannot remove entries from a folder
    // without write permission.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// A 5 x 3 image of each depth the system makes, with every pixel byte set, padding included.
UniqueDib Patterned(int bits) {
  UniqueDib dib(CreateDib(5, 3, bits));
  const std::size_t n = DibStride(5, bits) * 3;
  for (std::size_t i = 0; i < n; ++i) DibPixels(dib.get())[i] = static_cast<std::uint8_t>(i * 7);
  // One entry is changed by hand, so the comparison also covers a table that a caller has edited
  // after CreateDib.
  if (bits == 8) DibColorTable(dib.get())[11] = {1, 2, 3, 0};
  return dib;
}

TEST_F(BmpFileTest, WriteThenLoadGivesTheSameBlock) {
  for (int bits : {1, 4, 8, 24}) {
    UniqueDib dib = Patterned(bits);
    const std::string path = Path("round.bmp");
    ASSERT_TRUE(WriteBmpFile(dib.get(), path).ok()) << bits;
    const auto file = testing::ReadFileBytes(path);
    const std::size_t block = DibBlockSize(dib.get());
    // The file is a 14-byte file header followed by the block as it stands in memory. With a
    // 40-byte header and no table, the 24-bit image gives 14 + 40 + 3 rows of 16 = 102 bytes.
    ASSERT_EQ(file.size(), 14 + block) << bits;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The fields start at offsets 2, 6 and 10, which are not multiples of four, hence memcpy. The
    // two 16-bit reserved words are read as one value.
    std::uint32_t size, reserved, off;
    std::memcpy(&size, file.data() + 2, 4);
    std::memcpy(&reserved, file.data() + 6, 4);
    std::memcpy(&off, file.data() + 10, 4);
    // Our reader trusts none of these, but other programs do.
    EXPECT_EQ(size, file.size()) << bits;
    EXPECT_EQ(reserved, 0u) << bits;
    EXPECT_EQ(off, 14 + (DibPixels(dib.get()) - dib.get()));
    EXPECT_EQ(std::memcmp(file.data() + 14, dib.get(), block), 0) << bits;

    // Reading goes through the general sheet loader, so the round trip also covers its choice of
    // the BMP reader.
    UniqueDib back = LoadSheetFile(path).dib;
    ASSERT_TRUE(back) << bits;
    EXPECT_EQ(DibWidth(back.get()), 5);
    EXPECT_EQ(DibHeight(back.get()), 3);
    EXPECT_EQ(DibDepth(back.get()), bits);
    ASSERT_EQ(DibBlockSize(back.get()), block);
    EXPECT_EQ(std::memcmp(back.get(), dib.get(), block), 0) << bits;
  }
}

// Images read from files keep their layout through a write: short colour tables, the V4
// header that carries channel masks.
TEST_F(BmpFileTest, FileLayoutsSurviveAWrite) {
  testing::BmpSpec shortTable;
  shortTable.width = 3;
  shortTable.bits = 8;
  shortTable.clrUsed = 3;
  shortTable.palette = {testing::Bgr(1, 2, 3), testing::Bgr(4, 5, 6), testing::Bgr(7, 8, 9)};
  // Three indices, each below the table's three entries, and one pad byte.
  shortTable.pixels = {0, 1, 2, 0};
  testing::BmpSpec fields;
  fields.width = 2;
  fields.bits = 16;
  fields.compression = 3;
  // These 5-6-5 masks differ from the plain 16-bit layout, so the picture cannot be read rightly
  // without them and the written header has to carry them.
  fields.masks = {0xF800, 0x07E0, 0x001F};
  fields.pixels = {1, 2, 3, 4};
  for (const testing::BmpSpec& layout : {shortTable, fields}) {
    BmpLoadResult first = ReadBmp(testing::MakeBmp(layout));
    ASSERT_TRUE(first.dib) << first.result.reason;
    const std::string path = Path("layout.bmp");
    ASSERT_TRUE(WriteBmpFile(first.dib.get(), path).ok());
    BmpLoadResult again = LoadBmpFile(path);
    ASSERT_TRUE(again.dib) << again.result.reason;
    const std::size_t n = DibBlockSize(first.dib.get());
    ASSERT_EQ(DibBlockSize(again.dib.get()), n);
    EXPECT_EQ(std::memcmp(first.dib.get(), again.dib.get(), n), 0) << layout.bits;
  }
}

TEST_F(BmpFileTest, FailedWriteLeavesNothingUnderTheName) {
  UniqueDib dib = Patterned(24);
  const std::string missing = Path("no/such/folder/x.bmp");
  EXPECT_FALSE(WriteBmpFile(dib.get(), missing).ok());

  if (geteuid() != 0) {  // root writes into read-only folders
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(WriteBmpFile(dib.get(), Path("ro.bmp")).ok());
    // Write permission has to return before the next part, or that write would fail for the
    // folder's rights and not for the size limit.
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
  }
  // A full disk, as the file-size limit makes it: the write fails part way.
  {
    // A row takes 600 bytes, so the pixels alone are 120,000 bytes, far past the limit of 4096 set
    // below.
    UniqueDib big(CreateDib(200, 200, 24));
    std::memset(DibPixels(big.get()), 0, DibStride(200, 24) * 200);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process. With it ignored, the write past the limit fails
    // with EFBIG instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Just the soft limit is lowered; an unprivileged process can raise that again, but not a
    // lowered hard limit.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const Result r = WriteBmpFile(big.get(), Path("full.bmp"));
    // Limit and handler are restored before the checks, because they hold for the whole process
    // and would also hit test output that goes to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.status, Status::kIoError);
    EXPECT_EQ(r.reason, std::strerror(EFBIG));
    EXPECT_TRUE(r.written.empty());
  }
  const Result missingFolder = WriteBmpFile(dib.get(), missing);
  EXPECT_EQ(missingFolder.status, Status::kIoError);
  EXPECT_EQ(missingFolder.reason, std::strerror(ENOENT));

  // A header the rules cannot walk is refused before any byte is written.
  const testing::ScopedLanguage english(Language::kEnglish);
  // The header is spoiled in place, so from here on this image serves for refusals only.
  DibHeader(dib.get()).biBitCount = 7;
  const Result bad = WriteBmpFile(dib.get(), Path("bad.bmp"));
  EXPECT_EQ(bad.status, Status::kBadInput);
  EXPECT_NE(bad.reason.find("bit depth"), std::string::npos) << bad.reason;
  EXPECT_FALSE(WriteBmpFile(nullptr, Path("null.bmp")).ok());
  // This one check covers each failed write of the test, from the missing folder to the null
  // image.
  EXPECT_TRUE(fs::is_empty(dir_)) << "temporary or half file left behind";
}

// Why an image is not written, whole, in the language asked for: the pixel ceiling's own text
// inside the writer's, in one language.
TEST_F(BmpFileTest, RefusalsInEachLanguage) {
  struct Case {
    // Each case changes one header field of an otherwise good 8-bit, 5 x 3 image, so the reason
    // can come from that field alone.
    const char* what;
    void (*spoil)(BitmapInfoHeader&);
    const char* japanese;
    const char* english;
  };
  const Case cases[] = {
      {"past the ceiling", [](BitmapInfoHeader& h) { h.biWidth = 3000000; },
       "書き込めません: 3000000×3ﾋﾟｸｾﾙの画像は大き過ぎます",
       "cannot write: image of 3000000 x 3 pixels is larger than the largest sheet"},
      {"odd header", [](BitmapInfoHeader& h) { h.biSize = 64; },
       "ﾍｯﾀﾞｰが64ﾊﾞｲﾄの画像は書き込めません",
       "cannot write an image with image header of 64 bytes"},
      {"top-down", [](BitmapInfoHeader& h) { h.biHeight = -3; }, "5×-3ﾋﾟｸｾﾙの画像は書き込めません",
       "cannot write an image with image of 5 x -3 pixels"},
      {"long table", [](BitmapInfoHeader& h) { h.biClrUsed = 300; },
       "色ﾃｰﾌﾞﾙが色数より長い画像は書き込めません",
       "cannot write an image with colour table longer than the depth allows"},
      {"7 bits", [](BitmapInfoHeader& h) { h.biBitCount = 7; }, "7ﾋﾞｯﾄの画像は書き込めません",
       "cannot write an image with bit depth 7"},
      {"compressed", [](BitmapInfoHeader& h) { h.biCompression = 1; },
       "圧縮された画像は書き込めません", "cannot write an image with compressed image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh image for each case, since spoil edits the header in place and the faults would
    // otherwise add up.
    UniqueDib dib = Patterned(8);
    c.spoil(DibHeader(dib.get()));
    // The same spoiled image is refused in both languages, so the text has to follow the language
    // in force at the call.
    for (auto [language, text] :
         {std::pair{Language::kJapanese, c.japanese}, std::pair{Language::kEnglish, c.english}}) {
      const testing::ScopedLanguage in(language);
      const Result r = WriteBmpFile(dib.get(), Path("x.bmp"));
      EXPECT_EQ(r.status, Status::kBadInput);
      // The whole text is compared, so an inner phrase left in the other language fails.
      EXPECT_EQ(r.reason, text);
    }
  }
  const testing::ScopedLanguage japanese(Language::kJapanese);
  EXPECT_EQ(WriteBmpFile(nullptr, Path("x.bmp")).reason, "画像がありません");
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(BmpFileTest, WriteOverAnExistingFileReplacesItWhole) {
  const std::string path = Path("over.bmp");
  // The old file is 100,000 bytes and the new one about a kilobyte, so old bytes left behind the
  // new ones would show in the size.
  testing::WriteFileBytes(path, std::vector<std::uint8_t>(100000, 0x55));
  UniqueDib dib = Patterned(8);
  ASSERT_TRUE(WriteBmpFile(dib.get(), path).ok());
  EXPECT_EQ(fs::file_size(path), 14 + DibBlockSize(dib.get()));
}

TEST_F(BmpFileTest, LoadRefusesMissingAndCorruptFiles) {
  const testing::ScopedLanguage english(Language::kEnglish);  // the readers' English words
  EXPECT_FALSE(LoadSheetFile(Path("absent.bmp")).dib);
  EXPECT_FALSE(LoadSheetFile(dir_.string()).dib);
  // The signature is right, but the file ends long before a header could be complete.
  testing::WriteFileBytes(Path("junk.bmp"), {'B', 'M', 1, 2, 3});
  EXPECT_FALSE(LoadSheetFile(Path("junk.bmp")).dib);
  EXPECT_NE(LoadBmpFile(Path("absent.bmp")).result.reason.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace fenrik
