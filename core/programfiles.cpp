/*
 * Joins the data path fixed at build time to a program folder; cleanPath folds the `..`, so
 * /usr/bin gives /usr/share/pomupochi on Linux.
 */
#include "core/programfiles.h"

#include <QDir>
#include <QFile>

QStringList settingsFileNames()
{
    return {nameFile, sentence1File, sentence2File, preferencesFile};
}

QByteArray dataFolderFromProgram()
{
    return QByteArrayLiteral(POMU_DATA_FROM_BIN);
}

QString installedDataFolder(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QLatin1Char('/') +
                           QFile::decodeName(dataFolderFromProgram()));
}
