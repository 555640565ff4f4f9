/*
 * Lets the user choose one of the scanners found, in a modal dialog built afresh at each call. The
 * scanners are looked up first and the one in use is marked in the list. Nothing is kept here: the
 * choice goes to SelectScanner only when the dialog is accepted with an item current, so a cancel
 * leaves the earlier choice as it was.
 */
#include "app/source_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "scan/sane_session.h"

namespace fenrik {

namespace {
// The context string has to match the one in the QT_TRANSLATE_NOOP marks below, or the lookup
// misses and the Japanese source text is shown.
QString Text(const char* japanese) {
  return QCoreApplication::translate("fenrik::SourceDialog", japanese);
}
}  // namespace

void RunSourceDialog() {
  const auto devices = RefreshScanners();
  const std::string current = SelectedScanner();

  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("sourceDialog"));
  dialog.setWindowTitle(Text(QT_TRANSLATE_NOOP("fenrik::SourceDialog", "入力機器選択")));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("devices"));
  for (const auto& d : devices) {
    auto* item = new QListWidgetItem(QString::fromStdString(d.label + " (" + d.name + ")"), list);
    // The row shows label and name together, so the bare name is kept beside it for SelectScanner.
    item->setData(Qt::UserRole, QString::fromStdString(d.name));
    if (d.name == current) list->setCurrentItem(item);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)
      ->setText(Text(QT_TRANSLATE_NOOP("fenrik::SourceDialog", "選択")));
  buttons->button(QDialogButtonBox::Cancel)
      ->setText(Text(QT_TRANSLATE_NOOP("fenrik::SourceDialog", "ｷｬﾝｾﾙ")));
  // Set by hand because the signal is connected only after the list is filled: with no scanner, or
  // the one in use no longer listed, OK starts disabled.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(list->currentItem() != nullptr);
  QObject::connect(list, &QListWidget::currentItemChanged, &dialog,
                   [buttons](QListWidgetItem* item) {
                     buttons->button(QDialogButtonBox::Ok)->setEnabled(item != nullptr);
                   });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Wide enough for every device's name whole, with room for a scroll bar.
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);

  if (dialog.exec() == QDialog::Accepted && list->currentItem())
    SelectScanner(list->currentItem()->data(Qt::UserRole).toString().toStdString());
}

}  // namespace fenrik
