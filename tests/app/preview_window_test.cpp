// The live preview: opening and closing, its sheet, the views and their zoom, the histogram and
// its threshold lines, following every setting of the dialog, and changes made while it computes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include "app/main_dialog_template.h"
#include "app/preview_histogram.h"
#include "app/preview_image.h"
#include "app/preview_window.h"
#include "app/scan_dialog.h"
#include "batch/profile.h"
#include "imaging/bmp_file.h"
#include "lineart/classify.h"
#include "tests/app/app_test_helpers.h"
#include "tests/app/preview_test_helpers.h"

namespace fenrik {
namespace {

namespace fs = std::filesystem;

class PreviewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    script_.scannerAvailable = true;
    sheetA_ = WriteSheetFile(TempPath(), "a.bmp", 180, 130, 24, 3);
    sheetB_ = WriteSheetFile(TempPath(), "b.bmp", 150, 110, 8, 5);
    ASSERT_FALSE(sheetA_.empty());
    ASSERT_FALSE(sheetB_.empty());
  }

  // A dialog in file input with both sheets listed.
  std::unique_ptr<MainDialog> Dialog() {
    auto d = std::make_unique<MainDialog>(TestServices());
    d->Button(id::kFileInput)->click();
    d->FileList()->addItem(QString::fromStdString(sheetA_));
    d->FileList()->addItem(QString::fromStdString(sheetB_));
    return d;
  }

  static void MouseEvent(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  std::string sheetA_, sheetB_;
};

UniqueDib Load(const std::string& path) { return LoadBmpFile(path).dib; }

// F5 and the context menu's item beside About open it; Escape closes it and frees its images.
TEST_F(PreviewTest, OpensByF5AndTheMenuAndEscapeClosesIt) {
  auto dialog = Dialog();
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  SelectEntry(*dialog, 0);
  QTest::keyClick(dialog.get(), Qt::Key_F5);
  PreviewWindow* preview = dialog->preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_TRUE(preview->isWindow());
  EXPECT_EQ(preview->windowTitle(), QString::fromUtf8("ﾌﾟﾚﾋﾞｭｰ - a.bmp"));
  ASSERT_TRUE(Settle(*preview));
  EXPECT_NE(preview->sheet(), nullptr);
  EXPECT_NE(preview->shown().result, nullptr);

  QTest::keyClick(preview, Qt::Key_Escape);
  EXPECT_FALSE(preview->isVisible());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(preview->sheet(), nullptr);
  EXPECT_EQ(preview->shown().result, nullptr);

  // The menu item opens the same window again, on the selected entry.
  std::function<void()> pick = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return QTimer::singleShot(0, pick);
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromUtf8("ﾌﾟﾚﾋﾞｭｰ (&P)")) a->trigger();
    menu->close();
  };
  QTimer::singleShot(0, pick);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                          dialog->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(dialog.get(), &event);
  EXPECT_EQ(dialog->preview(), preview);
  EXPECT_TRUE(preview->isVisible());
  ASSERT_TRUE(Settle(*preview));
  EXPECT_NE(preview->sheet(), nullptr);
}

