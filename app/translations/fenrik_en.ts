<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>MainDialog</name>
    <message>
        <source>画像入力方法</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>出力ファイル設定</source>
        <translation>Output files</translation>
    </message>
    <message>
        <source>画像処理</source>
        <translation>Processing</translation>
    </message>
    <message>
        <source>色指定</source>
        <translation>Colours</translation>
    </message>
    <message>
        <source>閾値 線の判別に使います (0-255)</source>
        <translation>Thresholds that tell the lines (0-255)</translation>
    </message>
    <message>
        <source>スキャナー等から入力</source>
        <translation>From a scanner</translation>
    </message>
    <message>
        <source>画像ファイルから入力</source>
        <translation>From image files</translation>
    </message>
    <message>
        <source>入力機器選択</source>
        <translation>Select source</translation>
    </message>
    <message>
        <source>ファイル指定</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>ファイル出力先フォルダー</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>フォルダ参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>ファイル命名規則
?部分に連番が入ります</source>
        <translation>Name template
? take the number</translation>
    </message>
    <message>
        <source>入力ファイル名と同じ</source>
        <translation>Input&apos;s name</translation>
    </message>
    <message>
        <source>連番の初期値</source>
        <translation>First number</translation>
    </message>
    <message>
        <source>画像形式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>無処理</source>
        <translation>As is</translation>
    </message>
    <message>
        <source>90°回転</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>主線を細線化</source>
        <translation>Thin main</translation>
    </message>
    <message>
        <source>境界線を細線化</source>
        <translation>Thin boundary</translation>
    </message>
    <message>
        <source>主線の多階調ﾏｽｸ生成</source>
        <translation>Main line mask</translation>
    </message>
    <message>
        <source>ﾏｽｸは黒地</source>
        <translation>On black</translation>
    </message>
    <message>
        <source>ﾏｽｸﾌｧｲﾙ名への付加文字</source>
        <translation>Mask name suffix</translation>
    </message>
    <message>
        <source>主線</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>境界線</source>
        <translation>Edge</translation>
    </message>
    <message>
        <source>背景色</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>線がかすれる時は、数字を増やし、
ノイズが多い時は、数字を減らして下さい</source>
        <translation>Faint lines: raise the numbers.
Too much noise: lower them.</translation>
    </message>
    <message>
        <source>赤</source>
        <translation>R</translation>
    </message>
    <message>
        <source>緑</source>
        <translation>G</translation>
    </message>
    <message>
        <source>青</source>
        <translation>B</translation>
    </message>
    <message>
        <source>設定を初期化</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>合成ﾓｰﾄﾞにする</source>
        <translation>Composite</translation>
    </message>
    <message>
        <source>テスト</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>連続処理開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Orvia Paint形式</source>
        <translation>Orvia Paint</translation>
    </message>
    <message>
        <source>BMP 16色</source>
        <translation>BMP 4-bit</translation>
    </message>
    <message>
        <source>BMP 256色</source>
        <translation>BMP 8-bit</translation>
    </message>
    <message>
        <source>BMP ﾌﾙｶﾗｰ</source>
        <translation>BMP 24-bit</translation>
    </message>
    <message>
        <source>PNG 16色</source>
        <translation>PNG 4-bit</translation>
    </message>
    <message>
        <source>PNG 256色</source>
        <translation>PNG 8-bit</translation>
    </message>
    <message>
        <source>PNG ﾌﾙｶﾗｰ</source>
        <translation>PNG 24-bit</translation>
    </message>
    <message>
        <source>ﾌﾟﾚﾋﾞｭｰ (&amp;P)</source>
        <translation>&amp;Preview</translation>
    </message>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報(%1) (&amp;A)...</source>
        <translation>&amp;About %1...</translation>
    </message>
    <message>
        <source>位置合わせ... (&amp;R)</source>
        <translation>&amp;Registration...</translation>
    </message>
</context>
<context>
    <name>fenrik::AboutDialog</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報 %1</source>
        <translation>About %1</translation>
    </message>
    <message>
        <source>鉛筆の線画を彩色用の線画にします</source>
        <translation>Pencil lines made ready for colouring</translation>
    </message>
</context>
<context>
    <name>fenrik::GuiNotifier</name>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>fenrik::ProgressDialog</name>
    <message>
        <source>只今処理中です..★.</source>
        <translation>Processing..★.</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>fenrik::ScanDialog</name>
    <message>
        <source>カラー</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>グレー</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>白黒</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>スキャン</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>ビット数</source>
        <translation>Bits</translation>
    </message>
    <message>
        <source>読み取り元</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>機器</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>モード</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>解像度 (dpi)</source>
        <translation>Resolution (dpi)</translation>
    </message>
    <message>
        <source>%1枚目を読み込んでいます</source>
        <translation>Reading sheet %1</translation>
    </message>
    <message>
        <source>%1枚目を読み終えたら止めます</source>
        <translation>Stopping once sheet %1 is in</translation>
    </message>
    <message>
        <source>書き出しています</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>%1枚を書き出しました</source>
        <translation>%1 sheets written</translation>
    </message>
    <message>
        <source>%1枚を書き出しました
