#include "launcher/folderfailure.h"

#include <QLatin1StringView>
#include <QStringView>

namespace {

struct KnownReason
{
    QLatin1StringView system;
    QStringView japanese;
};

constexpr KnownReason knownReasons[] = {
    {QLatin1StringView("Read-only file system"), u"読み取り専用の場所なので書き込めません"},
    {QLatin1StringView("Permission denied"), u"書き込む許可がありません"},
    {QLatin1StringView("Operation not permitted"), u"この操作は許可されていません"},
    {QLatin1StringView("No space left on device"), u"ディスクの空きがありません"},
    {QLatin1StringView("Disk quota exceeded"), u"使える容量（クォータ）を超えています"},
    {QLatin1StringView("File too large"), u"書き込めるファイルの大きさを超えています"},
    {QLatin1StringView("File exists"), u"フォルダーの場所に同じ名前のファイルがあります"},
    {QLatin1StringView("Not a directory"), u"途中にフォルダーではなくファイルがあります"},
    {QLatin1StringView("No such file or directory"), u"途中のフォルダーが見つかりません"},
    {QLatin1StringView("File name too long"), u"名前が長すぎます"},
    {QLatin1StringView("Too many levels of symbolic links"), u"シンボリックリンクが循環しています"},
    {QLatin1StringView("Input/output error"), u"ディスクの読み書きでエラーが起きました"},
    {QLatin1StringView("HOME is not an absolute path"),
     u"ホームフォルダーの場所（HOME）が正しく設定されていません"},
};

QString japaneseReason(const QString &reason)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("原因不明のエラー");
    for (const KnownReason &known : knownReasons) {
        if (trimmed == known.system)
            return known.japanese.toString();
    }
    return trimmed;
}

} // namespace

QString folderFailureMessage(FolderStep step, const QString &folder, const QString &reason)
{
    const QString what = step == FolderStep::CopyClip
                             ? QStringLiteral("ぽむポチポチのフォルダーに音（sound.wav）を"
                                              "コピーできなかったので、起動できません。")
                             : QStringLiteral("ぽむポチポチのフォルダーを作れなかったので、"
                                              "起動できません。");
    return QStringLiteral("%1\n\nフォルダー: %2\n理由: %3\n\n"
                          "空きや書き込みの許可を確かめてから、もう一度起動してください。")
        .arg(what, folder, japaneseReason(reason));
}
