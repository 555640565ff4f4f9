/*
 * Answers scanner requests from SANE's device list or passes them to two callbacks that the window
 * installs, each kept in a function-local static. Until one is installed, selecting does nothing
 * and acquiring gives an empty Acquisition.
 */
#include "scan/scanner_service.h"
#include "scan/sane_session.h"

namespace fenrik {
namespace {

// Installed once by the window on the GUI thread, read there only.
SourcePicker& Picker() {
  static SourcePicker p;
  return p;
}
ScanDialogRunner& Runner() {
  static ScanDialogRunner r;
  return r;
}

}  // namespace

void InstallSourcePicker(SourcePicker picker) { Picker() = std::move(picker); }
void InstallScanDialog(ScanDialogRunner runner) { Runner() = std::move(runner); }

int TWAIN_IsAvailable() { return ListScanners().empty() ? 0 : 1; }

void TWAIN_SelectImageSource() {
  if (Picker()) Picker()();
}

DibHandle TWAIN_AcquireNative(ScanColorMode mode) {
  // release() hands the sheet to the caller, who then owns the handle.
  return AcquireSheets(mode, nullptr).sheet.release();
}

Acquisition AcquireSheets(ScanColorMode mode, SheetTaker* taker) {
  return Runner() ? Runner()(mode, taker) : Acquisition{};
}

}  // namespace fenrik
