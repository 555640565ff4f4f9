#include "app/sheet_sources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "imaging/sheet_file.h"
#include "scan/sane_session.h"

namespace fenrik {

bool ScannerAvailable() { return !ListScanners().empty(); }

void LookForScannersAgain() { CloseSane(); }

QString SheetFileFilter() {
  const auto name = [](const char* text) {
    return QCoreApplication::translate("fenrik::SheetSources", text);
  };
  return name(QT_TRANSLATE_NOOP("fenrik::SheetSources", "画像ﾌｧｲﾙ")) + QStringLiteral("(") +
         QString::fromUtf8(SheetFilePatterns().data()) + QStringLiteral(");;") +
         name(QT_TRANSLATE_NOOP("fenrik::SheetSources", "BMPﾌｧｲﾙ")) + QStringLiteral("(*.bmp);;") +
         name(QT_TRANSLATE_NOOP("fenrik::SheetSources", "PNGﾌｧｲﾙ")) + QStringLiteral("(*.png);;") +
         name(QT_TRANSLATE_NOOP("fenrik::SheetSources", "TIFFﾌｧｲﾙ")) +
         QStringLiteral("(*.tif *.tiff);;") +
         name(QT_TRANSLATE_NOOP("fenrik::SheetSources", "JPEGﾌｧｲﾙ")) +
         QStringLiteral("(*.jpg *.jpeg)");
}

std::vector<std::string> DroppedSheetFiles(const QMimeData& data,
                                           std::vector<std::string>* others) {
  const QStringList patterns =
      QString::fromUtf8(SheetFilePatterns().data(), qsizetype(SheetFilePatterns().size()))
          .split(u' ', Qt::SkipEmptyParts);
  std::vector<std::string> sheets;
  for (const QUrl& url : data.urls()) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    const QFileInfo info(path);
    // The pickers match names regardless of case.
    const bool sheet = url.isLocalFile() && info.isFile() && QDir::match(patterns, info.fileName());
    if (sheet)
      sheets.push_back(path.toUtf8().toStdString());
    else if (others)
      others->push_back(path.toUtf8().toStdString());
  }
  return sheets;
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