// The selected entry is the sheet; selecting another switches, an emptied selection keeps it.
// A dropped file and a sheet from the scanner loop take its place; what cannot be read says so.
TEST_F(PreviewTest, ShowsTheSelectedEntryADroppedFileOrTheScannedSheet) {
  auto dialog = Dialog();
  PreviewWindow preview(*dialog);
  preview.show();
  EXPECT_EQ(preview.View(0)->message(),
            QString::fromUtf8("ﾌｧｲﾙﾘｽﾄで画像を選ぶか、\n画像ﾌｧｲﾙをここにﾄﾞﾛｯﾌﾟして下さい"));

  SelectEntry(*dialog, 1);
  ASSERT_TRUE(Settle(preview));
  UniqueDib b = Load(sheetB_);
  EXPECT_TRUE(SameDib(preview.sheet().get(), b.get()));
  SelectEntry(*dialog, 0);
  ASSERT_TRUE(Settle(preview));
  UniqueDib a = Load(sheetA_);
  EXPECT_TRUE(SameDib(preview.sheet().get(), a.get()));
  EXPECT_TRUE(
      SameDib(preview.shown().result.get(), RenderAsDialogStands(*dialog, a.get()).result.get()));
  dialog->FileList()->clearSelection();
  ASSERT_TRUE(Settle(preview));
  EXPECT_TRUE(SameDib(preview.sheet().get(), a.get()));

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(sheetB_))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&preview, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&preview, &drop);
  ASSERT_TRUE(Settle(preview));
  EXPECT_TRUE(SameDib(preview.sheet().get(), b.get()));

  // The scanned sheet is copied: the job that owns it may free it at once.
  UniqueDib scanned = Load(sheetA_);
  dialog->scanLoop()->KeepSheet(scanned.get());
  scanned.reset();
  ASSERT_TRUE(Settle(preview));
  EXPECT_TRUE(SameDib(preview.sheet().get(), a.get()));
  EXPECT_EQ(preview.windowTitle(), QString::fromUtf8("ﾌﾟﾚﾋﾞｭｰ - ｽｷｬﾅｰ入力"));

  const std::string junk = (TempPath() / "junk.bmp").string();
  std::ofstream(junk) << "not a picture";
  preview.ShowFile(junk);
  ASSERT_TRUE(Settle(preview));
  EXPECT_EQ(preview.sheet(), nullptr);
  EXPECT_EQ(preview.View(1)->message(), QString::fromUtf8("ファイル読み込みに失敗しました\n[") +
                                            QString::fromStdString(junk) + QStringLiteral("] "));
  UniqueDib mono(CreateDib(16, 8, 1));
  std::memset(DibPixels(mono.get()), 0, DibStride(16, 1) * 8);
  const std::string monoPath = (TempPath() / "mono.bmp").string();
  ASSERT_TRUE(WriteBmpFile(mono.get(), monoPath).ok());
  preview.ShowFile(monoPath);
  ASSERT_TRUE(Settle(preview));
  EXPECT_EQ(preview.View(0)->message(),
            QString::fromUtf8("入力画像は16万色/256色でなければなりません"));
}

// The scanner loop keeps its last sheet itself: a preview made, or closed and opened again, while
// the loop runs shows it; once the loop is over, it is gone and the preview says what it waits for.
TEST_F(PreviewTest, OpenedDuringTheScannerLoopShowsItsLastSheet) {
  auto dialog = Dialog();
  dialog->Button(id::kScannerInput)->click();
  ScanLoopView& loop = *dialog->scanLoop();
  loop.Begin();
  UniqueDib a = Load(sheetA_), b = Load(sheetB_);
  loop.KeepSheet(a.get());
  loop.KeepSheet(b.get());
  a.reset();  // the job frees its sheet
  EXPECT_EQ(dialog->preview(), nullptr);
  dialog->OpenPreview();
  PreviewWindow& preview = *dialog->preview();
  for (int opening : {1, 2}) {
    SCOPED_TRACE(opening);
    ASSERT_TRUE(Settle(preview));
    UniqueDib wanted = Load(sheetB_);
    EXPECT_TRUE(SameDib(preview.sheet().get(), wanted.get()));
    EXPECT_EQ(preview.sheet(), loop.lastSheet());  // shared, not copied again
    EXPECT_EQ(preview.windowTitle(), QString::fromUtf8("ﾌﾟﾚﾋﾞｭｰ - ｽｷｬﾅｰ入力"));
    preview.close();
    dialog->OpenPreview();
  }
  preview.close();
  loop.End();
  EXPECT_EQ(loop.lastSheet(), nullptr);
  dialog->OpenPreview();
  ASSERT_TRUE(Settle(preview));
  EXPECT_EQ(preview.sheet(), nullptr);
  EXPECT_EQ(preview.windowTitle(), QString::fromUtf8("ﾌﾟﾚﾋﾞｭｰ"));
  // With nothing shown, the hint is the input's: the scanner, or the file list.
  EXPECT_EQ(preview.View(0)->message(),
            QString::fromUtf8("ｽｷｬﾅｰで画像を読み込むか、\n画像ﾌｧｲﾙをここにﾄﾞﾛｯﾌﾟして下さい"));
  dialog->Button(id::kFileInput)->click();
  EXPECT_EQ(preview.View(0)->message(),
            QString::fromUtf8("ﾌｧｲﾙﾘｽﾄで画像を選ぶか、\n画像ﾌｧｲﾙをここにﾄﾞﾛｯﾌﾟして下さい"));
}

