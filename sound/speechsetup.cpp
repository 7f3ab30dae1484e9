/*
 * Builds the synthesiser's voice options and checks, without running it, that its program,
 * dictionary and voice are in place.
 */
#include "sound/speechsetup.h"

#include <QDir>
#include <QFileInfo>

QStringList SpeechSetup::arguments() const
{
    // The voice the kana voice bank was made with (tools/voice_bank.py says why): higher and a
    // little slower, as people speak to a small child.
    return {
        QStringLiteral("-x"),  dictionary,           QStringLiteral("-m"), voice,
        QStringLiteral("-fm"), QStringLiteral("6"),  QStringLiteral("-a"), QStringLiteral("0.60"),
        QStringLiteral("-r"),  QStringLiteral("0.9")};
}

// Reports only the first part missing, in the order program, dictionary, voice.
QString speechUnavailableReason(const SpeechSetup &setup)
{
    // Relative paths are resolved against the folder the synthesiser will run in; absolute ones
    // pass through unchanged.
    const QDir here(setup.workingDirectory);
    const auto found = [&here](const QString &path) {
        const QFileInfo info(here.filePath(path));
        return info.isFile() && info.isReadable();
    };
    // An empty path would resolve to the folder itself, which can count as executable, so it is
    // refused first.
    if (setup.program.isEmpty() || !QFileInfo(here.filePath(setup.program)).isExecutable())
        return QStringLiteral("読み上げのプログラム（Open JTalk）が見つかりません");
    if (setup.dictionary.isEmpty() ||
        !found(QDir(setup.dictionary).filePath(QStringLiteral("sys.dic"))))
        return QStringLiteral("読み上げの辞書（%1）が見つかりません")
            .arg(QDir::toNativeSeparators(here.filePath(setup.dictionary)));
    if (setup.voice.isEmpty() || !found(setup.voice))
        return QStringLiteral("読み上げの声（%1）が見つかりません")
            .arg(QDir::toNativeSeparators(here.filePath(setup.voice)));
    return {};
}
