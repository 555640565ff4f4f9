/*
 * Hands the imaging service callbacks for its dialogs, so it can open them without depending on
 * the window code. They must be installed before the service needs one.
 */
#include "app/imaging_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "app/scan_dialog.h"
#include "app/source_dialog.h"
#include "imaging/imaging_service.h"
#include "scan/scanner_service.h"

namespace fenrik {

void InstallImagingDialogs() {
  InstallScanDialog(RunScanDialog);
  InstallSourcePicker(RunSourceDialog);
  InstallBmpFilePicker([] {
    const QString name =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QDir::currentPath(),
                                     QStringLiteral("BMP Files(*.bmp)"));
    // Cancelling gives a null QString, which arrives here as an empty path.
    return name.toUtf8().toStdString();
  });
}

}  // namespace fenrik
