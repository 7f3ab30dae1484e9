#include "launcher/userfolder.h"

#include "core/programfiles.h"

#include <QFile>

namespace {

// Relative values are ignored, as the XDG base directory rules say: they would name a
// different folder depending on where the launcher was started from.
bool absolute(QByteArrayView path)
{
    return path.startsWith('/');
}

QByteArray inDataHome(QByteArrayView dataHome)
{
    return dataHome.toByteArray() + '/' + QFile::encodeName(programName);
}

} // namespace

QByteArray perUserFolder(QByteArrayView xdgDataHome, QByteArrayView home)
{
    if (absolute(xdgDataHome))
        return inDataHome(xdgDataHome);
    if (absolute(home))
        return inDataHome(home.toByteArray() + "/.local/share");
    return {};
}

QByteArray unknownUserFolder()
{
    return inDataHome("~/.local/share");
}
