#include "app/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

void useOwnDataFolder()
{
    const QDir installed(QCoreApplication::applicationDirPath());
    if (QDir::current() != installed)
        return;
    // %LOCALAPPDATA%, where the installer made the folder.
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (local.isEmpty())
        return;
    const QString data = QDir(local).filePath(QStringLiteral("pomupochi"));
    if (!QDir().mkpath(data))
        return;
    const QString sound = QDir(data).filePath(QStringLiteral("sound.wav"));
    if (!QFile::exists(sound))
        QFile::copy(installed.filePath(QStringLiteral("sound.wav")), sound);
    QDir::setCurrent(data);
}
