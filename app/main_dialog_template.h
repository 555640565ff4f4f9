#pragma once

#include <span>

#include "common/version.h"

namespace fenrik {

// Dialog template 102, the main window, as data: the layout code builds widgets from it and the
// tests check the layout against it. Positions and sizes are in dialog units.
inline constexpr int kMainDialogWidthDu = 279;
inline constexpr int kMainDialogHeightDu = 316;
inline constexpr char kMainDialogCaption[] = FENRIK_PRODUCT_NAME;

enum class ControlKind {
  kRadio,  // auto radio button
  kPushButton,
  kListBox,     // multiple selection by click, unsorted, vertical scroll bar
  kEdit,        // one line, scrolls horizontally
  kCheckBox,    // auto check box
  kUpDownEdit,  // an edit with its up-down control: one spin box, known by both numbers
  kComboBox,    // drop-down list, not editable, unsorted
  kSwatch,      // static with a black frame, a colour painted into it
  kGroupBox,
  kLabel,
};

struct ControlSpec {
  int id;  // 0 for labels and group boxes
  ControlKind kind;
  const char* caption;  // UTF-8; null when none
  int x, y, w, h;       // for kLabel: w and h 0, the text's own size
  int buddyId = 0;      // kUpDownEdit: the up-down control's number
  int low = 0, high = 0;
};

// In template order, which is also the order the widgets stack in (later ones on top).
std::span<const ControlSpec> MainDialogControls();

// The tab stops in tab order; radio buttons and up-down controls are none.
std::span<const int> MainDialogTabOrder();

// Entries of the format list 1015; an entry's index is its OutputType.
std::span<const char* const> OutputTypeEntries();

// Control numbers of template 102.
namespace id {
inline constexpr int kOk = 1, kClose = 2, kSelectSource = 3, kTest = 4, kBrowseFolder = 5,
                     kAddFiles = 6, kDelete = 7, kClear = 8, kReset = 9, kComposite = 10;
inline constexpr int kOutputFolder = 1000, kNameTemplate = 1001, kRedEdit = 1004, kRedUpDown = 1005,
                     kGreenEdit = 1006, kGreenUpDown = 1007, kBlueEdit = 1008, kBlueUpDown = 1009,
                     kStartNoEdit = 1010, kStartNoUpDown = 1011, kMaskSuffix = 1012,
                     kOutputType = 1015, kPickMain = 1017, kPickBoundary = 1018,
                     kPickBackground = 1019, kSwatchMain = 1020, kSwatchBoundary = 1021,
                     kSwatchBackground = 1022, kRotate = 1023, kNoProcessing = 1024,
                     kThinMain = 1025, kThinBoundary = 1026, kScannerInput = 1027,
                     kFileInput = 1028, kSameName = 1029, kFileList = 1030, kMakeMask = 1032,
                     kMaskOnBlack = 1033;
}  // namespace id

}  // namespace fenrik
