/*
 * Holds the main window's layout as constant tables and hands them out as read-only spans, so
 * laying out the window is a matter of walking data. The tables are tied together by control
 * number: the tab order names rows of the control table, and the format list fills the combo box
 * row. Nothing is translated here, since the captions are only marked for extraction under the
 * context "MainDialog", and whoever shows one must look it up under that same context. There is no
 * state and no order of calls to keep.
 */
#include "app/main_dialog_template.h"

#include <QtGlobal>
#include <array>

namespace fenrik {
namespace {

using K = ControlKind;

// Row order matters: the group boxes come first so that the controls lying inside their rectangles
// stack above them. The caption text is also the translation key, so rewording one detaches its
// existing translations. A merged spin box takes the rectangle around both parts: for the start
// number, x runs from 59 to 91 + 9 = 100, giving width 41, and y from 142 to 156, giving height
// 14. The combo box's height of 92 includes its opened list, as is usual in dialog templates; it
// would otherwise reach y 236, far below its group box, which ends at 164.
constexpr ControlSpec kControls[] = {
    {0, K::kGroupBox, QT_TRANSLATE_NOOP("MainDialog", "画像入力方法"), 7, 7, 265, 70},
    {0, K::kGroupBox, QT_TRANSLATE_NOOP("MainDialog", "出力ファイル設定"), 7, 83, 265, 81},
    {0, K::kGroupBox, QT_TRANSLATE_NOOP("MainDialog", "画像処理"), 7, 169, 265, 43},
    {0, K::kGroupBox, QT_TRANSLATE_NOOP("MainDialog", "色指定"), 7, 221, 116, 52},
    {0, K::kGroupBox, QT_TRANSLATE_NOOP("MainDialog", "閾値 線の判別に使います (0-255)"), 128, 221,
     144, 53},
    {id::kScannerInput, K::kRadio, QT_TRANSLATE_NOOP("MainDialog", "スキャナー等から入力"), 13, 19,
     76, 10},
    {id::kFileInput, K::kRadio, QT_TRANSLATE_NOOP("MainDialog", "画像ファイルから入力"), 13, 43, 74,
     10},
    {id::kSelectSource, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "入力機器選択"), 90, 17, 50,
     14},
    {id::kAddFiles, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "ファイル指定"), 90, 40, 50,
     14},
    {id::kClear, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "クリア"), 30, 57, 50, 14},
    {id::kDelete, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "削除"), 90, 56, 50, 14},
    {id::kFileList, K::kListBox, nullptr, 142, 13, 130, 64},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "ファイル出力先フォルダー"), 13, 103, 0, 0},
    {id::kOutputFolder, K::kEdit, nullptr, 93, 97, 118, 17},
    {id::kBrowseFolder, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "フォルダ参照"), 215, 99,
     50, 14},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "ファイル命名規則\n?部分に連番が入ります"), 13,
     121, 0, 0},
    {id::kNameTemplate, K::kEdit, nullptr, 93, 121, 95, 17},
    {id::kSameName, K::kCheckBox, QT_TRANSLATE_NOOP("MainDialog", "入力ファイル名と同じ"), 192, 123,
     74, 12},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "連番の初期値"), 13, 150, 0, 0},
    // Edit 1010 at 59,144 31x12 and its up-down 1011 at 91,142 9x14, as one spin box.
    {id::kStartNoEdit, K::kUpDownEdit, nullptr, 59, 142, 41, 14, id::kStartNoUpDown, 0, 32000},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "画像形式"), 107, 149, 0, 0},
    {id::kOutputType, K::kComboBox, nullptr, 138, 144, 62, 92},
    {id::kNoProcessing, K::kCheckBox, QT_TRANSLATE_NOOP("MainDialog", "無処理"), 13, 179, 35, 12},
    {id::kRotate, K::kCheckBox, QT_TRANSLATE_NOOP("MainDialog", "90°回転"), 13, 193, 38, 12},
    {id::kThinMain, K::kCheckBox, QT_TRANSLATE_NOOP("MainDialog", "主線を細線化"), 58, 178, 53, 12},
    {id::kThinBoundary, K::kCheckBox, QT_TRANSLATE_NOOP("MainDialog", "境界線を細線化"), 61, 194,
     63, 10},
    {id::kMakeMask, K::kCheckBox, QT_TRANSLATE_NOOP("MainDialog", "主線の多階調ﾏｽｸ生成"), 130, 177,
     85, 12},
    {id::kMaskOnBlack, K::kCheckBox, QT_TRANSLATE_NOOP("MainDialog", "ﾏｽｸは黒地"), 220, 177, 52,
     12},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "ﾏｽｸﾌｧｲﾙ名への付加文字"), 130, 196, 0, 0},
    {id::kMaskSuffix, K::kEdit, nullptr, 214, 192, 52, 16},
    {id::kSwatchMain, K::kSwatch, nullptr, 15, 233, 23, 13},
    {id::kSwatchBoundary, K::kSwatch, nullptr, 53, 233, 23, 13},
    {id::kSwatchBackground, K::kSwatch, nullptr, 93, 233, 23, 13},
    {id::kPickMain, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "主線"), 14, 251, 26, 15},
    {id::kPickBoundary, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "境界線"), 52, 251, 26, 15},
    {id::kPickBackground, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "背景色"), 91, 251, 26,
     15},
    {0, K::kLabel,
     QT_TRANSLATE_NOOP("MainDialog",
                       "線がかすれる時は、数字を増やし、\nノイズが多い時は、数字を減らして下さい"),
     140, 231, 0, 0},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "赤"), 134, 255, 0, 0},
    // Each threshold edit (21x16) with its up-down (9x14) beside it, as one spin box.
    {id::kRedEdit, K::kUpDownEdit, nullptr, 143, 253, 30, 16, id::kRedUpDown, 0, 255},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "緑"), 178, 255, 0, 0},
    {id::kGreenEdit, K::kUpDownEdit, nullptr, 187, 253, 30, 16, id::kGreenUpDown, 0, 255},
    {0, K::kLabel, QT_TRANSLATE_NOOP("MainDialog", "青"), 223, 255, 0, 0},
    {id::kBlueEdit, K::kUpDownEdit, nullptr, 232, 253, 31, 16, id::kBlueUpDown, 0, 255},
    {id::kReset, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "設定を初期化"), 7, 281, 50, 26},
    {id::kComposite, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "合成ﾓｰﾄﾞにする"), 59, 281, 50,
     26},
    {id::kTest, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "テスト"), 111, 281, 50, 26},
    {id::kOk, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "連続処理開始"), 162, 281, 50, 26},
    {id::kClose, K::kPushButton, QT_TRANSLATE_NOOP("MainDialog", "閉じる"), 222, 281, 50, 26},
};

