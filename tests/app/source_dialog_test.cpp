// The device list (入力機器選択) shows each device's name whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <functional>

#include "app/source_dialog.h"
#include "tests/app/app_test_helpers.h"
#include "tests/support/sane_config.h"

namespace fenrik {
namespace {

class SourceDialogTest : public AppTest {};

TEST_F(SourceDialogTest, ShowsEachDeviceNameWhole) {
  support::UsePrivateSaneConfig();
  int checked = 0;
  // RunSourceDialog does not return while the dialog is open, so the checks run from a timer
  // inside its event loop, and queue themselves again until the dialog is visible.
  std::function<void()> look = [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return QTimer::singleShot(0, look);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("devices"));
    for (int row = 0; list && row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      const QRect r = list->visualItemRect(item);
      SCOPED_TRACE(item->text().toStdString());
      // Row rectangles are in viewport coordinates, so the left edge plus the text's width is
      // where the name ends.
      EXPECT_LE(r.left() + list->fontMetrics().horizontalAdvance(item->text()),
                list->viewport()->width());
      ++checked;
    }
    // Closes the dialog, which lets RunSourceDialog return.
    dialog->reject();
  };
  QTimer::singleShot(0, look);
  RunSourceDialog();
  EXPECT_GE(checked, 2);  // the virtual scanner and the file reader
}

}  // namespace
}  // namespace fenrik
