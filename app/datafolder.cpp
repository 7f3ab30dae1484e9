/*
 * Decides from names alone, without touching the disk, whether a start leaves the program's
 * folder: one settings file there keeps it.
 */
#include "app/datafolder.h"

#include "core/programfiles.h"

#include <algorithm>

bool movesToUserFolder(bool startedInProgramFolder, const QStringList &namesThere)
{
    if (!startedInProgramFolder)
        return false;
    const QStringList settings = settingsFileNames();
    return std::none_of(namesThere.begin(), namesThere.end(), [&](const QString &name) {
        return settings.contains(name, Qt::CaseInsensitive);
    });
}
