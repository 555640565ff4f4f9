/*
 * Makes sheets on disk, steers the dialog and its preview, and renders reference images to compare
 * with what the preview shows. A test selects an entry, lets Settle pump the event loop, and only
 * then compares the preview's images through SameDib, often against RenderAsDialogStands. Reading
 * them before Settle returns true may give the previous state.
 */
#include "tests/app/preview_test_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <cstring>

#include "imaging/bmp_file.h"
#include "tools/sheet_synth.h"

namespace fenrik {

std::string WriteSheetFile(const std::filesystem::path& dir, const std::string& name, int width,
                           int height, int bits, std::uint64_t seed) {
  UniqueDib sheet = SynthesizeSheet(SheetOptions{width, height, bits, seed});
  const std::string path = (dir / name).string();
  if (!sheet || !WriteBmpFile(sheet.get(), path).ok()) return {};
  return path;
}

bool Settle(PreviewWindow& preview) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000) {
    // Events run before Computing() is asked, so a change still queued is delivered first.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!preview.Computing()) return true;
  }
  return false;
}

bool SameDib(const std::uint8_t* a, const std::uint8_t* b) {
  // Two nulls are equal, so a mask absent on both sides matches.
  if (!a || !b) return a == b;
  const std::size_t n = DibBlockSize(a);
  if (n != DibBlockSize(b)) return false;
  // The padding after each row is not part of the picture: compare row by row.
  const BitmapInfoHeader& h = DibHeader(a);
  const std::size_t head = DibPixels(a) - a;
  // Once the headers match, a's size and stride hold for b too.
  if (std::memcmp(a, b, head) != 0) return false;
  const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
  // 150 pixels at 8 bits use 150 bytes of a 152-byte stride.
  const std::size_t used = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 7) / 8;
  for (int y = 0; y < h.biHeight; ++y)
    if (std::memcmp(DibPixels(a) + y * stride, DibPixels(b) + y * stride, used) != 0) return false;
  return true;
}

PreviewImages RenderAsDialogStands(MainDialog& dialog, const std::uint8_t* sheet) {
  const auto job = dialog.MakeJobFromDialog(UniqueDib(), "");
  return RenderForPreview(sheet, *job);
}

void SelectEntry(MainDialog& dialog, int row) {
  QListWidget* list = dialog.FileList();
  // Clearing first makes choosing the row already selected a selection change again.
  list->clearSelection();
  list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

bool ShowOnFirstEntry(PreviewWindow& preview, MainDialog& dialog, QSize size) {
  if (!size.isEmpty()) preview.resize(size);
  preview.show();
  if (!QTest::qWaitForWindowExposed(&preview)) return false;
  SelectEntry(dialog, 0);
  return Settle(preview);
}

}  // namespace fenrik
