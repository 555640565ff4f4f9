#include "common/texts.h"

#include <array>

#include "common/text.h"

namespace fenrik {
namespace {

struct Entry {
  TextId id;
  const char* japanese;
  const char* english;
};

constexpr std::array<Entry, static_cast<std::size_t>(TextId::kCount)> kTexts{{
    {TextId::kNameTooLong, "ファイル名が259バイトを超えるため処理出来ません\nﾌｧｲﾙ=%s",
     "The file name is longer than 259 bytes and cannot be used\nFile=%s"},
    {TextId::kBadName, "ファイル名が不正です.ファイル名＝%s", "Bad file name. File name=%s"},
    {TextId::kBadExtension, "拡張子が不正です.ファイル名＝%s", "Bad extension. File name=%s"},
    {TextId::kWriteFailed, "%sの書き込みに失敗しました", "Writing %s failed"},
    {TextId::kNoDigitPlace, "ファイル名テンプレート中には'？'が必要です",
     "The file name template needs a '?'"},
    {TextId::kFirstNameExists, "同じ名のファイルがあります。\n処理を中止しますか",
     "A file of the same name exists.\nStop the run?"},
    {TextId::kFolderUnusable, "ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰが存在しません", "The output folder does not exist"},
    {TextId::kSizeMismatch,
     "合成する２枚の画像の大きさが異なります\n 元画像=(%d,%d) 今回の画像=(%d,%d)",
     "The two sheets to composite differ in size\n Base=(%d,%d) This sheet=(%d,%d)"},
    {TextId::kCompositeDepth, "画像はフルカラー/256色でなければなりません。",
     "The sheet must be full colour or 256 colours."},
    {TextId::kClassifyDepth, "16万色/256色以外の為処理出来ませんでした\nﾌｧｲﾙ=%s\n色=%dbit",
     "Only full-colour and 256-colour sheets can be processed\nFile=%s\nColours=%d bits"},
    // Our own: an image the job needs could not be allocated.
    {TextId::kOutOfMemory, "メモリが不足しているため処理出来ませんでした\nﾌｧｲﾙ=%s",
     "Not enough memory to process the sheet\nFile=%s"},
    {TextId::kLoadFailedAsk, "ファイル読み込みに失敗しました\n[%s] 続けますか",
     "Reading the file failed\n[%s] Go on?"},
    {TextId::kFileDepthAsk,
     "入力画像は16万色/256色でなければなりません\nﾌｧｲﾙ=%s\n色=%dBit\n続けますか",
     "The sheet must be full colour or 256 colours\nFile=%s\nColours=%d bits\nGo on?"},
    {TextId::kEndRunAsk, "連続処理を終了しますか", "End the run?"},
    {TextId::kScanDepthAsk, "入力画像はフルカラー/256色でなければなりません。\n続けますか",
     "The sheet must be full colour or 256 colours.\nGo on?"},
    {TextId::kEmptyList, "入力ﾌｧｲﾙを指定して下さい", "Add the input files first"},
    {TextId::kSelectOne, "リストボックスから一つ選択して下さい", "Select one entry of the list"},
    {TextId::kLoadFailed, "ファイル読み込みに失敗しました\n[%s] ",
     "Reading the file failed\n[%s] "},
    {TextId::kTestDepth, "入力画像は16万色/256色でなければなりません",
     "The sheet must be full colour or 256 colours"},
    // Our own: the desktop has no program to show the test's file.
    {TextId::kTestNotOpened,
     "テスト結果を書き込みました\n%s\nこのファイルを開くプログラムがありません",
     "The test result was written\n%s\nNo program is there to open this file"},
    // Our own: closing waits for the scanner's jobs still writing.
    {TextId::kWaitForWorkers, "処理中の画像を書き込んでいます\n残り %d 枚",
     "Writing the sheets still in work\n%d left"},
    {TextId::kCompositeAsk, "合成の元絵を１枚読みます", "Read one base sheet to composite with"},
    {TextId::kCompositeCancelled, "合成はキャンセルされました", "Compositing was cancelled"},
    {TextId::kCompositeBaseDepth, "入力画像はフルカラー/256色でなければなりません。",
     "The sheet must be full colour or 256 colours."},
    {TextId::kLeaveCompositeAsk, "合成モードを終了しますか", "End composite mode?"},
    // Our own: the 24-bit copy of an 8-bit base could not be made.
    {TextId::kCompositeNoMemory, "メモリが不足しているため合成の元絵を保持出来ません",
     "Not enough memory to hold the base sheet"},
    {TextId::kCompositeOn, "合成ﾓｰﾄﾞ終了", "End composite"},
    {TextId::kCompositeOff, "合成ﾓｰﾄﾞにする", "Composite"},
    {TextId::kScannerUnavailable, "スキャナー機器は現在使用出来ません",
     "No scanner can be used now"},
    {TextId::kBrowseFolderTitle, "画像ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰを指定して下さい",
     "Choose the output folder for the image files"},
    {TextId::kInternalError, "内部エラー:CMB3=%d", "Internal error: CMB3=%d"},
    // Our own: the profile could not be read or written.
    {TextId::kProfileUnreadable, "設定ファイルを読めません\n初期値で開きます\n%s",
     "The settings file cannot be read\nOpening with the defaults\n%s"},
    {TextId::kProfileUnwritable, "設定ファイルを保存出来ません\n%s",
     "The settings file cannot be saved\n%s"},
    // Our own: the scanner's failures.
    {TextId::kScanReadFailed, "スキャナーから読み込めませんでした\n%s",
     "Reading from the scanner failed\n%s"},
    {TextId::kScannerUnusable, "スキャナーを使えません\n%s", "The scanner cannot be used\n%s"},
    {TextId::kNoDevice, "(なし)", "(none)"},
    // Our own: files named on the command line that are not there to be read.
    {TextId::kGivenFilesMissing, "次のファイルがありません\n%s", "These files are not there\n%s"},
    // Our own: a stack in the document feeder.
    {TextId::kStackSheetFailed, "%d枚目を読み込めませんでした\n%s",
     "Sheet %d could not be read\n%s"},
    {TextId::kStackSheetFailedAsk, "%d枚目を読み込めませんでした\n%s\n続けますか",
     "Sheet %d could not be read\n%s\nGo on?"},
    {TextId::kSheetsWritten, "%d枚を書き出しました", "%d sheets written"},
    // Our own: a run would write over one of the files it reads.
    {TextId::kOverwritesInput, "出力ﾌｧｲﾙが入力ﾌｧｲﾙと同じため処理出来ません\n入力=%s\n出力=%s",
     "The output would replace one of the run's own files and cannot be written\nInput=%s\n"
     "Output=%s"},
    // Our own: another run holds the output folder.
    {TextId::kFolderBusy, "ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰは他の処理が使用中です\nﾌｫﾙﾀﾞｰ=%s",
     "Another run is writing into the output folder\nFolder=%s"},
    // Our own: the tool's scan takes no other depth and asks no one.
    {TextId::kScanDepth, "入力画像はフルカラー/256色でなければなりません。",
     "The sheet must be full colour or 256 colours."},
    // Our own: two inputs of one name would write one file.
    {TextId::kSameOutputTwice,
     "出力ﾌｧｲﾙが他の入力ﾌｧｲﾙの出力と同じため処理出来ません\n入力=%s\n入力=%s\n出力=%s",
     "Two inputs would write the same output and cannot be used\nInput=%s\nInput=%s\n"
     "Output=%s"},
    // Our own: the tool's lines.
    {TextId::kBaseUnreadable, "合成の元絵を読み込めません %s: %s", "%s: %s"},
    {TextId::kNoSuchProfile, "%s: ﾌﾟﾛﾌｧｲﾙがありません", "%s: no such profile"},
    {TextId::kProfileNotReadable, "%s: ﾌﾟﾛﾌｧｲﾙを読み込めません: %s", "%s: cannot be read: %s"},
    {TextId::kStoppedBySignal, "%sで中止しました: %d個のﾌｧｲﾙを書き出しました",
     "stopped by %s: %d files written"},
    {TextId::kFileWritten, "書き出しました: %s", "written: %s"},
    {TextId::kNoScannerFound, "ｽｷｬﾅｰが見つかりません", "no scanner found"},
    {TextId::kBuiltWithoutScanner, "このfenrik-batchはｽｷｬﾅｰを使わずに作られています",
     "this fenrik-batch was built without scanner access"},
    // Our own: a sheet's image and mask are written together or not at all.
    {TextId::kSheetNotWritten, "この画像のファイルはどれも書き出していません\n%s",
     "None of this sheet's files was written\n%s"},
    // Our own: a file of more pages than a run takes.
    {TextId::kTooManyPages, "ページ数が%dを超えるファイルは処理出来ません",
     "A file of more than %d pages cannot be used"},
    // Our own: a file was read, and its reader noted something the user should know.
    {TextId::kLoadWarning, "ファイル読み込みで問題がありました\n[%s]",
     "Reading the file met a problem\n[%s]"},
    // Our own: a sheet that would need more memory than the run may use, refused before it is
    // read.
    {TextId::kSheetOverMaxMemory,
     "メモリの上限を超えるため処理出来ません\nﾌｧｲﾙ=%s\n必要=%s 上限=%s (--max-memory)",
     "The sheet needs more memory than --max-memory allows\nFile=%s\nNeeds=%s Limit=%s"},
    {TextId::kSheetOverWindowMemory,
     "メモリの上限を超えるため処理出来ません\nﾌｧｲﾙ=%s\n必要=%s 上限=%s",
     "The sheet needs more memory than the window may use\nFile=%s\nNeeds=%s Limit=%s"},
    // Our own: a sheet whose peg holes could not be found or fitted.
    {TextId::kRegisterLeft, "位置合わせが出来なかったため、そのまま処理しました\nﾌｧｲﾙ=%s",
     "The sheet could not be registered and was processed as scanned\nFile=%s"},
    {TextId::kRegisterRefused, "位置合わせが出来なかったため処理しませんでした\nﾌｧｲﾙ=%s",
     "The sheet could not be registered and was not processed\nFile=%s"},
    // Our own: the tool's command line.
    {TextId::kTryHelp, "使い方は 'fenrik-batch --help' で表示されます",
     "Try 'fenrik-batch --help'."},
    {TextId::kUnknownOption, "不明なｵﾌﾟｼｮﾝです: %s", "unknown option %s"},
    {TextId::kAmbiguousOption, "ｵﾌﾟｼｮﾝ%sは曖昧です: %s", "option %s is ambiguous: %s"},
    {TextId::kOptionNeedsValue, "ｵﾌﾟｼｮﾝ%sには値が必要です", "option %s needs a value"},
    {TextId::kOptionTakesNoValue, "ｵﾌﾟｼｮﾝ%sは値を取りません", "option %s takes no value"},
    {TextId::kOptionBadNumber, "ｵﾌﾟｼｮﾝ%s: 数値が不正です '%s' (%s..%s)",
     "option %s: bad number '%s' (%s..%s)"},
    {TextId::kOptionBadThresholds, "ｵﾌﾟｼｮﾝ--thresholds: R,G,B (各0..255) を指定して下さい: '%s'",
     "option --thresholds: want R,G,B with each 0..255, not '%s'"},
    {TextId::kOptionBadColors, "ｵﾌﾟｼｮﾝ--colors: RRGGBB形式の色を3つ指定して下さい: '%s'",
     "option --colors: want three RRGGBB hex colours, not '%s'"},
    {TextId::kOptionBadSize, "ｵﾌﾟｼｮﾝ%s: 512M, 4G のような大きさを指定して下さい: '%s'",
     "option %s: want a size such as 512M or 4G, not '%s'"},
    {TextId::kOptionBadChoice, "ｵﾌﾟｼｮﾝ%s: %sか%sを指定して下さい: '%s'",
     "option %s: want %s or %s, not '%s'"},
    {TextId::kOptionBadDeviceValue, "ｵﾌﾟｼｮﾝ-O: NAME=VALUE を指定して下さい: '%s'",
     "option -O: want NAME=VALUE, not '%s'"},
    {TextId::kScanTakesNoFiles, "ｽｷｬﾝにﾌｧｲﾙは指定出来ません: '%s'", "a scan takes no files: '%s'"},
    {TextId::kSameNameNeedsFiles, "ｵﾌﾟｼｮﾝ--same-nameにはｽｷｬﾝでなく入力ﾌｧｲﾙが必要です",
     "option --same-name needs input files, not a scan"},
    {TextId::kScannerOptionsNeedScan, "ｽｷｬﾅｰのｵﾌﾟｼｮﾝには--scanが必要です",
     "scanner options need --scan"},
    {TextId::kNoFilesGiven, "入力ﾌｧｲﾙが指定されていません", "no files given"},
    {TextId::kNoProfileAndProfile, "--no-profileと--profileは同時に指定出来ません",
     "--no-profile and --profile cannot be given together"},
    // Our own: the tool's runs.
    {TextId::kSkipped, "%s: 飛ばしました: %s", "%s: skipped: %s"},
    {TextId::kDepthNotTaken, "%dﾋﾞｯﾄの画像です (16万色/256色のみ処理出来ます)",
     "a %d-bit sheet (only 8- and 24-bit sheets are taken)"},
    {TextId::kCannotWriteInto, "%sに書き込めません", "cannot write into %s"},
    {TextId::kOutputExists, "%s: 既にあります (--no-clobber): 何も書き出しません",
     "%s: exists (--no-clobber): nothing written"},
    {TextId::kProfileUsed, "ﾌﾟﾛﾌｧｲﾙ: %s", "profile: %s"},
    {TextId::kProfileNotThere, "ﾌﾟﾛﾌｧｲﾙ: %s はありません: 初期値を使います",
     "profile: %s is not there: the built-in defaults"},
    {TextId::kNoProfileUsed, "ﾌﾟﾛﾌｧｲﾙ: なし (初期値)", "profile: none (the built-in defaults)"},
    {TextId::kOutputFolderUsed, "出力先ﾌｫﾙﾀﾞｰ: %s", "output folder: %s"},
    {TextId::kFileListUnreadable, "ﾌｧｲﾙ一覧%sを読み込めません", "file list %s cannot be read"},
    {TextId::kReportUnwritable, "報告ﾌｧｲﾙ%sを書き込めません", "report %s cannot be written"},
    {TextId::kNextSheetPrompt,
     "Enterで次の1枚を読み込み、qで終了します: ", "Enter scans the next sheet, q ends: "},
    {TextId::kGoOnPrompt,
     "Enterで続けて読み込み、qで終了します: ", "Enter goes on with the stack, q ends: "},
    {TextId::kNoGreyMode, "%sにはｸﾞﾚｰのﾓｰﾄﾞがありません", "%s has no grey mode"},
    {TextId::kNoFeeder, "%sには原稿送り装置がありません", "%s has no document feeder"},
    {TextId::kNoFlatbed, "%sにはﾌﾗｯﾄﾍﾞｯﾄﾞがありません", "%s has no flatbed"},
    {TextId::kPageOf, "%dﾍﾟｰｼﾞ目 (全%dﾍﾟｰｼﾞ)", "page %d of %d"},
    {TextId::kFormatNeedsListDevices, "ｵﾌﾟｼｮﾝ--formatには--list-devicesが必要です",
     "option --format needs --list-devices"},
    {TextId::kProfileValueOutOfRange, "ﾌﾟﾛﾌｧｲﾙ: [%s] %s=%s は%s..%sの整数ではありません",
     "profile: [%s] %s=%s is not a whole number in %s..%s"},
    {TextId::kSystemProfileUsed, "共通ﾌﾟﾛﾌｧｲﾙ: %s", "studio profile: %s"},
    {TextId::kWatchTakesNoFiles, "--watchには他の入力を指定出来ません: '%s'",
     "--watch takes no other input: '%s'"},
    {TextId::kCannotWatch, "%sを監視出来ません", "cannot watch %s"},
    {TextId::kWatchStateUnusable, "記録ﾌｧｲﾙ%sを使えません", "state file %s cannot be used"},
    {TextId::kWatching, "監視中: %s", "watching %s"},
    {TextId::kWatchedFolderGone, "監視していたﾌｫﾙﾀﾞｰ%sがなくなりました",
     "the watched folder %s is gone"},
    // Our own: the window names the folder and offers what can be done about it.
    {TextId::kFolderMissingAsk, "ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰが存在しません\nﾌｫﾙﾀﾞｰ=%s\n作成しますか",
     "The output folder does not exist\nFolder=%s\nCreate it?"},
    {TextId::kFolderNotCreated, "ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰを作成出来ませんでした\nﾌｫﾙﾀﾞｰ=%s",
     "The output folder could not be created\nFolder=%s"},
    {TextId::kFolderNotWritable, "ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰにﾌｧｲﾙを書き込めません\nﾌｫﾙﾀﾞｰ=%s",
     "No file can be written into the output folder\nFolder=%s"},
    {TextId::kFirstNameExistsAsk, "同じ名のファイルがあります。\nﾌｧｲﾙ=%s\n処理を中止しますか",
     "A file of the same name exists.\nFile=%s\nStop the run?"},
    {TextId::kScannerCheck,
     "スキャナーの電源が入っているか、ケーブルがつながっているかを確かめてから、"
     "「入力機器選択」を押して下さい",
     "Check that the scanner is switched on and its cable is plugged in, then press "
     "\"Select source\""},
    {TextId::kGoOnAsk, "続けますか", "Go on?"},
    {TextId::kStopRunToCloseAsk, "処理中です。\n処理を中止して閉じますか",
     "A run is in progress.\nStop it and close?"},
}};

constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (static_cast<std::size_t>(kTexts[i].id) != i || !kTexts[i].japanese || !kTexts[i].english)
      return false;
  return true;
}
static_assert(InIdOrder(), "one entry per id, in the order of TextId");

}  // namespace

std::string_view SystemText(TextId id, Language language) {
  const auto i = static_cast<std::size_t>(id);
  if (i >= kTexts.size()) return "";
  return language == Language::kEnglish ? kTexts[i].english : kTexts[i].japanese;
}

std::string_view SystemText(TextId id) { return SystemText(id, InterfaceLanguage()); }

std::string SystemText(TextId id, std::initializer_list<std::string_view> args) {
  return FillText(SystemText(id), args);
}

}  // namespace fenrik
