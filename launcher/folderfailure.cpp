#include "launcher/folderfailure.h"

#include "core/systemerror.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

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

QString japaneseReason(const FolderFailure &failure)
{
    if (failure.step == FolderStep::FindFolder)
        return QStringLiteral("ホームフォルダーの場所（HOME）が正しく設定されていません");
    return systemErrorReason(failure.error, failure.step == FolderStep::CreateFolder
                                                ? FileUse::MakeFolder
                                                : FileUse::Write);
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
    const QString reason =
        QStringLiteral("%1 (%2)").arg(japaneseReason(failure), englishReason(failure));
    return QStringLiteral("pomupochi-launcher: %1: %2")
        .arg(QFile::decodeName(failure.folder), reason);
}