// Kept apart from the control table because the two orders differ: 1032, 1012 and 1033 come after
// the close button 2, and 9 and 10 come last. A spin box appears once, under its edit's number,
// such as 1010 without 1011. The swatches 1020 to 1022 are left out too. The numbers are literals,
// so renumbering a control in the header means changing it here as well.
constexpr int kTabOrder[] = {3,    6,    8,    7,    1030, 1000, 5,    1001, 1029, 1010,
                             1015, 1024, 1023, 1025, 1026, 1017, 1018, 1019, 1004, 1006,
                             1008, 4,    1,    2,    1032, 1012, 1033, 9,    10};

// Position carries the meaning, so inserting or reordering entries changes what a chosen index
// stands for. BMP takes 1 to 3 and PNG 4 to 6 with the colour depths in the same order, so "PNG
// 256色" is 5.
constexpr const char* kOutputTypes[] = {QT_TRANSLATE_NOOP("MainDialog", "Orvia Paint形式"),
                                        QT_TRANSLATE_NOOP("MainDialog", "BMP 16色"),
                                        QT_TRANSLATE_NOOP("MainDialog", "BMP 256色"),
                                        QT_TRANSLATE_NOOP("MainDialog", "BMP ﾌﾙｶﾗｰ"),
                                        QT_TRANSLATE_NOOP("MainDialog", "PNG 16色"),
                                        QT_TRANSLATE_NOOP("MainDialog", "PNG 256色"),
                                        QT_TRANSLATE_NOOP("MainDialog", "PNG ﾌﾙｶﾗｰ")};

}  // namespace

// The span views an array of static lifetime, so callers may keep it and own nothing. Its length
// comes from the array's type, so a new row needs no count updated.
std::span<const ControlSpec> MainDialogControls() { return kControls; }
std::span<const int> MainDialogTabOrder() { return kTabOrder; }
// The strings are the untranslated source texts, and none is null.
std::span<const char* const> OutputTypeEntries() { return kOutputTypes; }

}  // namespace fenrik
