// Every text the dialogs show, in one place, as UTF-8. The texts are the program's own: the
// half-width katakana (ﾌｧｲﾙ, ﾊﾞｰｼﾞｮﾝ), the blank in string 101 and the ideographic space (U+3000)
// of the version line are part of them and must stay as they are.
#pragma once

namespace tovra::res
{

// Main dialog, template 102.
inline constexpr char kMainCaption[]       = "QX3データコンバータ";
inline constexpr char kListLabel[]         = "処理ファイル:";
inline constexpr char kSelectFilesButton[] = "ファイル選択(&I)...";
inline constexpr char kContentsButton[]    = "内容確認(&S)...";
inline constexpr char kClearButton[]       = "クリア(&C)";
inline constexpr char kOutputLabel[]       = "出力先(&O):";
inline constexpr char kBrowseButton[]      = "...";
inline constexpr char kCompressCheckBox[]  = "変換後書庫化する(&A)";
inline constexpr char kExecuteButton[]     = "実行";
inline constexpr char kCloseButton[]       = "閉じる";

// String 101: the version item of the window menu (a blank after "tovra").
inline constexpr char kAboutMenuItem[] = "tovra のﾊﾞｰｼﾞｮﾝ情報(&A)...";
// The window menu's close item, above the separator (the system menu's standard item).
inline constexpr char kCloseMenuItem[] = "閉じる(&C)";

// Archive list columns.
inline constexpr char kColumnName[] = "ファイル名";
inline constexpr char kColumnPath[] = "パス";
inline constexpr char kColumnSize[] = "サイズ";
inline constexpr char kColumnTime[] = "更新日時";

// File dialog of button 1001. The filter keeps its two entries; the first pattern also takes
// upper-case names (the file chooser compares case; the program's names ignore it), and "*" stands
// for
// "*.*" so that names without a dot show as well.
inline constexpr char kOpenFileTitle[] = "VYNﾌｧｲﾙを開く";
inline constexpr char kOpenFileFilter[] = "VYNﾌｧｲﾙ (*.lzh)|*.[lL][zZ][hH]|全てのﾌｧｲﾙ (*.*)|*";
inline constexpr char kOpenFileDefaultExt[] = "lzh";
// The same filter for the system's open-file dialog on Windows, whose patterns ignore case.
inline constexpr char kOpenFileFilterWindows[] = "VYNﾌｧｲﾙ (*.lzh)|*.lzh|全てのﾌｧｲﾙ (*.*)|*.*||";

// The output folder, checked before a job starts (caption "確認").
inline constexpr char kOutputMissingAsk[] = "出力先フォルダがありません。作成しますか？";
inline constexpr char kOutputNotCreated[] = "出力先フォルダを作成できませんでした。";
inline constexpr char kOutputNotFolder[]    = "出力先はフォルダではありません。";
inline constexpr char kOutputNotWritable[]  = "出力先フォルダに書き込めません。";
inline constexpr char kOutputCheckCaption[] = "確認";

// The summary shown after a job in which something was not converted, and the notice after a job
// in which everything was.
inline constexpr char kJobSummaryCaption[] = "変換結果";
inline constexpr char kJobSummaryHeader[] = "次のファイルは変換されませんでした。";
inline constexpr char kJobStoppedHeader[] = "中止しました。次のファイルは変換されていません。";
// Archives handled of those checked, files converted, files not converted.
inline constexpr char kJobSummaryCounts[] =
    "書庫 %zu 件中 %zu 件を処理し、ファイル %zu 件を変換しました（変換されなかったもの %zu 件）。";
inline constexpr char kJobDoneHeader[] = "変換が終わりました。";
// Archives and files converted.
inline constexpr char kJobDoneCounts[] = "書庫 %zu 件、ファイル %zu 件を変換しました。";
inline constexpr char kOpenOutputButton[] = "出力先フォルダを開く(&O)";
inline constexpr char kOpenOutputFailed[] = "出力先フォルダを開けませんでした。";
inline constexpr char kSummaryColumnArchive[] = "書庫";
inline constexpr char kSummaryColumnMember[]  = "ファイル";
inline constexpr char kSummaryColumnReason[]  = "理由";
inline constexpr char kSummaryColumnPath[]    = "パス";
inline constexpr char kJobSummaryPackFailed[] = "書庫を作成できませんでした";

// Why a member or an archive was not converted, in the summary. Texts with %s take a name, %zu
// a number, %d an error number.
inline constexpr char kFailureNotKnownType[] = "形式の分からないファイルです";
inline constexpr char kFailureNoConversion[] = "この種類のファイルには %s への変換がありません";
inline constexpr char kFailureConversion[] = "変換に失敗しました";
inline constexpr char kFailureCrc[]        = "書庫のデータが壊れています";
inline constexpr char kFailureUnsafeName[] = "安全でない名前のため取り出しませんでした";
inline constexpr char kFailureNotExtracted[] = "書庫から取り出せませんでした";
inline constexpr char kFailureOutputRefused[] =
    "出力先の同じ名前のものが通常のファイルではないため、書き込みませんでした";
inline constexpr char kFailureNotPlaced[] = "変換しましたが、出力先に置けませんでした";
inline constexpr char kFailureStopped[]     = "中止したため変換していません";
inline constexpr char kArchiveNotReadable[] = "LHA 書庫として読めません";
inline constexpr char kArchiveNoMember[]    = "書庫にファイルがありません";
inline constexpr char kArchiveNoPrivateFolder[] = "作業用フォルダを作成できませんでした";
inline constexpr char kArchiveSameOutput[] = "%s と同じ名前の書庫になるため、処理しませんでした";
inline constexpr char kArchiveOutputBusy[] = "出力する書庫をほかの実行が使用中です";
inline constexpr char kArchiveSkipped[]    = "書庫を処理できませんでした";
inline constexpr char kArchiveEndedJob[] =
    "最初のファイル %s が QX2 でも QX3 でもないため、ここで終了しました";
inline constexpr char kArchiveNotReached[]     = "処理されませんでした";
inline constexpr char kArchiveStopped[]        = "中止しました";
inline constexpr char kArchiveStoppedExtract[] = "展開中に中止しました";
inline constexpr char kArchiveStoppedConvert[] = "変換中に中止したため、書庫を作成していません";
inline constexpr char kArchiveStoppedPack[] = "書庫化中に中止したため、書庫を作成していません";
inline constexpr char kArchiveDamaged[] =
    "書庫が壊れているため、これより後のファイルは処理されていません";
inline constexpr char kArchiveDamagedAt[] =
    "書庫が位置 %llu で壊れているため、これより後のファイルは処理されていません";
inline constexpr char kArchiveAddedToExisting[] =
    "既存の書庫 %s に追加しました（置き換えたファイル %zu 件）。";

// The causes of a failed file operation, after the failure's own text.
inline constexpr char kProblemNotFound[]       = "見つかりません";
inline constexpr char kProblemNotAFolder[]     = "フォルダではありません";
inline constexpr char kProblemAccessDenied[]   = "アクセスが許可されていません";
inline constexpr char kProblemNoSpace[]        = "ディスクの空きが足りません";
inline constexpr char kProblemSymbolicLink[]   = "シンボリックリンクです";
inline constexpr char kProblemNotRegularFile[] = "通常のファイルではありません";
inline constexpr char kProblemBusy[]           = "ほかの実行が使用中です";
inline constexpr char kProblemErrno[]          = "システムのエラー %d";
inline constexpr char kProblemCodePage[] = "パスにシステムのコードページにない文字があります";

// Version dialog, template 100 (no blank after "tovra" in the caption).
inline constexpr char kAboutCaption[]     = "tovraのﾊﾞｰｼﾞｮﾝ情報";
inline constexpr char kAboutVersionLine[] = "QX3データコンバータ　tovra Version 1.0.6";
inline constexpr char kAboutSecondLine[]  = "QX2/QX3 相互変換ツール";
inline constexpr char kOkButton[]         = "OK";

// Contents dialog, template 129.
inline constexpr char kContentsCaption[] = "LHA書庫内のファイル一覧";

// Progress dialog, template 130.
inline constexpr char kProgressCaption[]  = "変換中";
inline constexpr char kProgressFileText[] = "ファイル";
inline constexpr char kStopButton[]       = "中止";
// The phases of one archive, before the member's name; the place of the archive in the job.
inline constexpr char kPhaseExtracting[] = "展開中";
inline constexpr char kPhaseConverting[] = "変換中";
inline constexpr char kPhasePacking[]    = "書庫化中";
inline constexpr char kPhaseStopping[]   = "中止しています...";
inline constexpr char kArchiveOfJob[]    = "書庫 %zu / %zu";

// The dialog font and the faces that stand in for it where it is not installed.
inline constexpr char kDialogFontFace[]             = "ＭＳ Ｐゴシック";
inline constexpr int kDialogFontPoints              = 9;
inline constexpr const char* kDialogFontFallbacks[] = {
    "IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic"};

} // namespace tovra::res
