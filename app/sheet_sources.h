#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/dib.h"

class QMimeData;
class QWidget;

namespace fenrik {

// What the window takes its sheets from: files the user picks, and the scanners SANE lists.

// Whether a scanner can be used now: SANE lists a device.
bool ScannerAvailable();
// The next ScannerAvailable starts SANE afresh, so that a scanner switched on (or configured)
// since is listed. Only while no device is in use.
void LookForScannersAgain();

// The file pickers' filter: every sheet format the readers take (BMP first), then each alone.
QString SheetFileFilter();

// What a drop offers as sheets: the local files whose names the pickers' filter shows, in the
// order dropped. Whatever else it holds (folders, other files) goes into `others` when given.
std::vector<std::string> DroppedSheetFiles(const QMimeData& data,
                                           std::vector<std::string>* others = nullptr);

// The desktop's sheet file picker over `owner`, opened in `startFolder`: one file or several (their
// links kept as they are); none when cancelled. Qt's own picker opens with its columns as wide as
// what they show.
std::optional<QStringList> PickSheetFiles(QWidget* owner, const QString& startFolder, bool several);

// A picker of one sheet file, opened over `owner`; none when cancelled.
using SheetFilePicker = std::function<std::optional<std::string>(QWidget* owner)>;

// The desktop's sheet file picker, opened in the working folder.
std::optional<std::string> PickSheetFileOnDesktop(QWidget* owner);

// A sheet from a file the user picks: `pick` is asked once, then the chosen file's first page is
// loaded. Null when there is no picker, it was cancelled or the file does not load; `path` gets
// the chosen file (empty when cancelled).
UniqueDib LoadSheetFromPicker(const SheetFilePicker& pick, QWidget* owner, std::string* path);

}  // namespace fenrik
