// The live preview with peg-hole registration on: the holes found on the sheet, where the result
// has them, and what registration made of the sheet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/main_dialog_template.h"
#include "app/preview_view.h"
#include "imaging/bmp_file.h"
#include "tests/app/app_test_helpers.h"
#include "tests/app/preview_test_helpers.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

constexpr double kPpm = 150 / 25.4;

class PreviewRegisterTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    script_.scannerAvailable = true;
    SheetOptions o{1476, 354, 24, 21};  // 250 x 60 mm
    o.bareBorder = 148;
    paper_ = SynthesizeSheet(o);
    GlassOptions g;
    g.pixelsPerMm = kPpm;
    WriteBmpFile(PlaceOnGlass(paper_.get(), Acme(), g, at_).get(), TempPath() / "punched.bmp");
    g.punch = false;
    WriteBmpFile(PlaceOnGlass(paper_.get(), Acme(), g, at_).get(), TempPath() / "bare.bmp");
  }
  static HoleLayout Acme() { return *ParseHoleLayout("acme"); }

  QString StateText(const PreviewWindow& preview, QString* tip) {
    for (const QLabel* l : preview.findChildren<QLabel*>())
      if (l->text().contains(QString::fromUtf8("位置合わせ"))) {
        *tip = l->toolTip();
        return l->text();
      }
    return {};
  }

  UniqueDib paper_;
  const GlassPlacement at_{9, -6, 0.8};
};

TEST_F(PreviewRegisterTest, MarksTheHolesFoundAndWhereTheResultHasThem) {
  MainDialog dialog(TestServices());
  dialog.Button(id::kFileInput)->click();
  dialog.FileList()->addItem(QString::fromStdString((TempPath() / "punched.bmp").string()));
  dialog.FileList()->addItem(QString::fromStdString((TempPath() / "bare.bmp").string()));
  dialog.settings().registration.layout = "acme";
  PreviewWindow preview(dialog);
  preview.show();
  SelectEntry(dialog, 0);
  ASSERT_TRUE(Settle(preview));

  // On the sheet: where the synthesiser put the holes.
  const std::vector<QPointF>& found = preview.View(0)->marks();
  ASSERT_EQ(found.size(), 3u);
  const double c = std::cos(at_.angle * 3.14159265358979 / 180),
               s = std::sin(at_.angle * 3.14159265358979 / 180);
  const double rx = 1476 / 2.0, ry = 12.7 * kPpm;
  const double offsets[] = {-101.6, 0, 101.6};
  for (int k = 0; k < 3; ++k) {
    const double u = offsets[k] * kPpm;
    EXPECT_NEAR(found[k].x(), rx + u * c + at_.shiftX, 0.5) << k;
    EXPECT_NEAR(found[k].y(), ry - u * s + at_.shiftY, 0.5) << k;
  }
  // On the result: upright, the centre hole centred, at the layout's distance from the edge (by
  // the resolution the file states, rounded to whole pixels per metre).
  const std::vector<QPointF>& placed = preview.View(1)->marks();
  ASSERT_EQ(placed.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(placed[k].x(), rx + offsets[k] * kPpm, 0.1);
    EXPECT_NEAR(placed[k].y(), ry, 0.1);
  }
  QString tip;
  const QString state = StateText(preview, &tip);
  EXPECT_TRUE(state.startsWith(QString::fromUtf8("位置合わせ: ずれ -1.5"))) << state.toStdString();
  EXPECT_TRUE(state.contains(QString::fromUtf8(", 1.0"))) << state.toStdString();
  EXPECT_TRUE(state.contains(QString::fromUtf8("角度 0.80°"))) << state.toStdString();
  EXPECT_TRUE(tip.isEmpty());

  // A sheet without holes: no marks, and why on hovering.
  SelectEntry(dialog, 1);
  ASSERT_TRUE(Settle(preview));
  EXPECT_TRUE(preview.View(0)->marks().empty());
  EXPECT_TRUE(preview.View(1)->marks().empty());
  EXPECT_TRUE(StateText(preview, &tip).startsWith(QString::fromUtf8("位置合わせ出来ません")));
  EXPECT_NE(tip.toStdString().find("\"acme\"の穴が"), std::string::npos) << tip.toStdString();
}

TEST_F(PreviewRegisterTest, TurnedSheetHasItsHolesMarkedInTheTurnedFrame) {
  // Shown a quarter turn anticlockwise: frame point (y, width - x) for sheet point (x, y).
  MainDialog dialog(TestServices());
  dialog.Button(id::kFileInput)->click();
  dialog.FileList()->addItem(QString::fromStdString((TempPath() / "punched.bmp").string()));
  dialog.settings().registration.layout = "acme";
  dialog.CheckBox(id::kRotate)->setChecked(true);
  PreviewWindow preview(dialog);
  preview.show();
  SelectEntry(dialog, 0);
  ASSERT_TRUE(Settle(preview));
  const std::vector<QPointF>& found = preview.View(0)->marks();
  const std::vector<QPointF>& placed = preview.View(1)->marks();
  ASSERT_EQ(found.size(), 3u);
  ASSERT_EQ(placed.size(), 3u);
  const double c = std::cos(at_.angle * 3.14159265358979 / 180),
               s = std::sin(at_.angle * 3.14159265358979 / 180);
  const double rx = 1476 / 2.0, ry = 12.7 * kPpm;
  const double offsets[] = {-101.6, 0, 101.6};
  for (int k = 0; k < 3; ++k) {
    const double u = offsets[k] * kPpm;
    EXPECT_NEAR(found[k].x(), ry - u * s + at_.shiftY, 0.5) << k;
    EXPECT_NEAR(found[k].y(), 1476 - (rx + u * c + at_.shiftX), 0.5) << k;
    EXPECT_NEAR(placed[k].x(), ry, 0.1) << k;
    EXPECT_NEAR(placed[k].y(), 1476 - (rx + offsets[k] * kPpm), 0.1) << k;
  }
  // The result is itself turned, so its marks and its pixels share the frame.
  ASSERT_TRUE(preview.View(1)->picture().dib);
  EXPECT_EQ(FrameSize(preview.View(1)->picture()), QSize(354, 1476));
}

}  // namespace
}  // namespace fenrik
