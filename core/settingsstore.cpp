#include "core/settingsstore.h"

#include "core/systemerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace {

// Other: something that is not a regular file stands under the name (a folder, a device, a
// link to nothing).
enum class Found { File, Missing, Other };

struct RawRead final
{
    Found found = Found::Missing;
    QByteArray bytes;
    QString error;
};

QString quoted(const QString &fileName)
{
    return QStringLiteral("「%1」").arg(fileName);
}

QString readFailure(const QString &fileName, const QFileDevice &file)
{
    return fileFailureText(
        QStringLiteral("%1 を読み込めませんでした。").arg(quoted(fileName)), fileName,
        fileErrorReason(file, FileUse::Read),
        QStringLiteral("ファイルを読む許可を確かめてから、もう一度開いてください。"));
}

QString writeFailure(const QString &fileName, const QFileDevice &file)
{
    return fileFailureText(
        QStringLiteral("%1 に保存できませんでした。前の内容はそのまま残っています。")
            .arg(quoted(fileName)),
        fileName, fileErrorReason(file, FileUse::Write),
        QStringLiteral(
            "ディスクの空きやフォルダーに書き込む許可を確かめてから、もう一度保存してくだ"
            "さい。"));
}

// Creates a missing file empty. O_EXCL semantics: never truncates a file that appeared in the
// meantime and never writes through a dangling symbolic link.
QString createEmpty(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.exists() || info.isSymLink()) {
        return fileFailureText(
            QStringLiteral("%1 はふつうのファイルではないため使えません。").arg(quoted(fileName)),
            fileName,
            info.isSymLink() && !info.exists()
                ? QStringLiteral("同じ名前の、行き先のないリンクがあります")
                : QStringLiteral("同じ名前のフォルダーなどがあります"),
            QStringLiteral("その名前のものを別の場所に移してから、もう一度開いてください。"));
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return fileFailureText(
            QStringLiteral("%1 を作成できませんでした。").arg(quoted(fileName)), fileName,
            fileErrorReason(file, FileUse::Write),
            QStringLiteral("ディスクの空きやフォルダーに書き込む許可を確かめてください。"));
    }
    return {};
}

// The read step shared by all readers: the whole file when it exists, or the file created
// empty when it is missing.
RawRead readOrCreate(const QString &fileName)
{
    RawRead result;
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        result.error = createEmpty(fileName);
        const QFileInfo now(fileName);
        if (!result.error.isEmpty() && (now.exists() || now.isSymLink()))
            result.found = Found::Other;
        return result;
    }
    result.found = Found::File;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = readFailure(fileName, file);
        return result;
    }
    // Read one byte more than allowed, so an oversized file is recognised however its size is
    // reported.
    QByteArray bytes = file.read(MaxSettingsFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = readFailure(fileName, file);
        return result;
    }
    if (bytes.size() > MaxSettingsFileBytes) {
        result.error = fileFailureText(
            QStringLiteral("%1 は大きすぎるため読み込みませんでした。ファイルはそのまま残してあり"
                           "ます。")
                .arg(quoted(fileName)),
            fileName, QStringLiteral("1 MB を超えています"),
            QStringLiteral("中身を確かめて、1 MB までのファイルにしてください。"));
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

} // namespace

QByteArray defaultBabyName()
{
    return QByteArray::fromHex("82db82de");
}

QByteArray setupHintSentence()
{
    return QByteArray::fromHex("90dd92e88381836a8385815b82c5814190dd92e882b582c482cb8142");
}

ReadResult readBabyName()
{
    RawRead raw = readOrCreate(nameFile);
    if (raw.found == Found::File && raw.error.isEmpty())
        return {std::move(raw.bytes), {}};
    return {defaultBabyName(), raw.error};
}

ReadResult loadSentenceFile(const QString &fileName)
{
    RawRead raw = readOrCreate(fileName);
    if (raw.bytes.isEmpty())
        return {setupHintSentence(), raw.error};
    return {std::move(raw.bytes), {}};
}

QByteArray readSavedSentence(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(MaxSettingsFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxSettingsFileBytes)
        return {};
    return bytes;
}

BoxLoadResult loadFileIntoBox(const QString &fileName, TextBox &box)
{
    const RawRead raw = readOrCreate(fileName);
    if (raw.found != Found::File || !raw.error.isEmpty())
        return {false, raw.found != Found::Missing, raw.error};
    box.setTextBytes(raw.bytes);
    return {true, false, {}};
}

QString writeSettingsFile(const QString &fileName, const QByteArray &bytes)
{
    // A link to an existing file is written through (the link stays); a link to nothing would
    // create a file wherever it points, which the readers refuse as well.
    if (bytes.size() > MaxSettingsFileBytes) {
        return fileFailureText(
            QStringLiteral("%1 に保存できませんでした。前の内容はそのまま残っています。")
                .arg(quoted(fileName)),
            fileName, QStringLiteral("長すぎます（1 MB まで）"),
            QStringLiteral("短くしてから、もう一度保存してください。"));
    }
    const QFileInfo info(fileName);
    if (info.isSymLink() && !info.exists()) {
        return fileFailureText(
            QStringLiteral("%1 に保存できませんでした。").arg(quoted(fileName)), fileName,
            QStringLiteral("同じ名前の、行き先のないリンクがあります"),
            QStringLiteral(
                "そのリンクを消すか、行き先のファイルを元の場所に戻してから、もう一度保存"
                "してください。"));
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return writeFailure(fileName, file);
    }
    // commit() flushes but does not check the flush, so a write that fails at the end (full disk,
    // file size limit) would be taken for success: flush and check first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        file.cancelWriting();
        return writeFailure(fileName, file);
    }
    return {};
}

SettingsFiles::Filled SettingsFiles::fill(TextBox &name, TextBox &sentence1, TextBox &sentence2)
{
    Filled filled;
    const std::array<std::pair<const QString *, TextBox *>, 3> boxes{
        {{&nameFile, &name}, {&sentence1File, &sentence1}, {&sentence2File, &sentence2}}};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto [fileName, box] = boxes[i];
        const BoxLoadResult loaded = loadFileIntoBox(*fileName, *box);
        m_files[i] = {loaded.unread, loaded.unread ? box->textBytes() : QByteArray()};
        if (!loaded.error.isEmpty())
            filled.errors.append(loaded.error);
        if (i == 2)
            filled.sentence2Existed = loaded.existed;
    }
    return filled;
}

QStringList SettingsFiles::save(const QByteArray &name, const QByteArray &sentence1,
                                const QByteArray &sentence2)
{
    QStringList failures;
    const std::array<std::pair<const QString *, const QByteArray *>, 3> texts{
        {{&nameFile, &name}, {&sentence1File, &sentence1}, {&sentence2File, &sentence2}}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto [fileName, bytes] = texts[i];
        Unread &file = m_files[i];
        if (file.unread && *bytes == file.boxBytes)
            continue;
        const QString error = writeSettingsFile(*fileName, *bytes);
        if (error.isEmpty())
            file = {};
        else
            failures.append(error);
    }
    return failures;
}
