// The main window against dialog template 102: places, captions, kinds, tab order, frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "app/main_dialog_widgets.h"
#include "app/progress_dialog.h"
#include "app/translation.h"
#include "common/texts.h"
#include "tests/app/app_test_helpers.h"

namespace fenrik {
namespace {

class MainDialogLayoutTest : public AppTest {};

TEST_F(MainDialogLayoutTest, TemplateFontGivesTheBaseUnitsOfIpaPGothic) {
  MainDialog dialog(TestServices());
  EXPECT_EQ(dialog.font().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
  EXPECT_EQ(QFontInfo(dialog.font()).family(), QStringLiteral("IPAPGothic"));
  EXPECT_EQ(dialog.baseUnits().width, 7);
  EXPECT_EQ(dialog.baseUnits().height, 13);
}

TEST_F(MainDialogLayoutTest, FixedSizeCaptionAndFrame) {
  MainDialog dialog(TestServices());
  // 279 x 316 dialog units at 7 x 13.
  EXPECT_EQ(dialog.size(), QSize(488, 514));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fenrik"));
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

// Pixel places worked out by hand from the template (x * 7 / 4, y * 13 / 8, rounded as MulDiv).
TEST_F(MainDialogLayoutTest, ControlsSitAtTheirTemplatePlaces) {
  MainDialog dialog(TestServices());
  struct Case {
    int id;
    QRect expected;
  } cases[] = {
      {1027, QRect(23, 31, 133, 16)},    // 13,19 76x10
      {1030, QRect(249, 21, 228, 104)},  // 142,13 130x64
      {1000, QRect(163, 158, 207, 28)},  // 93,97 118x17
      {1020, QRect(26, 379, 40, 21)},    // 15,233 23x13
      {1005, QRect(250, 411, 53, 26)},   // 143,253 with its up-down, 30x16
      {1, QRect(284, 457, 88, 42)},      // 162,281 50x26
      {2, QRect(389, 457, 88, 42)},      // 222,281 50x26
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(dialog.Control(c.id), nullptr);
    EXPECT_EQ(dialog.Control(c.id)->geometry(), c.expected);
  }
  // The closed format list is as tall as its font needs, at the template's place and width.
  const QRect format = dialog.Control(1015)->geometry();
  EXPECT_EQ(format.topLeft(), QPoint(242, 234));
  EXPECT_EQ(format.width(), 109);
}

TEST_F(MainDialogLayoutTest, EveryNumberFindsItsKindAndCaption) {
  MainDialog dialog(TestServices());
  for (const ControlSpec& control : MainDialogControls()) {
    if (control.id == 0) continue;
    SCOPED_TRACE(control.id);
    QWidget* w = dialog.Control(control.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QString::number(control.id));
    const char* kind = nullptr;
    switch (control.kind) {
      case ControlKind::kRadio:
        kind = "QRadioButton";
        break;
      case ControlKind::kPushButton:
        kind = "QPushButton";
        break;
      case ControlKind::kListBox:
        kind = "QListWidget";
        break;
      case ControlKind::kEdit:
        kind = "QLineEdit";
        break;
      case ControlKind::kCheckBox:
        kind = "QCheckBox";
        break;
      case ControlKind::kUpDownEdit:
        kind = "QSpinBox";
        break;
      case ControlKind::kComboBox:
        kind = "QComboBox";
        break;
      case ControlKind::kSwatch:
        kind = "QFrame";
        break;
      default:
        FAIL();
    }
    EXPECT_TRUE(w->inherits(kind)) << kind;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(b->text(), QString::fromUtf8(control.caption));
    }
  }
  // Both numbers of an edit and its up-down name one spin box.
  for (auto [edit, updown] : {std::pair{1010, 1011}, {1004, 1005}, {1006, 1007}, {1008, 1009}})
    EXPECT_EQ(dialog.Control(edit), dialog.Control(updown));
  EXPECT_EQ(dialog.Control(1002), nullptr);

  QComboBox* format = dialog.OutputTypeList();
  ASSERT_EQ(format->count(), 7);
  EXPECT_EQ(format->itemText(0), QString::fromUtf8("Orvia Paint形式"));
  EXPECT_EQ(format->itemText(3), QString::fromUtf8("BMP ﾌﾙｶﾗｰ"));
  EXPECT_EQ(format->itemText(6), QString::fromUtf8("PNG ﾌﾙｶﾗｰ"));
  EXPECT_FALSE(format->isEditable());
  EXPECT_EQ(dialog.FileList()->selectionMode(), QAbstractItemView::MultiSelection);
}

TEST_F(MainDialogLayoutTest, LabelsAndGroupBoxesAreThere) {
  MainDialog dialog(TestServices());
  QStringList groups, labels;
  for (auto* g : dialog.findChildren<QGroupBox*>()) groups << g->title();
  for (auto* l : dialog.findChildren<QLabel*>()) labels << l->text();
  for (const char* t : {"画像入力方法", "出力ファイル設定", "画像処理", "色指定",
                        "閾値 線の判別に使います (0-255)"})
    EXPECT_TRUE(groups.contains(QString::fromUtf8(t))) << t;
  for (const char* t : {"ファイル出力先フォルダー", "ファイル命名規則\n?部分に連番が入ります",
                        "連番の初期値", "画像形式", "ﾏｽｸﾌｧｲﾙ名への付加文字", "赤", "緑", "青",
                        "線がかすれる時は、数字を増やし、\nノイズが多い時は、数字を減らして下さい"})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(t))) << t;
}

TEST_F(MainDialogLayoutTest, TabOrderFollowsTheTemplate) {
  MainDialog dialog(TestServices());
  const int order[] = {3,    6,    8,    7,    1030, 1000, 5,    1001, 1029, 1010,
                       1015, 1024, 1023, 1025, 1026, 1017, 1018, 1019, 1004, 1006,
                       1008, 4,    1,    2,    1032, 1012, 1033, 9,    10};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    QWidget* next = dialog.Control(order[i])->nextInFocusChain();
    // Labels, frames and the controls' own parts are in the chain too, but take no tab.
    while (next && (!(next->focusPolicy() & Qt::TabFocus) || next->parentWidget() != &dialog))
      next = next->nextInFocusChain();
    EXPECT_EQ(next, dialog.Control(order[i + 1]));
  }
  EXPECT_EQ(dialog.Control(1027)->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_EQ(dialog.Control(1028)->focusPolicy() & Qt::TabFocus, 0);
}

// Nothing may be clipped, in either language: every caption fits its control and every control
// fits its window.
class CaptionsFitTest : public AppTest, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    UseInterfaceLanguage(GetParam());
  }
  void TearDown() override {
    UseInterfaceLanguage(Language::kJapanese);
    AppTest::TearDown();
  }
  // Buttons, check boxes and radio buttons hold their captions; fixed labels hold their texts.
  static void ExpectCaptionsFit(const QWidget& window, bool labelsSizeThemselves) {
    const QRect client(QPoint(0, 0), window.size());
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
      EXPECT_TRUE(client.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        const int textWidth = b->fontMetrics().horizontalAdvance(b->text());
        // Check boxes and radio buttons spend about 20 pixels on the indicator and its gap.
        const int room = qobject_cast<QPushButton*>(w) ? w->width() - 4 : w->width() - 20;
        EXPECT_LE(textWidth, room) << b->text().toStdString();
      }
      if (auto* l = qobject_cast<QLabel*>(w)) {
        if (labelsSizeThemselves) {
          EXPECT_GE(l->width(), l->sizeHint().width());
        } else if (l->pixmap().isNull()) {
          EXPECT_LE(l->fontMetrics().boundingRect(l->text()).width(), l->width())
              << l->text().toStdString();
        }
      }
    }
  }
};