// Every setting a job takes is followed: after each change the result and the mask are what the
// job's chain makes of the sheet with the controls as they then stand, and differ from before.
TEST_F(PreviewTest, FollowsEverySettingOfTheDialog) {
  auto dialog = Dialog();
  PreviewWindow preview(*dialog);
  preview.show();
  SelectEntry(*dialog, 0);
  ASSERT_TRUE(Settle(preview));
  UniqueDib sheet = Load(sheetA_);
  MainDialog& d = *dialog;
  const auto chooseType = [&d](int type) {
    d.OutputTypeList()->setCurrentIndex(type);
    emit d.OutputTypeList()->activated(type);
  };
  const auto pick = [&](int button, ColorRef c) {
    script_.colors.push_back(c);
    d.OnPickColor(button);
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"red threshold", [&] { d.UpDown(id::kRedUpDown)->setValue(120); }},
      {"green threshold", [&] { d.UpDown(id::kGreenUpDown)->setValue(170); }},
      {"blue threshold", [&] { d.UpDown(id::kBlueUpDown)->setValue(150); }},
      {"main line colour", [&] { pick(id::kPickMain, MakeColorRef(0, 0, 200)); }},
      {"boundary line colour", [&] { pick(id::kPickBoundary, MakeColorRef(0, 160, 0)); }},
      {"background colour", [&] { pick(id::kPickBackground, MakeColorRef(250, 250, 200)); }},
      {"thin main line", [&] { d.CheckBox(id::kThinMain)->click(); }},
      {"thin boundary line off", [&] { d.CheckBox(id::kThinBoundary)->click(); }},
      {"make mask", [&] { d.CheckBox(id::kMakeMask)->click(); }},
      {"mask on black ground", [&] { d.CheckBox(id::kMaskOnBlack)->click(); }},
      {"rotate", [&] { d.CheckBox(id::kRotate)->click(); }},
      {"output type BMP 16", [&] { chooseType(kBmp16); }},
      {"output type PNG full colour", [&] { chooseType(kPngFull); }},
      {"output type Orvia pair", [&] { chooseType(kOrviaPair); }},
      {"output type BMP 256", [&] { chooseType(kBmp256); }},
      {"no processing", [&] { d.CheckBox(id::kNoProcessing)->click(); }},
      {"processing again", [&] { d.CheckBox(id::kNoProcessing)->click(); }},
      {"reset", [&] { d.OnReset(); }},
  };
  SharedDib before = preview.shown().result;
  SharedDib maskBefore = preview.shown().mask;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    ASSERT_TRUE(Settle(preview));
    const PreviewImages expected = RenderAsDialogStands(d, sheet.get());
    ASSERT_NE(preview.shown().result, nullptr);
    EXPECT_TRUE(SameDib(preview.shown().result.get(), expected.result.get()));
    EXPECT_TRUE(SameDib(preview.shown().mask.get(), expected.mask.get()));
    const bool resultChanged = !SameDib(before.get(), preview.shown().result.get());
    const bool maskChanged = !SameDib(maskBefore.get(), preview.shown().mask.get());
    EXPECT_TRUE(resultChanged || maskChanged);
    before = preview.shown().result;
    maskBefore = preview.shown().mask;
  }
}

