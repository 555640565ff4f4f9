#include "app/sheet_sources.h"

#include <QDir>
#include <QFileDialog>

#include "imaging/sheet_file.h"
#include "scan/sane_session.h"

namespace fenrik {

bool ScannerAvailable() { return !ListScanners().empty(); }

QString SheetFileFilter() {
  return QStringLiteral("Image Files(") + QString::fromUtf8(SheetFilePatterns().data()) +
         QStringLiteral(
             ");;BMP Files(*.bmp);;PNG Files(*.png);;TIFF Files(*.tif *.tiff);;JPEG Files(*.jpg "
             "*.jpeg)");
}

std::optional<std::string> PickSheetFileOnDesktop(QWidget* owner) {
  const QString name =
      QFileDialog::getOpenFileName(owner, QString(), QDir::currentPath(), SheetFileFilter());
  if (name.isEmpty()) return std::nullopt;
  return name.toUtf8().toStdString();
}

UniqueDib LoadSheetFromPicker(const SheetFilePicker& pick, QWidget* owner, std::string* path) {
  const std::optional<std::string> chosen = pick ? pick(owner) : std::nullopt;
  *path = chosen ? *chosen : std::string();
  if (path->empty()) return nullptr;
  return LoadSheetFile(*path).dib;
}

}  // namespace fenrik