TEST_P(CaptionsFitTest, MainDialog) {
  MainDialog dialog(TestServices());
  ExpectCaptionsFit(dialog, true);
  // A label sizes itself to its text: it must not run into a control beside it.
  const auto children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : children) {
    auto* l = qobject_cast<QLabel*>(w);
    if (!l) continue;
    for (QWidget* other : children) {
      if (other == l || qobject_cast<QGroupBox*>(other)) continue;
      EXPECT_FALSE(l->geometry().intersects(other->geometry()))
          << l->text().toStdString() << " runs into " << other->objectName().toStdString();
    }
  }
  // The longest entry of the format list fits the closed box's text field.
  QComboBox* format = dialog.OutputTypeList();
  QStyleOptionComboBox option;
  option.initFrom(format);
  const QRect field = format->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, format);
  for (int i = 0; i < format->count(); ++i)
    EXPECT_LE(format->fontMetrics().horizontalAdvance(format->itemText(i)), field.width())
        << format->itemText(i).toStdString();
  // The composite button's captions from the catalogue, the one shown while the mode is on too.
  QAbstractButton* composite = dialog.Button(10);
  for (TextId caption : {TextId::kCompositeOff, TextId::kCompositeOn}) {
    const std::string_view text = SystemText(caption);
    const QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
    EXPECT_LE(composite->fontMetrics().horizontalAdvance(shown), composite->width() - 4)
        << shown.toStdString();
  }
}

