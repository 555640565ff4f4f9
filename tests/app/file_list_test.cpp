// The file list shows every entry with its file name whole, and the whole path as its tooltip.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QListWidget>
#include <QToolTip>

#include "app/main_dialog.h"
#include "app/main_dialog_widgets.h"
#include "tests/app/app_test_helpers.h"

namespace fenrik {
namespace {

class FileListTest : public AppTest {};

TEST_F(FileListTest, APathKeepsItsNameWholeAndLosesItsFolderFirst) {
  const QFontMetrics m(QApplication::font());
  const int width = m.horizontalAdvance(QStringLiteral("/srv/scans/cut12/p0001.bmp"));
  struct Case {
    const char* path;
    const char* starts;  // what the shown text must begin with
    const char* ends;    // and end with
  };
  const Case cases[] = {
      {"/srv/scans/cut12/p0001.bmp", "/srv/scans/cut12/p0001.bmp", ""},  // fits: as it is
      {"/home/animator/projects/episode-07/scans/cut12/p0001.bmp", "…", "/cut12/p0001.bmp"},
      {"/a/a-very-long-name-for-one-sheet-of-a-cut-of-episode-seven.bmp", "a-very",
       "seven.bmp"},  // the name alone is too wide: its middle goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QString shown = ElidePath(QString::fromUtf8(c.path), m, width);
    EXPECT_LE(m.horizontalAdvance(shown), width) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.starts))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.ends))) << shown.toStdString();
  }
}

TEST_F(FileListTest, TheListShowsTheNameAndTellsTheWholePathOnHover) {
  MainDialog dialog(TestServices());
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QListWidget* list = dialog.FileList();
  const QString path =
      QStringLiteral("/home/animator/projects/episode-07/scans/background-layers/cut12/p0001.bmp");
  list->addItem(path);
  QApplication::processEvents();
  auto* delegate = qobject_cast<PathItemDelegate*>(list->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const QModelIndex index = list->model()->index(0, 0);
  const QString shown = delegate->ShownText(*list, index);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/cut12/p0001.bmp"))) << shown.toStdString();
  EXPECT_LT(list->fontMetrics().horizontalAdvance(shown), list->viewport()->width());

  const QPoint at = list->visualRect(index).center();
  QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &hover);
  EXPECT_EQ(QToolTip::text(), path);
  QToolTip::hideText();
}

// Where the focus is shows from the start (the start button has it), and on the list box, empty
// or not: what a widget shows with the focus differs from what it shows without.
TEST_F(FileListTest, TheFocusShowsFromTheStartAndOnTheList) {
  MainDialog dialog(TestServices());
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QApplication::processEvents();
  QWidget* start = dialog.Button(1);
  ASSERT_EQ(dialog.focusWidget(), start);
  const QImage startFocused = start->grab().toImage();
  QListWidget* list = dialog.FileList();
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty list" : "one entry");
    if (!empty) list->addItem(QStringLiteral("/srv/scans/p1.bmp"));
    dialog.Button(2)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage listUnfocused = list->grab().toImage();
    list->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_NE(list->grab().toImage(), listUnfocused);
  }
  EXPECT_NE(start->grab().toImage(), startFocused);
}

}  // namespace
}  // namespace fenrik
