// The preview shows exactly what a run writes: its result and mask, pixel for pixel and palette
// entry by palette entry, against the files the job writes for the same sheet and settings, as
// Pillow decodes them. Every output type, turned and not, 24- and 8-bit sheets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <fstream>

#include "app/main_dialog_template.h"
#include "app/preview_window.h"
#include "batch/process_sheet.h"
#include "imaging/bmp_file.h"
#include "tests/app/app_test_helpers.h"
#include "tests/app/preview_test_helpers.h"
#include "tests/support/param_name.h"
#include "tests/support/readers.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

// Compares a written file with the preview's picture dumped as top-down rows (one index a pixel
// for palette pictures, else R, G, B) and its colour table as R, G, B triples.
constexpr char kCompare[] = R"(
import sys
import numpy as np
from PIL import Image
written, rows, table, w, h, bits = sys.argv[1:7]
w, h, bits = int(w), int(h), int(bits)
im = Image.open(written)
im.load()
assert im.size == (w, h), (im.size, w, h)
if bits <= 8:
    want = np.fromfile(rows, np.uint8).reshape(h, w)
    pal = np.fromfile(table, np.uint8).reshape(-1, 3)
    got = np.array(im)
    if im.mode == 'P':
        assert (got == want).all(), np.argwhere(got != want)[:5]
        written_pal = np.array(im.getpalette(), np.uint8).reshape(-1, 3)
        n = min(len(pal), 1 << bits)
        assert len(written_pal) >= n, (len(written_pal), n)
        assert (written_pal[:n] == pal[:n]).all(), np.argwhere(written_pal[:n] != pal[:n])[:5]
    else:
        assert im.mode == 'L', im.mode
        assert (got == pal[want][:, :, 0]).all()
else:
    assert im.mode == 'RGB', im.mode
    want = np.fromfile(rows, np.uint8).reshape(h, w, 3)
    got = np.array(im)
    assert (got == want).all(), np.argwhere(got != want)[:5]
print('same')
)";

// The picture's rows top-down and its colour table, for kCompare.
void Dump(const std::uint8_t* dib, const std::string& rows, const std::string& table) {
  const BitmapInfoHeader& h = DibHeader(dib);
  const int bits = h.biBitCount;
  const std::size_t stride = DibStride(h.biWidth, bits);
  std::ofstream r(rows, std::ios::binary), t(table, std::ios::binary);
  for (int y = h.biHeight - 1; y >= 0; --y) {
    const std::uint8_t* row = DibPixels(dib) + y * stride;
    for (int x = 0; x < h.biWidth; ++x) {
      if (bits == 24) {
        const char rgb[] = {char(row[3 * x + 2]), char(row[3 * x + 1]), char(row[3 * x])};
        r.write(rgb, 3);
      } else if (bits == 8) {
        r.put(char(row[x]));
      } else {
        r.put(char(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4));
      }
    }
  }
  for (std::size_t k = 0; k < DibColorCount(dib); ++k) {
    const RgbQuad& c = DibColorTable(dib)[k];
    const char rgb[] = {char(c.rgbRed), char(c.rgbGreen), char(c.rgbBlue)};
    t.write(rgb, 3);
  }
}

// The synthesised sheet with lone dark and red pixels sprinkled over the paper, which the cleanup
// and the mask's speck removal act on.
std::string SheetWithSpecks(const fs::path& dir, int bits) {
  const std::string path = bits == 24 ? WriteSheetFile(dir, "s24.bmp", 171, 123, 24, 11)
                                      : WriteSheetFile(dir, "s8.bmp", 150, 97, 8, 12);
  UniqueDib sheet = LoadBmpFile(path).dib;
  if (!sheet) return {};
  const BitmapInfoHeader& h = DibHeader(sheet.get());
  const std::size_t stride = DibStride(h.biWidth, bits);
  // The darkest and the reddest colour-table entries stand for pencil in an 8-bit sheet.
  int dark = 0, red = 0;
  for (std::size_t k = 0; bits == 8 && k < DibColorCount(sheet.get()); ++k) {
    const RgbQuad& c = DibColorTable(sheet.get())[k];
    const RgbQuad& d = DibColorTable(sheet.get())[dark];
    const RgbQuad& r = DibColorTable(sheet.get())[red];
    if (c.rgbRed + c.rgbGreen + c.rgbBlue < d.rgbRed + d.rgbGreen + d.rgbBlue) dark = int(k);
    if (c.rgbRed - c.rgbGreen > r.rgbRed - r.rgbGreen) red = int(k);
  }
  for (int i = 0; i < 40; ++i) {
    const int x = 3 + (i * 37) % (h.biWidth - 6), y = 3 + (i * 53) % (h.biHeight - 6);
    std::uint8_t* p = DibPixels(sheet.get()) + y * stride + x * (bits / 8);
    if (bits == 8) {
      *p = static_cast<std::uint8_t>(i % 2 ? red : dark);
    } else {
      p[0] = 20, p[1] = 20, p[2] = i % 2 ? 230 : 20;
    }
  }
  return WriteBmpFile(sheet.get(), path).ok() ? path : std::string();
}

