/*
 * Turns a failed folder step and its errno into text, either a message of several paragraphs or a
 * single line that adds the English wording. Both take the Japanese reason from the same lookup,
 * which checks the step, then the table, and then falls back to the English words or the bare
 * number.
 */
#include "launcher/folderfailure.h"

#include <QFile>
#include <QStringView>

#include <cerrno>
#include <cstring>

namespace {

struct KnownReason
{
    int error;
    // Views a string literal, which lives as long as the program, so the constexpr table owns no
    // memory.
    QStringView japanese;
};

constexpr KnownReason knownReasons[] = {
    {EROFS, u"読み取り専用の場所なので書き込めません"},
    {EACCES, u"書き込む許可がありません"},
    {EPERM, u"この操作は許可されていません"},
    {ENOSPC, u"ディスクの空きがありません"},
    {EDQUOT, u"使える容量（クォータ）を超えています"},
    {EFBIG, u"書き込めるファイルの大きさを超えています"},
    {EEXIST, u"フォルダーの場所に同じ名前のファイルがあります"},
    {ENOTDIR, u"途中にフォルダーではなくファイルがあります"},
    {ENOENT, u"途中のフォルダーが見つかりません"},
    {ENAMETOOLONG, u"名前が長すぎます"},
    {ELOOP, u"シンボリックリンクが循環しています"},
    {EIO, u"ディスクの読み書きでエラーが起きました"},
};

QString englishReason(const FolderFailure &failure)
{
    // Tested before the number is used, because this step carries no errno.
    if (failure.step == FolderStep::FindFolder)
        return QStringLiteral("HOME is not an absolute path");
    // The C library's own English words, the same in every locale.
    if (const char *words = strerrordesc_np(failure.error))
        return QString::fromLatin1(words);
    // Reached when the C library has no description for the number and returns null.
    return QStringLiteral("error %1").arg(failure.error);
}

// A reason without Japanese words is shown as the system words it.
QString japaneseReason(const FolderFailure &failure)
{
    if (failure.step == FolderStep::FindFolder)
        return QStringLiteral("ホームフォルダーの場所（HOME）が正しく設定されていません");
    for (const KnownReason &known : knownReasons) {
        if (failure.error == known.error)
            return known.japanese.toString();
    }
    return englishReason(failure);
}

} // namespace

QString folderFailureMessage(const FolderFailure &failure)
{
    const QString what = failure.step == FolderStep::CopyClip
                             ? QStringLiteral("ぽむポチポチのフォルダーに音（sound.wav）を"
                                              "コピーできなかったので、起動できません。")
                             : QStringLiteral("ぽむポチポチのフォルダーを作れなかったので、"
                                              "起動できません。");
    // Passing all three values to one arg() call replaces the markers in a single pass, so a
    // folder name containing "%3" is shown as it is.
    return QStringLiteral("%1\n\nフォルダー: %2\n理由: %3\n\n"
                          "空きや書き込みの許可を確かめてから、もう一度起動してください。")
        .arg(what, QFile::decodeName(failure.folder), japaneseReason(failure));
}

QString folderFailureLine(const FolderFailure &failure)
{
    QString reason = japaneseReason(failure);
    const QString english = englishReason(failure);
    // For an errno outside the table both texts are the same, and the English is not repeated in
    // brackets.
    if (reason != english)
        reason += QStringLiteral(" (%1)").arg(english);
    return QStringLiteral("pomupochi-launcher: %1: %2")
        .arg(QFile::decodeName(failure.folder), reason);
}
