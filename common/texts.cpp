#include "common/texts.h"

#include <array>

#include "common/text.h"

namespace fenrik {
namespace {

struct Entry {
  TextId id;
  const char* japanese;
};

constexpr std::array<Entry, static_cast<std::size_t>(TextId::kCount)> kTexts{{
    {TextId::kNameTooLong, "ファイル名が259バイトを超えるため処理出来ません\nﾌｧｲﾙ=%s"},
    {TextId::kBadName, "ファイル名が不正です.ファイル名＝%s"},
    {TextId::kBadExtension, "拡張子が不正です.ファイル名＝%s"},
    {TextId::kWriteFailed, "%sの書き込みに失敗しました"},
    {TextId::kNoDigitPlace, "ファイル名テンプレート中には'？'が必要です"},
    {TextId::kFirstNameExists, "同じ名のファイルがあります。\n処理を中止しますか"},
    {TextId::kFolderUnusable, "ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰが存在しません"},
    {TextId::kSizeMismatch,
     "合成する２枚の画像の大きさが異なります\n 元画像=(%d,%d) 今回の画像=(%d,%d)"},
    {TextId::kCompositeDepth, "画像はフルカラー/256色でなければなりません。"},
    {TextId::kClassifyDepth, "16万色/256色以外の為処理出来ませんでした\nﾌｧｲﾙ=%s\n色=%dbit"},
    // Our own: an image the job needs could not be allocated.
    {TextId::kOutOfMemory, "メモリが不足しているため処理出来ませんでした\nﾌｧｲﾙ=%s"},
    {TextId::kLoadFailedAsk, "ファイル読み込みに失敗しました\n[%s] 続けますか"},
    {TextId::kFileDepthAsk,
     "入力画像は16万色/256色でなければなりません\nﾌｧｲﾙ=%s\n色=%dBit\n続けますか"},
    {TextId::kEndRunAsk, "連続処理を終了しますか"},
    {TextId::kScanDepthAsk, "入力画像はフルカラー/256色でなければなりません。\n続けますか"},
    {TextId::kEmptyList, "入力ﾌｧｲﾙを指定して下さい"},
    {TextId::kSelectOne, "リストボックスから一つ選択して下さい"},
    {TextId::kLoadFailed, "ファイル読み込みに失敗しました\n[%s] "},
    {TextId::kTestDepth, "入力画像は16万色/256色でなければなりません"},
    // Our own: the desktop has no program to show the test's file.
    {TextId::kTestNotOpened,
     "テスト結果を書き込みました\n%s\nこのファイルを開くプログラムがありません"},
    // Our own: closing waits for the scanner's jobs still writing.
    {TextId::kWaitForWorkers, "処理中の画像を書き込んでいます\n残り %d 枚"},
    {TextId::kCompositeAsk, "合成の元絵を１枚読みます"},
    {TextId::kCompositeCancelled, "合成はキャンセルされました"},
    {TextId::kCompositeBaseDepth, "入力画像はフルカラー/256色でなければなりません。"},
    {TextId::kLeaveCompositeAsk, "合成モードを終了しますか"},
    // Our own: the 24-bit copy of an 8-bit base could not be made.
    {TextId::kCompositeNoMemory, "メモリが不足しているため合成の元絵を保持出来ません"},
    {TextId::kCompositeOn, "合成ﾓｰﾄﾞ終了"},
    {TextId::kCompositeOff, "合成ﾓｰﾄﾞにする"},
    {TextId::kTwainUnavailable, "TWAIN機器は現在使用出来ません"},
    {TextId::kBrowseFolderTitle, "画像ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰを指定して下さい"},
    {TextId::kInternalError, "内部エラー:CMB3=%d"},
    // Our own: the profile could not be read or written.
    {TextId::kProfileUnreadable, "設定ファイルを読めません\n初期値で開きます\n%s"},
    {TextId::kProfileUnwritable, "設定ファイルを保存出来ません\n%s"},
    // Our own: the scanner's failures.
    {TextId::kScanReadFailed, "スキャナーから読み込めませんでした\n%s"},
    {TextId::kScannerUnusable, "スキャナーを使えません\n%s"},
    {TextId::kNoDevice, "(なし)"},
    // Our own: files named on the command line that are not there to be read.
    {TextId::kGivenFilesMissing, "次のファイルがありません\n%s"},
    // Our own: a stack in the document feeder.
    {TextId::kStackSheetFailed, "%d枚目を読み込めませんでした\n%s"},
    {TextId::kStackSheetFailedAsk, "%d枚目を読み込めませんでした\n%s\n続けますか"},
    {TextId::kSheetsWritten, "%d枚を書き出しました"},
}};

constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (static_cast<std::size_t>(kTexts[i].id) != i || !kTexts[i].japanese) return false;
  return true;
}
static_assert(InIdOrder(), "one entry per id, in the order of TextId");

}  // namespace

std::string_view SystemText(TextId id) {
  const auto i = static_cast<std::size_t>(id);
  return i < kTexts.size() ? kTexts[i].japanese : "";
}

std::string SystemText(TextId id, std::initializer_list<std::string_view> args) {
  return FillText(SystemText(id), args);
}

}  // namespace fenrik