// The histogram counts each channel (an 8-bit sheet through its colour table); its lines stand
// at the dialog's thresholds, typing moves them, and dragging one sets the dialog's spin box.
TEST_F(PreviewTest, HistogramLinesAndTheDialogsThresholds) {
  UniqueDib two(CreateDib(2, 1, 24));
  const std::uint8_t px[] = {10, 20, 30, 10, 40, 30};
  std::memcpy(DibPixels(two.get()), px, sizeof px);
  const SheetHistogram h24 = HistogramOf(ViewOfDib(two.get()));
  EXPECT_EQ(h24.counts[0][30], 2u);  // red
  EXPECT_EQ(h24.counts[1][20], 1u);
  EXPECT_EQ(h24.counts[1][40], 1u);
  EXPECT_EQ(h24.counts[2][10], 2u);  // blue
  UniqueDib indexed(CreateDib(3, 2, 8));
  DibColorTable(indexed.get())[7] = RgbQuad{0, 5, 200, 0};
  std::memset(DibPixels(indexed.get()), 7, DibStride(3, 8) * 2);
  const SheetHistogram h8 = HistogramOf(ViewOfDib(indexed.get()));
  EXPECT_EQ(h8.counts[0][200], 6u);
  EXPECT_EQ(h8.counts[1][5], 6u);
  EXPECT_EQ(h8.counts[2][0], 6u);

  auto dialog = Dialog();
  dialog->show();
  PreviewWindow preview(*dialog);
  ASSERT_TRUE(ShowOnFirstEntry(preview, *dialog));
  HistogramWidget* histogram = preview.Histogram();
  QSpinBox* red = dialog->UpDown(id::kRedUpDown);
  QSpinBox* green = dialog->UpDown(id::kGreenUpDown);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(histogram->Threshold(c), 200);

  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  red->setFocus();
  red->selectAll();
  QTest::keyClicks(red, QStringLiteral("123"));
  EXPECT_EQ(histogram->Threshold(0), 123);  // while typing, before the edit is left
  ASSERT_TRUE(Settle(preview));
  ASSERT_NE(preview.shownParams(), nullptr);
  EXPECT_EQ(preview.shownParams()->thresholdRed, 123);
  QTest::keyClick(red, Qt::Key_Backspace);
  EXPECT_EQ(histogram->Threshold(0), 12);
  QTest::keyClicks(red, QStringLiteral("39"));  // 1239 is out of range: the position stands
  EXPECT_EQ(histogram->Threshold(0), 200);
  QTest::keyClick(red, Qt::Key_Backspace);
  dialog->Edit(id::kMaskSuffix)->setFocus();
  EXPECT_EQ(red->value(), 123);
  EXPECT_EQ(histogram->Threshold(0), 123);

  const int y = histogram->PlotRect(1).center().y();
  MouseEvent(histogram, QEvent::MouseButtonPress, QPointF(histogram->XOfValue(90), y),
             Qt::LeftButton);
  EXPECT_EQ(green->value(), 90);
  MouseEvent(histogram, QEvent::MouseMove, QPointF(histogram->XOfValue(61), y), Qt::LeftButton);
  EXPECT_EQ(green->value(), 61);
  EXPECT_EQ(histogram->Threshold(1), 61);
  MouseEvent(histogram, QEvent::MouseButtonRelease, QPointF(histogram->XOfValue(61), y),
             Qt::NoButton);
  MouseEvent(histogram, QEvent::MouseMove, QPointF(histogram->XOfValue(30), y), Qt::NoButton);
  EXPECT_EQ(green->value(), 61);
  EXPECT_EQ(red->value(), 123);  // dragging one channel leaves the others

  // Every value can be reached by dragging, the ends included.
  for (int v : {0, 1, 128, 254, 255}) {
    MouseEvent(histogram, QEvent::MouseButtonPress, QPointF(histogram->XOfValue(v), y),
               Qt::LeftButton);
    MouseEvent(histogram, QEvent::MouseButtonRelease, QPointF(histogram->XOfValue(v), y),
               Qt::NoButton);
    EXPECT_EQ(green->value(), v);
  }
}

