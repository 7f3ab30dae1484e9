#include "sound/speechsetup.h"

#include "core/programfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Debian's packages: open-jtalk puts the program on the path, open-jtalk-mecab-naist-jdic the
// dictionary in mecab's folder. The voice is the program's own.
SpeechSetup findSpeechSetup(const QString &programFolder)
{
    SpeechSetup setup;
    setup.program = QStandardPaths::findExecutable(QStringLiteral("open_jtalk"));
    setup.dictionary = QStringLiteral("/var/lib/mecab/dic/open-jtalk/naist-jdic");
    const QString beside = QDir(programFolder).filePath(speechVoiceName);
    const QString shared = QDir(installedDataFolder(programFolder)).filePath(speechVoiceName);
    setup.voice = !QFileInfo::exists(beside) && QFileInfo::exists(shared) ? shared : beside;
    setup.workingDirectory = programFolder;
    return setup;
}

QString synthesiserFileName(const QString &file)
{
    return file;
}
