#pragma once

#include <memory>

#include "common/result.h"
#include "imaging/dib.h"
#include "lineart/render_sheet.h"
#include "output/output_type.h"

namespace fenrik {

// One sheet with everything needed to turn it into its output. The job owns the sheet.
struct ProcessJob : RenderParams {
  UniqueDib image;  // the sheet, 8 or 24 bits
};

inline constexpr char kSizeMismatchText[] =
    "合成する２枚の画像の大きさが異なります\n 元画像=(%d,%d) 今回の画像=(%d,%d)";
inline constexpr char kCompositeDepthText[] = "画像はフルカラー/256色でなければなりません。";
inline constexpr char kWriteFailedText[] = "%sの書き込みに失敗しました";
inline constexpr char kClassifyDepthText[] =
    "16万色/256色以外の為処理出来ませんでした\nﾌｧｲﾙ=%s\n色=%dbit";
// Our own: an image the job needs could not be allocated.
inline constexpr char kOutOfMemoryText[] = "メモリが不足しているため処理出来ませんでした\nﾌｧｲﾙ=%s";

// The job: RenderSheet, then the output and the mask saved. Tells no one: the result holds the
// files written, the first failure, and every cue and box the user is to be given, in order.
// Frees the sheet, the record and every image it made.
Result ProcessSheet(std::unique_ptr<ProcessJob> job);

// ProcessSheet, its notices told through CurrentNotifier(). 1 for a null record or sheet, a base
// that is not 24 bits, or a sheet classification refuses for its depth; 0 otherwise, written or
// not.
unsigned RunProcessJob(std::unique_ptr<ProcessJob> job);

// Whether a result is one RunProcessJob answers 1 for.
bool RecordRefused(const Result& result);

}  // namespace fenrik
