#include "imaging/imaging_service.h"

#include <mutex>
#include <utility>

#include "imaging/bmp_file.h"
#include "imaging/sheet_file.h"

namespace fenrik {

namespace {

// Installed once by the window and read by loads on the GUI thread; guarded all the same so a
// late install cannot race a load.
std::mutex& PickerMutex() {
  static std::mutex m;
  return m;
}
BmpFilePicker& Picker() {
  static BmpFilePicker picker;
  return picker;
}

}  // namespace

void InstallBmpFilePicker(BmpFilePicker picker) {
  std::lock_guard lock(PickerMutex());
  Picker() = std::move(picker);
}

std::string PickSheetFile() {
  BmpFilePicker picker;
  {
    std::lock_guard lock(PickerMutex());
    picker = Picker();
  }
  return picker ? picker() : std::string();
}

DibHandle TWAIN_LoadNativeFromFilename(const char* path) {
  const std::string chosen = path ? std::string(path) : PickSheetFile();
  if (chosen.empty()) return nullptr;
  return LoadSheetFile(chosen).dib.release();
}

int TWAIN_DibDepth(const std::uint8_t* image) { return image ? DibDepth(image) : 0; }

}  // namespace fenrik
