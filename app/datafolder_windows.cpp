#include "app/datafolder.h"

#include "core/programfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

void useOwnDataFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QDir here = QDir::current();
    const bool inProgramFolder = here == QDir(programFolder);
    // Only the program's own folder is looked into: any other stays as it is anyway.
    const QStringList namesThere =
        inProgramFolder
            ? here.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            : QStringList();
    if (!movesToUserFolder(inProgramFolder, namesThere))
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
