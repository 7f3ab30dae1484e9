#include "app/datafolder.h"

#include "core/programfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

void useOwnDataFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (QDir::current() != QDir(programFolder))
        return;
    // %LOCALAPPDATA%, where the installer made the folder.
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (local.isEmpty())
        return;
    const QString data = QDir(local).filePath(programName);
    if (!QDir().mkpath(data))
        return;
    const QString sound = QDir(data).filePath(soundFile);
    if (!QFile::exists(sound))
        QFile::copy(QDir(installedDataFolder(programFolder)).filePath(soundFile), sound);
    QDir::setCurrent(data);
}
