#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/dib.h"

namespace fenrik {

// One sheet with everything needed to turn it into its output. The job owns the sheet; the
// composite base is shared and only read.
struct ProcessJob {
  UniqueDib image;         // the sheet, 8 or 24 bits
  SharedDib base;          // composite base, 24 bits, or null
  std::string outputPath;  // at most 259 bytes; its last four bytes pick the coding
  std::string maskSuffix;  // between the stem and the extension of the mask's name
  int classifiedBits = 8;
  std::uint8_t thresholdBlue = 200;
  std::uint8_t thresholdGreen = 200;
  std::uint8_t thresholdRed = 200;
  ColorRef mainLineColor = 0;
  ColorRef boundaryLineColor = 0;
  ColorRef backgroundColor = 0;
  int rotate = 0;  // options count as on only when 1
  int noProcessing = 0;
  int thinBoundaryLine = 0;
  int thinMainLine = 0;
  int makeMask = 0;
  int maskOnBlack = 0;
  int outputType = 2;  // OutputType, below
};

// 0 Orvia Paint pair, 1..3 BMP 16 / 256 / full colour, 4..6 PNG likewise.
enum OutputType : int {
  kOrviaPair = 0,
  kBmp16 = 1,
  kBmp256 = 2,
  kBmpFull = 3,
  kPng16 = 4,
  kPng256 = 5,
  kPngFull = 6,
};

inline constexpr char kSizeMismatchText[] =
    "合成する２枚の画像の大きさが異なります\n 元画像=(%d,%d) 今回の画像=(%d,%d)";
inline constexpr char kCompositeDepthText[] = "画像はフルカラー/256色でなければなりません。";
inline constexpr char kWriteFailedText[] = "%sの書き込みに失敗しました";
inline constexpr char kClassifyDepthText[] =
    "16万色/256色以外の為処理出来ませんでした\nﾌｧｲﾙ=%s\n色=%dbit";
// Our own: an image the job needs could not be allocated.
inline constexpr char kOutOfMemoryText[] = "メモリが不足しているため処理出来ませんでした\nﾌｧｲﾙ=%s";

// The mask file's name for an output: the output path less its last four bytes, then ".orl" for
// type 0, else the suffix and ".bmp" (types 1..3) or ".png" (4..6), nothing for other types. None
// when the output path is shorter than four bytes or the name would pass 259 bytes.
std::optional<std::string> MaskPathFor(std::string_view outputPath, std::string_view maskSuffix,
                                       int outputType);

// Runs the job to its end and frees the sheet, the record and every image it made. 1 for a null
// record or sheet, a base that is not 24 bits, or a sheet classification refuses for its depth;
// 0 otherwise, written or not (failures are told through CurrentNotifier()).
unsigned RunProcessJob(std::unique_ptr<ProcessJob> job);

}  // namespace fenrik
