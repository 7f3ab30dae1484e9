/*
 * Turns a failed file operation into Japanese text for an error box. fileErrorReason asks
 * systemErrorOf for an error number and words it through the table; only when there is none does
 * it go by Qt's own error category. Callers hand that reason to fileFailureText, which adds the
 * folder and the advice.
 */
#include "core/systemerror.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringView>

#include <cerrno>

namespace {

// The first matching row wins, so a row for one use must stand above the general row with the same
// number.
struct Words final
{
    int error;
    QStringView words;
    FileUse only = FileUse::Read; // where `special` is set, the words are for this use only
    bool special = false;
};

// Reasons a parent can act on, in the words the launcher has always used.
const Words knownReasons[] = {
    {EACCES, u"読む許可がありません", FileUse::Read, true},
    {EACCES, u"書き込む許可がありません"},
    {EROFS, u"読み取り専用の場所なので書き込めません"},
    {EPERM, u"この操作は許可されていません"},
    {ENOSPC, u"ディスクの空きがありません"},
#ifdef EDQUOT
    {EDQUOT, u"使える容量（クォータ）を超えています"},
#endif
    {EFBIG, u"書き込めるファイルの大きさを超えています"},
    {EEXIST, u"フォルダーの場所に同じ名前のファイルがあります", FileUse::MakeFolder, true},
    {EEXIST, u"同じ名前のファイルがあります"},
    {ENOTDIR, u"途中にフォルダーではなくファイルがあります"},
    {ENOENT, u"途中のフォルダーが見つかりません", FileUse::MakeFolder, true},
    {ENOENT, u"ファイルかフォルダーが見つかりません"},
    {EISDIR, u"ファイルではなくフォルダーです"},
    {ENAMETOOLONG, u"名前が長すぎます"},
    {ELOOP, u"シンボリックリンクが循環しています"},
    {EIO, u"ディスクの読み書きでエラーが起きました"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENFILE, u"開いているファイルが多すぎます"},
    {EBUSY, u"ほかのプログラムが使っています"},
    {ENOMEM, u"メモリが足りません"},
};

} // namespace

QString systemErrorReason(int error, FileUse use)
{
    for (const Words &known : knownReasons) {
        // EACCES with Write or MakeFolder passes over the Read row and takes the next, about
        // writing.
        if (known.error == error && (!known.special || known.only == use))
            return known.words.toString();
    }
    return QStringLiteral("システムのエラー（番号 %1）").arg(error);
}

QString fileErrorReason(const QFileDevice &file, FileUse use)
{
    if (const int error = systemErrorOf(file))
        return systemErrorReason(error, use);
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("読み込み中にエラーが起きました");
    case QFileDevice::WriteError:
        return QStringLiteral("書き込み中にエラーが起きました（ディスクがいっぱいかもしれません）");
    case QFileDevice::ResourceError:
        return QStringLiteral("ディスクの空きか、開けるファイルの数が足りません");
    case QFileDevice::PermissionsError:
        // Qt's category does not tell reading from writing, so the table picks the words by use.
        return systemErrorReason(EACCES, use);
    default:
        // Neither the system nor Qt gave a reason.
        return QStringLiteral("原因不明のエラー");
    }
}

QString fileFailureText(const QString &what, const QString &fileName, const QString &reason,
                        const QString &whatToDo)
{
    // A relative name is resolved against the current directory at this moment.
    QString folder = QFileInfo(fileName).absolutePath();
    // The current folder removed under the running program has no path any more.
    folder = QDir::isAbsolutePath(folder)
                 ? QDir::toNativeSeparators(folder)
                 : QStringLiteral("（わかりません。消されたのかもしれません）");
    // One arg() call fills all four places in a single pass, so a `%2` inside a file name stays as
    // it is.
    return QStringLiteral("%1\n\nフォルダー: %2\n理由: %3\n\n%4")
        .arg(what, folder, reason, whatToDo);
}