%2枚は書き出せませんでした</source>
        <translation>%1 sheets written
%2 sheets could not be written</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1枚目を書き出しました %2</source>
        <translation>Sheet %1 written: %2</translation>
    </message>
    <message>
        <source>%1枚目は書き出せませんでした</source>
        <translation>Sheet %1 could not be written</translation>
    </message>
</context>
<context>
    <name>fenrik::SheetSources</name>
    <message>
        <source>画像ﾌｧｲﾙ</source>
        <translation>Image Files</translation>
    </message>
    <message>
        <source>BMPﾌｧｲﾙ</source>
        <translation>BMP Files</translation>
    </message>
    <message>
        <source>PNGﾌｧｲﾙ</source>
        <translation>PNG Files</translation>
    </message>
    <message>
        <source>TIFFﾌｧｲﾙ</source>
        <translation>TIFF Files</translation>
    </message>
    <message>
        <source>JPEGﾌｧｲﾙ</source>
        <translation>JPEG Files</translation>
    </message>
</context>
<context>
    <name>fenrik::SourceDialog</name>
    <message>
        <source>入力機器選択</source>
        <translation>Select source</translation>
    </message>
    <message>
        <source>選択</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>ﾌﾟﾚﾋﾞｭｰ</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>左右に並べる</source>
        <translation>Side by side</translation>
    </message>
    <message>
        <source>上下に並べる</source>
        <translation>One above the other</translation>
    </message>
    <message>
        <source>1画面</source>
        <translation>One view</translation>
    </message>
    <message>
        <source>原画</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>ﾏｽｸ</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>全体</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙﾘｽﾄで画像を選ぶか、
画像ﾌｧｲﾙをここにﾄﾞﾛｯﾌﾟして下さい</source>
        <translation>Choose a sheet in the file list,
or drop an image file here</translation>
    </message>
    <message>
        <source>ｽｷｬﾅｰで画像を読み込むか、
画像ﾌｧｲﾙをここにﾄﾞﾛｯﾌﾟして下さい</source>
        <translation>Scan a sheet,
or drop an image file here</translation>
    </message>
    <message>
        <source>読み込み中...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>計算中...</source>
        <translation>Computing...</translation>
    </message>
    <message>
        <source>位置合わせ: ずれ %1, %2 mm  角度 %3°  誤差 %4 px</source>
        <translation>Registered: moved %1, %2 mm  angle %3°  fit %4 px</translation>
    </message>
    <message>
        <source>位置合わせ出来ません</source>
        <translation>Not registered</translation>
    </message>
    <message>
        <source>この設定ではﾏｽｸは作られません</source>
        <translation>These settings make no mask</translation>
    </message>
    <message>
        <source>この画像形式では出力されません</source>
        <translation>This output type writes no image</translation>
    </message>
    <message>
        <source>ｽｷｬﾅｰ入力</source>
        <translation>Scanned sheet</translation>
    </message>
    <message>
        <source>無処理</source>
        <translation>No processing</translation>
    </message>
    <message>
        <source>主線</source>
        <translation>Main line</translation>
    </message>
    <message>
        <source>境界線</source>
        <translation>Boundary line</translation>
    </message>
    <message>
        <source>背景</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>赤</source>
        <translation>R</translation>
    </message>
    <message>
        <source>緑</source>
        <translation>G</translation>
    </message>
    <message>
        <source>青</source>
        <translation>B</translation>
    </message>
</context>
<context>
    <name>fenrik::RegisterDialog</name>
    <message>
        <source>位置合わせ</source>
        <translation>Registration</translation>
    </message>
    <message>
        <source>タップ穴で位置合わせをする</source>
        <translation>Register sheets by their peg holes</translation>
    </message>
    <message>
        <source>独自の穴</source>
        <translation>Holes of my own</translation>
    </message>
    <message>
        <source>上</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>下</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>自動で探す</source>
        <translation>Find it</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>そのまま処理する</source>
        <translation>Process it as scanned</translation>
    </message>
    <message>
        <source>処理しない</source>
        <translation>Do not process it</translation>
    </message>
    <message>
        <source>穴の配置</source>
        <translation>Hole layout</translation>
    </message>
    <message>
        <source>穴のある辺</source>
        <translation>Edge with the holes</translation>
    </message>
    <message>
        <source>既定</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>基準穴を置く位置</source>
        <translation>Reference hole goes to</translation>
    </message>
    <message>
        <source>解像度のない画像</source>
        <translation>Sheets without a resolution</translation>
    </message>
    <message>
        <source>穴が見つからない時</source>
        <translation>When the holes are not found</translation>
    </message>
    <message>
        <source>穴の配置を入れて下さい</source>
        <translation>Enter the hole layout</translation>
    </message>
</context>
</TS>
