#include "launcher/userfolder.h"

namespace {

// Relative values are ignored, as the XDG base directory rules say: they would name a
// different folder depending on where the launcher was started from.
bool absolute(QByteArrayView path)
{
    return path.startsWith('/');
}

} // namespace

QByteArray perUserFolder(QByteArrayView xdgDataHome, QByteArrayView home)
{
    if (absolute(xdgDataHome))
        return xdgDataHome.toByteArray() + "/pomupochi";
    if (absolute(home))
        return home.toByteArray() + "/.local/share/pomupochi";
    return {};
}