// A group's frame runs at its template rectangle with the top line through the middle of its
// caption, and runs through no control: no caption or text lies on a line, and every other
// control is stacked above the groups, so that where it covers a frame the frame is beneath it.
TEST_P(CaptionsFitTest, GroupFramesRunAtTheTemplateAndThroughNoControl) {
  MainDialog dialog(TestServices());
  std::vector<const ControlSpec*> specs;
  for (const ControlSpec& c : MainDialogControls())
    if (c.kind == ControlKind::kGroupBox) specs.push_back(&c);
  std::vector<TemplateGroupBox*> groups;
  std::vector<QWidget*> others;
  for (QObject* o : dialog.children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    if (auto* g = qobject_cast<TemplateGroupBox*>(w)) {
      EXPECT_TRUE(others.empty()) << "a control lies beneath a group";
      groups.push_back(g);
    } else {
      others.push_back(w);
    }
  }
  ASSERT_EQ(groups.size(), specs.size());

  for (std::size_t i = 0; i < groups.size(); ++i) {
    const TemplateGroupBox& g = *groups[i];
    const ControlSpec& box = *specs[i];
    SCOPED_TRACE(g.title().toStdString());
    EXPECT_EQ(g.geometry(), DialogRectToPixels(box.x, box.y, box.w, box.h, dialog.baseUnits()));
    const QRect frame = g.FrameRect().translated(g.pos());
    const QRect caption = g.CaptionRect().translated(g.pos());
    EXPECT_EQ(frame.bottomRight(), g.geometry().bottomRight());
    EXPECT_LE(std::abs(caption.center().y() - frame.top()), 1);
    EXPECT_LT(caption.right() + 2, frame.right() - 2);
    // The etched lines are two pixels wide.
    const QRect lines[] = {QRect(frame.left(), frame.top(), frame.width(), 2),
                           QRect(frame.left(), frame.bottom() - 1, frame.width(), 2),
                           QRect(frame.left(), frame.top(), 2, frame.height()),
                           QRect(frame.right() - 1, frame.top(), 2, frame.height())};
    for (QWidget* w : others) {
      SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
      EXPECT_FALSE(w->geometry().intersects(caption));
      // Check boxes, radio buttons and labels are see-through: what they draw is their
      // indicator and text, from their left edge.
      if (!qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w) &&
          !qobject_cast<QLabel*>(w))
        continue;
      const QRect drawn(w->pos(), QSize(std::min(w->sizeHint().width(), w->width()), w->height()));
      for (const QRect& line : lines) EXPECT_FALSE(drawn.intersects(line));
    }
  }
}

TEST_P(CaptionsFitTest, ProgressWindow) {
  ProgressDialog progress;
  ExpectCaptionsFit(progress, false);
}

TEST_P(CaptionsFitTest, AboutBox) {
  AboutDialog about(AppIcon());
  ExpectCaptionsFit(about, false);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, CaptionsFitTest,
                         ::testing::Values(Language::kJapanese, Language::kEnglish),
                         [](const auto& info) {
                           return info.param == Language::kEnglish ? "English" : "Japanese";
                         });

}  // namespace
}  // namespace fenrik

namespace fenrik {
namespace {

// The picture a person looks at: saved in the build folder, where it can be opened.
TEST_F(MainDialogLayoutTest, ScreenshotShowsTheWholeDialog) {
  MainDialog dialog(TestServices());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QPixmap shot = dialog.grab();
  EXPECT_EQ(shot.size(), QSize(488, 514) * shot.devicePixelRatio());
  const std::filesystem::path out = std::filesystem::path(FENRIK_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(shot.save(QString::fromStdString((out / "main_dialog.png").string())));
}

}  // namespace
}  // namespace fenrik

namespace fenrik {
namespace {

// The system menu's About item lives in the dialog's context menu, after a separator and the
// preview's item.
TEST_F(MainDialogLayoutTest, ContextMenuOpensTheAboutBoxAndComesBack) {
  MainDialog dialog(TestServices());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QStringList items;
  bool aboutShown = false;
  std::function<void()> closeAbout = [&] {
    auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
    if (!about) return QTimer::singleShot(0, closeAbout);
    aboutShown = true;
    about->accept();
  };
  std::function<void()> pick = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return QTimer::singleShot(0, pick);
    for (QAction* a : menu->actions())
      items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QTimer::singleShot(0, closeAbout);
    menu->actions().back()->trigger();
    menu->close();
  };
  QTimer::singleShot(0, pick);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&dialog, &event);
  QCoreApplication::processEvents();
  EXPECT_EQ(items, (QStringList{QStringLiteral("-"), QString::fromUtf8("ﾌﾟﾚﾋﾞｭｰ (&P)"),
                                QString::fromUtf8("位置合わせ... (&R)"),
                                QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報(Fenrik) (&A)...")}));
  EXPECT_TRUE(aboutShown);
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace fenrik
