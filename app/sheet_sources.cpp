#include "app/imaging_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "app/scan_dialog.h"
#include "app/source_dialog.h"
#include "imaging/imaging_service.h"
#include "imaging/sheet_file.h"
#include "scan/scanner_service.h"

namespace fenrik {

void InstallImagingDialogs() {
  InstallScanDialog(RunScanDialog);
  InstallSourcePicker(RunSourceDialog);
  InstallBmpFilePicker([] {
    const QString name =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QDir::currentPath(),
                                     SheetFileFilter());
    return name.toUtf8().toStdString();
  });
}

QString SheetFileFilter() {
  return QStringLiteral("Image Files(") + QString::fromUtf8(SheetFilePatterns().data()) +
         QStringLiteral(
             ");;BMP Files(*.bmp);;PNG Files(*.png);;TIFF Files(*.tif *.tiff);;JPEG Files(*.jpg "
             "*.jpeg)");
}

}  // namespace fenrik
