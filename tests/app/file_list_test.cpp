// The file list shows every entry with its file name whole, and the whole path as its tooltip.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QMimeData>
#include <QToolTip>
#include <QUrl>
#include <fstream>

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

// Files dropped on the list: the sheet files among them join it in name order after what is there,
// what else came is named in one box, a drop with no sheet file in it is refused; no drop is
// taken where ファイル指定 could not add files.
TEST_F(FileListTest, DroppedSheetFilesJoinTheListAsPickedOnesDo) {
  const std::filesystem::path dir = TempPath();
  for (const char* name : {"p10.bmp", "p9.PNG", "p1.tif", "notes.txt", "p2.jpeg"})
    std::ofstream(dir / name) << "x";
  std::filesystem::create_directory(dir / "cut12.bmp");
  const auto path = [&](const char* name) { return (dir / name).string(); };
  const auto url = [&](const char* name) {
    return QUrl::fromLocalFile(QString::fromStdString(path(name)));
  };
  struct Case {
    const char* what;
    QList<QUrl> dropped;
    std::vector<std::string> added;  // none: the drop is refused
    std::string box;                 // what else was dropped, named after the drop
    std::function<void(MainDialog&)> before;
  };
  const QUrl remote(QStringLiteral("https://example.org/p3.bmp"));
  const std::string notSheets = "次のものは画像ﾌｧｲﾙではないため追加しませんでした\n";
  const Case cases[] = {
      {"sheets of every format, any case, in name order",
       {url("p10.bmp"), url("p9.PNG"), url("p2.jpeg"), url("p1.tif")},
       {path("p1.tif"), path("p2.jpeg"), path("p9.PNG"), path("p10.bmp")},
       "",
       nullptr},
      {"other things named, the sheets taken",
       {url("notes.txt"), url("p10.bmp"), url("cut12.bmp"), remote},
       {path("p10.bmp")},
       notSheets + path("notes.txt") + "\n" + path("cut12.bmp") + "\n" +
           remote.toDisplayString().toStdString(),
       nullptr},
      {"no sheet file in it", {url("notes.txt"), url("cut12.bmp")}, {}, "", nullptr},
      {"scanner input",
       {url("p10.bmp")},
       {},
       "",
       [](MainDialog& d) {
         d.Button(1027)->setEnabled(true);
         d.Button(1027)->click();
       }},
      {"a batch running", {url("p10.bmp")}, {}, "", [](MainDialog& d) { d.LockFileList(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainDialog dialog(TestServices());
    dialog.show();
    if (c.before) c.before(dialog);
    notifier_.Clear();  // the opening's own
    dialog.FileList()->addItem(QStringLiteral("/srv/scans/z1.bmp"));
    QMimeData mime;
    mime.setUrls(c.dropped);
    QWidget* target = dialog.FileList()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_EQ(enter.isAccepted(), !c.added.empty());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(drop.isAccepted(), !c.added.empty());
    QApplication::processEvents();
    std::vector<std::string> want{"/srv/scans/z1.bmp"};
    want.insert(want.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(dialog.FilePaths(), want);
    EXPECT_EQ(notifier_.Boxes(),
              c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
  }
}

}  // namespace
}  // namespace fenrik