struct Case {
  int type;
  int rotate;
  int sheetBits;
  int makeMask;
  int maskOnBlack;
  int thinMain;
  int noProcessing;
};

std::ostream& operator<<(std::ostream& o, const Case& c) {
  return o << "type " << c.type << " rotate " << c.rotate << " sheet " << c.sheetBits << " mask "
           << c.makeMask << c.maskOnBlack << " thin " << c.thinMain << " none " << c.noProcessing;
}

class PreviewExactTest : public AppTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PreviewExactTest, ResultAndMaskAreTheFilesARunWrites) {
  const Case c = GetParam();
  script_.scannerAvailable = true;
  const std::string sheetPath = SheetWithSpecks(TempPath(), c.sheetBits);
  ASSERT_FALSE(sheetPath.empty());
  MainDialog dialog(TestServices());
  dialog.Button(id::kFileInput)->click();
  dialog.FileList()->addItem(QString::fromStdString(sheetPath));
  dialog.OutputTypeList()->setCurrentIndex(c.type);
  emit dialog.OutputTypeList()->activated(c.type);
  dialog.CheckBox(id::kRotate)->setChecked(c.rotate == 1);
  dialog.CheckBox(id::kThinMain)->setChecked(c.thinMain == 1);
  if (c.type != kOrviaPair) {
    dialog.CheckBox(id::kMakeMask)->setChecked(c.makeMask == 1);
    dialog.CheckBox(id::kMaskOnBlack)->setChecked(c.maskOnBlack == 1);
    dialog.CheckBox(id::kNoProcessing)->setChecked(c.noProcessing == 1);
  }

  PreviewWindow preview(dialog);
  preview.show();
  SelectEntry(dialog, 0);
  ASSERT_TRUE(Settle(preview));
  ASSERT_NE(preview.shown().result, nullptr) << preview.shown().failure;

  const char* ext = c.type == kOrviaPair ? ".orp" : c.type <= kBmpFull ? ".bmp" : ".png";
  const std::string out = (TempPath() / (std::string("out") + ext)).string();
  RunProcessJob(dialog.MakeJobFromDialog(LoadBmpFile(sheetPath).dib, out));
  EXPECT_TRUE(notifier_.Boxes().empty()) << notifier_.Boxes().front();

  const auto compare = [&](const std::uint8_t* dib, const std::string& written) {
    const std::string rows = (TempPath() / "rows").string(),
                      table = (TempPath() / "table").string();
    Dump(dib, rows, table);
    const BitmapInfoHeader& h = DibHeader(dib);
    EXPECT_EQ(
        testing::RunPython(kCompare, {written, rows, table, std::to_string(h.biWidth),
                                      std::to_string(h.biHeight), std::to_string(h.biBitCount)}),
        "same\n");
  };
  {
    SCOPED_TRACE("result");
    compare(preview.shown().result.get(), out);
  }
  const std::string mask =
      *MaskPathFor(out, dialog.MakeJobFromDialog(UniqueDib(), out)->maskSuffix, c.type);
  EXPECT_EQ(preview.shown().mask != nullptr, fs::exists(mask));
  if (preview.shown().mask) {
    SCOPED_TRACE("mask");
    compare(preview.shown().mask.get(), mask);
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int type = kOrviaPair; type <= kPngFull; ++type)
    for (int rotate : {0, 1})
      cases.push_back({type, rotate, 24, (type + rotate) % 2, rotate, type % 2, 0});
  cases.push_back({kBmp256, 1, 8, 1, 1, 1, 0});
  cases.push_back({kPng16, 0, 8, 1, 0, 0, 0});
  cases.push_back({kOrviaPair, 1, 8, 0, 0, 1, 0});
  // No processing: the sheet as it is, at its own depth, never turned, no mask.
  cases.push_back({kBmpFull, 1, 24, 1, 0, 0, 1});
  cases.push_back({kPng256, 0, 8, 0, 0, 0, 1});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOutputType, PreviewExactTest, ::testing::ValuesIn(Cases()),
                         testing::PrintedName());

}  // namespace
}  // namespace fenrik