// Fit shows the whole frame; 1:1 and 2:1 keep the centre; the wheel zooms around the cursor and
// dragging pans, both views in step. What is on screen is the frame's pixels, the scan turned
// with the result.
TEST_F(PreviewTest, ViewsZoomPanAndStayInStep) {
  auto dialog = Dialog();
  dialog->CheckBox(id::kRotate)->click();
  PreviewWindow preview(*dialog);
  ASSERT_TRUE(ShowOnFirstEntry(preview, *dialog, {900, 600}));
  PreviewView* scan = preview.View(0);
  PreviewView* result = preview.View(1);
  UniqueDib sheet = Load(sheetA_);
  const QSize frame(130, 180);  // turned
  EXPECT_EQ(FrameSize({preview.shown().result.get(), false}), frame);

  PreviewViewState& state = preview.viewState();
  EXPECT_TRUE(state.fit());
  const double fit = std::min({scan->width() / 130.0, scan->height() / 180.0,
                               result->width() / 130.0, result->height() / 180.0});
  EXPECT_DOUBLE_EQ(state.zoom(), fit);
  EXPECT_EQ(state.center(), QPointF(65, 90));

  preview.SetZoom(1);
  EXPECT_EQ(state.zoom(), 1);
  EXPECT_EQ(state.center(), QPointF(65, 90));
  const QPointF at(37, 51);
  EXPECT_EQ(scan->FrameAt(at), result->FrameAt(at));

  // Wheel: the frame position under the cursor stays.
  const QPointF under = result->FrameAt(at);
  QWheelEvent wheel(at, result->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(result, &wheel);
  EXPECT_DOUBLE_EQ(state.zoom(), 1.25);
  EXPECT_NEAR(result->FrameAt(at).x(), under.x(), 1e-9);
  EXPECT_NEAR(result->FrameAt(at).y(), under.y(), 1e-9);
  EXPECT_FALSE(state.fit());

  // Drag: the picture follows the mouse.
  preview.SetZoom(2);
  const QPointF centre = state.center();
  MouseEvent(scan, QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton);
  MouseEvent(scan, QEvent::MouseMove, QPointF(80, 70), Qt::LeftButton);
  MouseEvent(scan, QEvent::MouseButtonRelease, QPointF(80, 70), Qt::NoButton);
  EXPECT_EQ(state.center(), centre - QPointF(15, 10));
  EXPECT_EQ(scan->FrameAt(at), result->FrameAt(at));

  // On screen at 2:1: each view pixel shows the frame pixel under it, the scan's through the turn.
  scan->grab();
  result->grab();
  const auto sampleAt = [](PreviewView* v, QPoint p) { return v->screen().pixel(p) & 0xFFFFFF; };
  int checked = 0;
  for (int y = 0; y < scan->height(); y += 7) {
    for (int x = 0; x < scan->width(); x += 5) {
      const QPointF f = scan->FrameAt(QPointF(x + 0.5, y + 0.5));
      const int fx = static_cast<int>(std::floor(f.x())), fy = static_cast<int>(std::floor(f.y()));
      if (fx < 0 || fy < 0 || fx >= frame.width() || fy >= frame.height()) continue;
      // Turned a quarter anticlockwise: frame (fx, fy) is the sheet's column W-1-fy, top row fx.
      const int column = 180 - 1 - fy, storedRow = 130 - 1 - fx;
      const std::uint8_t* p = DibPixels(sheet.get()) + storedRow * DibStride(180, 24) + 3 * column;
      EXPECT_EQ(sampleAt(scan, QPoint(x, y)), qRgb(p[2], p[1], p[0]) & 0xFFFFFF);
      const std::uint8_t* r = DibPixels(preview.shown().result.get()) +
                              (frame.height() - 1 - fy) * DibStride(frame.width(), 8) + fx;
      const RgbQuad c = DibColorTable(preview.shown().result.get())[*r];
      if (x < result->width() && y < result->height()) {
        EXPECT_EQ(sampleAt(result, QPoint(x, y)), qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue) & 0xFFFFFF);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);

  preview.ZoomToFit();
  EXPECT_TRUE(state.fit());
  EXPECT_DOUBLE_EQ(state.zoom(), fit);
}

// Below 1:1 a pixel averages what it covers, so a line one pixel wide still shows; the quick
// picture comes first and the averaged one replaces it.
TEST_F(PreviewTest, ZoomedOutViewsKeepThinLines) {
  UniqueDib sheet(CreateDib(400, 300, 8));
  RgbQuad* table = DibColorTable(sheet.get());
  table[1] = RgbQuad{255, 255, 255, 0};
  table[2] = RgbQuad{0, 0, 0, 0};
  std::memset(DibPixels(sheet.get()), 1, DibStride(400, 8) * 300);
  for (int y = 0; y < 300; ++y) DibPixels(sheet.get())[y * DibStride(400, 8) + 201] = 2;
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    const QSize frame = FrameSize({sheet.get(), turned});
    QImage target(frame / 4, QImage::Format_RGB32);
    DrawFramed({sheet.get(), turned}, 0.25, QPointF(0, 0), qRgb(1, 2, 3), target, 3);
    // The line: column 201 of every row, or when turned the frame's row W - 1 - 201.
    for (int t = 0; t < (turned ? target.width() : target.height()); ++t) {
      const QPoint on = turned ? QPoint(t, (400 - 1 - 201) / 4) : QPoint(201 / 4, t);
      const QPoint off = turned ? QPoint(t, 10) : QPoint(10, t);
      EXPECT_LT(qRed(target.pixel(on)), 255) << t;
      EXPECT_EQ(target.pixel(off), qRgb(255, 255, 255)) << t;
    }
  }
  // Outside the picture: the backdrop.
  QImage beside(10, 10, QImage::Format_RGB32);
  DrawFramed({sheet.get(), false}, 1, QPointF(-20, -20), qRgb(1, 2, 3), beside);
  EXPECT_EQ(beside.pixel(5, 5), qRgb(1, 2, 3));

  auto dialog = Dialog();
  PreviewWindow preview(*dialog);
  ASSERT_TRUE(ShowOnFirstEntry(preview, *dialog, {500, 400}));
  preview.SetZoom(0.5);
  PreviewView* view = preview.View(1);
  view->repaint();
  EXPECT_TRUE(view->rough());
  const int finished = view->finishedPaints();
  QTRY_VERIFY(view->finishedPaints() > finished && !view->rough());
}

// Side by side left/right or top/bottom, or one view switching between scan, result and mask.
TEST_F(PreviewTest, LayoutsAndTheSingleView) {
  auto dialog = Dialog();
  dialog->CheckBox(id::kMakeMask)->click();
  PreviewWindow preview(*dialog);
  ASSERT_TRUE(ShowOnFirstEntry(preview, *dialog, {800, 600}));
  PreviewView* first = preview.View(0);
  PreviewView* second = preview.View(1);
  EXPECT_EQ(first->picture().dib, preview.sheet().get());
  EXPECT_EQ(second->picture().dib, preview.shown().result.get());
  EXPECT_GT(second->x(), first->x());

  emit preview.LayoutBox()->activated(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(preview.layout(), PreviewLayout::kTopBottom);
  EXPECT_GT(second->y(), first->y());
  EXPECT_EQ(second->x(), first->x());

  emit preview.LayoutBox()->activated(2);
  EXPECT_EQ(preview.layout(), PreviewLayout::kSingle);
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(preview.LayerBox()->isEnabled());
  const std::pair<int, const std::uint8_t*> layers[] = {
      {0, preview.sheet().get()},
      {1, preview.shown().result.get()},
      {2, preview.shown().mask.get()},
  };
  for (const auto& [index, dib] : layers) {
    emit preview.LayerBox()->activated(index);
    EXPECT_EQ(first->picture().dib, dib) << index;
  }
  dialog->CheckBox(id::kMakeMask)->click();
  ASSERT_TRUE(Settle(preview));
  EXPECT_EQ(first->picture().dib, nullptr);
  EXPECT_EQ(first->message(), QString::fromUtf8("この設定ではﾏｽｸは作られません"));
}

// The colour the status line reads under the cursor is the one drawn there, on views of even
// and odd sizes, at 1:1 and zoomed in (where half a view is half a pixel off the grid).
TEST_F(PreviewTest, StatusLineReadsThePixelDrawnUnderTheCursor) {
  auto dialog = Dialog();
  PreviewWindow preview(*dialog);
  ASSERT_TRUE(ShowOnFirstEntry(preview, *dialog, {800, 600}));
  preview.SetLayout(PreviewLayout::kSingle);
  preview.SetSingleLayer(PreviewLayer::kScan);
  PreviewView* view = preview.View(0);
  for (const int extra : {0, 1}) {
    for (const double zoom : {1.0, 3.0}) {
      SCOPED_TRACE(QStringLiteral("width +%1, zoom %2").arg(extra).arg(zoom).toStdString());
      preview.resize(800 + extra, 600 + extra);
      QApplication::processEvents();
      preview.SetZoom(zoom);
      view->repaint();
      const QPoint middle(view->width() / 2, view->height() / 2);
      for (const QPoint at :
           {middle, middle + QPoint(3, 5), middle + QPoint(-7, -2), middle + QPoint(20, 11)}) {
        MouseEvent(view, QEvent::MouseMove, QPointF(at), Qt::NoButton);
        const QRgb drawn = view->screen().pixel(at);
        EXPECT_TRUE(preview.StatusLine()->text().contains(
            QStringLiteral("R=%1 G=%2 B=%3").arg(qRed(drawn)).arg(qGreen(drawn)).arg(qBlue(drawn))))
            << preview.StatusLine()->text().toStdString() << " at " << at.x() << "," << at.y()
            << " view " << view->width() << "x" << view->height();
      }
    }
  }
}

// Under the cursor: x and y in the written file, the scan's RGB there and the pixel's class.
TEST_F(PreviewTest, StatusLineNamesPixelColourAndClass) {
  auto dialog = Dialog();
  PreviewWindow preview(*dialog);
  ASSERT_TRUE(ShowOnFirstEntry(preview, *dialog, {800, 600}));
  UniqueDib sheet = Load(sheetA_);
  const std::uint8_t* result = preview.shown().result.get();
  const std::size_t stride = DibStride(180, 8);
  const char* names[] = {"背景", "主線", "境界線"};
  for (std::uint8_t cls : {kBackgroundIndex, kMainLineIndex, kBoundaryLineIndex}) {
    int x = -1, y = -1;
    for (int i = 0; i < 180 * 130 && x < 0; ++i)
      if (DibPixels(result)[(i / 180) * stride + i % 180] == cls) x = i % 180, y = 129 - i / 180;
    ASSERT_GE(x, 0) << int(cls);
    const std::uint8_t* p = DibPixels(sheet.get()) + (129 - y) * DibStride(180, 24) + 3 * x;
    EXPECT_EQ(
        preview.StatusAt(x, y),
        QStringLiteral("x=%1 y=%2  R=%3 G=%4 B=%5  ").arg(x).arg(y).arg(p[2]).arg(p[1]).arg(p[0]) +
            QString::fromUtf8(names[cls - kBackgroundIndex]));
  }
  EXPECT_EQ(preview.StatusAt(180, 0), QString());

  // Hovering shows the same text; a full-colour result still names the class.
  preview.SetZoom(1);
  PreviewView* view = preview.View(1);
  const QPointF at = QPointF(view->width() / 2.0, view->height() / 2.0) + QPointF(7.5, -11.5);
  MouseEvent(view, QEvent::MouseMove, at, Qt::NoButton);
  const QPointF f = view->FrameUnder(at);
  EXPECT_EQ(preview.StatusLine()->text(), preview.StatusAt(static_cast<int>(std::floor(f.x())),
                                                           static_cast<int>(std::floor(f.y()))));
  EXPECT_FALSE(preview.StatusLine()->text().isEmpty());
  const QString classOf8Bit = preview.StatusAt(40, 40);
  dialog->OutputTypeList()->setCurrentIndex(kPngFull);
  emit dialog->OutputTypeList()->activated(kPngFull);
  ASSERT_TRUE(Settle(preview));
  EXPECT_EQ(DibHeader(preview.shown().result.get()).biBitCount, 24);
  EXPECT_EQ(preview.StatusAt(40, 40), classOf8Bit);
}

// The window's size, place and view are kept in a section of their own; a profile without it
// opens with the defaults, and the dialog's own keys are left as they were.
TEST_F(PreviewTest, RemembersPlaceAndViewInItsOwnSection) {
  WriteProfile("[Output]\r\nName=k???.bmp\r\n");
  {
    auto dialog = Dialog();
    dialog->OpenPreview();
    PreviewWindow* preview = dialog->preview();
    EXPECT_EQ(preview->layout(), PreviewLayout::kLeftRight);
    EXPECT_TRUE(preview->viewState().fit());
    preview->resize(640, 480);
    preview->move(40, 30);
    emit preview->LayoutBox()->activated(2);
    emit preview->LayerBox()->activated(2);
    preview->SetZoom(2);
    preview->close();
    Profile saved;
    ASSERT_TRUE(saved.Load(ProfilePath()).ok());
    EXPECT_EQ(saved.GetInt("Preview", "Width", 0), 640);
    EXPECT_EQ(saved.GetInt("Preview", "Layout", 0), 2);
    EXPECT_EQ(saved.GetInt("Preview", "Single", 0), 2);
    EXPECT_EQ(saved.GetInt("Preview", "Zoom", 0), 2000);
    EXPECT_EQ(saved.GetString("Output", "Name", ""), "k???.bmp");
    dialog->OpenPreview();
    preview->SetZoom(0.5);
    dialog->reject();  // closing the dialog stores the open preview's state too
  }
  Profile saved;
  ASSERT_TRUE(saved.Load(ProfilePath()).ok());
  EXPECT_EQ(saved.GetInt("Preview", "Zoom", 0), 500);
  EXPECT_EQ(saved.GetString("Output", "Name", ""), "k???.bmp");
  auto dialog = Dialog();
  dialog->OpenPreview();
  PreviewWindow* preview = dialog->preview();
  EXPECT_EQ(preview->size(), QSize(640, 480));
  EXPECT_EQ(preview->layout(), PreviewLayout::kSingle);
  EXPECT_EQ(preview->singleLayer(), PreviewLayer::kMask);
  EXPECT_DOUBLE_EQ(preview->viewState().zoom(), 0.5);
  EXPECT_FALSE(preview->viewState().fit());

  const PreviewPlacement odd = LoadPreviewPlacement([] {
    Profile p;
    p.LoadText("[Preview]\nLayout=9\nSingle=-1\nZoom=-5\nWidth=-3\n");
    return p;
  }());
  EXPECT_EQ(odd.layout, PreviewLayout::kLeftRight);
  EXPECT_EQ(odd.single, PreviewLayer::kResult);
  EXPECT_EQ(odd.zoomPerMille, 0);
  EXPECT_EQ(odd.width, 0);
}

// Changes made while the thread computes, sheets switched, the window closed and opened again:
// computations never overlap, none sees its settings change, results reach the screen in order,
// and the last one shown is the one for the settings as they finally stand.
TEST_F(PreviewTest, SurvivesChangesDuringAComputation) {
  auto dialog = Dialog();
  std::atomic<int> running{0}, overlaps{0}, changedUnder{0}, computed{0};
  const auto fields = [](const RenderParams& p) {
    return std::make_tuple(p.thresholdBlue, p.thresholdGreen, p.thresholdRed, p.mainLineColor,
                           p.rotate, p.noProcessing, p.thinMainLine, p.makeMask, p.outputType);
  };
  PreviewRenderer slow = [&](const SharedDib& sheet, const RenderParams& p) {
    if (running++ > 0) ++overlaps;
    const auto before = fields(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    PreviewImages r = RenderForPreview(sheet.get(), p);
    if (fields(p) != before) ++changedUnder;
    ++computed;
    --running;
    return r;
  };
  PreviewWindow preview(*dialog, slow);
  preview.show();
  std::vector<int> shownOrder;
  QObject::connect(&preview, &PreviewWindow::resultShown,
                   [&](int generation) { shownOrder.push_back(generation); });
  SelectEntry(*dialog, 0);
  for (int i = 0; i < 120; ++i) {
    dialog->UpDown(id::kRedUpDown)->setValue(100 + i);
    if (i % 7 == 0) dialog->CheckBox(id::kRotate)->click();
    if (i % 11 == 0) {
      const int type = (i / 11) % 7;
      dialog->OutputTypeList()->setCurrentIndex(type);
      emit dialog->OutputTypeList()->activated(type);
    }
    if (i % 13 == 0) SelectEntry(*dialog, (i / 13) % 2);
    if (i % 29 == 0) {
      preview.close();
      preview.show();
    }
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(Settle(preview));
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(changedUnder.load(), 0);
  EXPECT_LT(computed.load(), 120);  // older work was dropped
  EXPECT_TRUE(std::is_sorted(shownOrder.begin(), shownOrder.end()));
  const std::string selected = dialog->FileList()->currentItem()->text().toStdString();
  UniqueDib sheet = Load(selected);
  EXPECT_TRUE(SameDib(preview.sheet().get(), sheet.get()));
  const PreviewImages expected = RenderAsDialogStands(*dialog, sheet.get());
  EXPECT_TRUE(SameDib(preview.shown().result.get(), expected.result.get()));
  EXPECT_TRUE(SameDib(preview.shown().mask.get(), expected.mask.get()));
}

}  // namespace
}  // namespace fenrik
