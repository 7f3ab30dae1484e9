/*
 * Loads and saves the parent's choices as an INI file, booleans as true or false and play minutes
 * as a number from a fixed list. Reading starts from the defaults and overwrites just the values
 * that pass their check, so one bad entry does not cost the others. Writing runs the same reader
 * first to decide whether an existing file must be removed, then stores the whole set. Both report
 * a failure as text for the parent, which stays empty on success.
 */
#include "core/preferences.h"

#include "core/systemerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Far more than the few lines the program writes: anything larger is not ours.
constexpr qint64 MaxBytes = 64 * 1024;

const QString soundKey = QStringLiteral("sound");
const QString voiceKey = QStringLiteral("voice");
const QString playKey = QStringLiteral("playMinutes");
const QString bigCharacterKey = QStringLiteral("bigCharacter");
const QString wordsKey = QStringLiteral("words");

QString damaged()
{
    return fileFailureText(
        QStringLiteral("「%1」を読めないため、おと・こえ・ことば・あそぶじかん・"
                       "おおきなもじは初めの設定にしました。")
            .arg(preferencesFile),
        preferencesFile, QStringLiteral("ぽむポチポチが書いたものではないか、読む許可がありません"),
        QStringLiteral("設定メニューで選び直すと、新しく保存されます。"));
}

// Only what writePreferences() writes counts; anything else keeps the default.
bool readBool(const QSettings &settings, const QString &key, bool *value)
{
    // A missing key is no error: it returns true and leaves the default in place.
    if (!settings.contains(key))
        return true;
    const QString text = settings.value(key).toString();
    if (text != QLatin1String("true") && text != QLatin1String("false"))
        return false;
    *value = text == QLatin1String("true");
    return true;
}

bool readPlayMinutes(const QSettings &settings, int *minutes)
{
    if (!settings.contains(playKey))
        return true;
    bool isNumber = false;
    const int value = settings.value(playKey).toString().toInt(&isNumber);
    // Text "10" passes; "7" is a number but no choice, so it is refused and the default stays.
    if (!isNumber || !playTimeChoices().contains(value))
        return false;
    *minutes = value;
    return true;
}

} // namespace

QList<int> playTimeChoices()
{
    // readPlayMinutes() accepts these values alone, so dropping one makes files that hold it count
    // as damaged.
    return {0, 5, 10, 15, 30};
}

PreferencesRead readPreferences()
{
    PreferencesRead read;
    const QFileInfo info(preferencesFile);
    // exists() follows links and is false for a dangling one; isSymLink() sends that case on to
    // the error below instead of treating it as no file.
    if (!info.exists() && !info.isSymLink())
        return read;
    // The size is checked before readAll() below, so a huge file is not pulled into memory.
    if (!info.isFile() || info.size() > MaxBytes || !info.isReadable()) {
        read.error = damaged();
        return read;
    }
    QFile file(preferencesFile);
    // Qt's reader takes nearly any bytes without complaint; the program writes only text.
    if (!file.open(QIODevice::ReadOnly) || file.readAll().contains('\0')) {
        read.error = damaged();
        return read;
    }
    const QSettings settings(preferencesFile, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        read.error = damaged();
        return read;
    }
    Preferences &values = read.values;
    // Each is read, whatever became of the others.
    const bool sound = readBool(settings, soundKey, &values.sound);
    const bool voice = readBool(settings, voiceKey, &values.voice);
    const bool play = readPlayMinutes(settings, &values.playMinutes);
    const bool bigCharacter = readBool(settings, bigCharacterKey, &values.bigCharacter);
    const bool words = readBool(settings, wordsKey, &values.words);
    if (!sound || !voice || !play || !bigCharacter || !words)
        read.error = damaged();
    return read;
}

QString writePreferences(const Preferences &values)
{
    const QFileInfo info(preferencesFile);
    // QFileInfo follows links, so a link to a regular file passes here.
    if ((info.exists() || info.isSymLink()) && !info.isFile()) {
        return fileFailureText(
            QStringLiteral("「%1」に保存できませんでした。").arg(preferencesFile), preferencesFile,
            QStringLiteral("同じ名前のフォルダーか、行き先のないリンクがあります"),
            QStringLiteral("その名前のものを別の場所に移してから、もう一度選んでください。"));
    }
    // Qt leaves a file it could not read as it is: a damaged one goes, since what the parent
    // chose now is all that counts.
    if (info.isFile() && !readPreferences().error.isEmpty())
        QFile::remove(preferencesFile);
    QSettings settings(preferencesFile, QSettings::IniFormat);
    // Drops every key already in the file, unknown ones included, so just the values set below
    // remain.
    settings.clear();
    settings.setValue(soundKey, values.sound);
    settings.setValue(voiceKey, values.voice);
    settings.setValue(playKey, values.playMinutes);
    settings.setValue(bigCharacterKey, values.bigCharacter);
    settings.setValue(wordsKey, values.words);
    // QSettings may put off writing; sync() forces it now, so that status() can report a failed
    // write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return fileFailureText(
            QStringLiteral("「%1」に保存できませんでした。").arg(preferencesFile), preferencesFile,
            QStringLiteral("書き込めませんでした"),
            QStringLiteral("フォルダーに書き込めるか、ディスクに空きがあるかを確かめてください。"));
    return {};
}
