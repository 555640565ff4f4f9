#include "app/sheet_sources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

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

namespace {

// Qt's own picker sizes its detail columns for short English texts: a sheet's type and date in
// this language come out cut. Each folder listed widens the columns to what they show and the
// dialog to its columns, as far as the screen allows; a column the user made wider stays so.
void FitColumnsToWhatTheyShow(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>();
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!view || !model) return;  // the desktop's own picker
  const auto fit = [&dialog, view] {
    QHeaderView* header = view->header();
    const QAbstractItemView* rows = view;  // where the size hint is public
    int wanted = 0;
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c)) continue;
      const int width = std::max(rows->sizeHintForColumn(c), header->sectionSizeHint(c));
      if (width > header->sectionSize(c)) header->resizeSection(c, width);
      wanted += header->sectionSize(c);
    }
    const int scrollBar = view->verticalScrollBar()->sizeHint().width();
    const int missing = wanted + scrollBar - view->viewport()->width();
    if (missing <= 0) return;
    const QScreen* screen = dialog.screen();
    const int room = screen ? screen->availableGeometry().width() : dialog.width() + missing;
    dialog.resize(std::min(dialog.width() + missing, room), dialog.height());
  };
  // The rows are laid out once the listing has been sorted and filtered, after the signal; a
  // dialog closed meanwhile takes its pending fit with it.
  QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                   [&dialog, fit] { QTimer::singleShot(0, &dialog, fit); });
}

}  // namespace

std::optional<QStringList> PickSheetFiles(QWidget* owner, const QString& startFolder,
                                          bool several) {
  QFileDialog dialog(owner, QString(), startFolder, SheetFileFilter());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (several) dialog.setOption(QFileDialog::DontResolveSymlinks);
  FitColumnsToWhatTheyShow(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles();
}

std::optional<std::string> PickSheetFileOnDesktop(QWidget* owner) {
  const std::optional<QStringList> names = PickSheetFiles(owner, QDir::currentPath(), false);
  if (!names) return std::nullopt;
  return names->front().toUtf8().toStdString();
}

UniqueDib LoadSheetFromPicker(const SheetFilePicker& pick, QWidget* owner, std::string* path) {
  const std::optional<std::string> chosen = pick ? pick(owner) : std::nullopt;
  *path = chosen ? *chosen : std::string();
  if (path->empty()) return nullptr;
  return LoadSheetFile(*path).dib;
}

}  // namespace fenrik
