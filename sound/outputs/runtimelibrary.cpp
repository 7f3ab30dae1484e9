#include "sound/outputs/runtimelibrary.h"

#include <QBasicMutex>
#include <QLibrary>
#include <QMutexLocker>

namespace {

// Every library loaded, kept in a list whose head lives as long as the program (and which has no
// destructor to run at exit): never unloaded, and never taken for a leak.
struct Kept final
{
    QLibrary library;
    Kept *next;
};

QBasicMutex keptMutex;
Kept *kept = nullptr;

} // namespace

QFunctionPointer RuntimeSymbols::resolve(const char *symbol)
{
    return m_library.resolve(symbol);
}

QLibrary *loadRuntimeLibrary(const QString &name, int version, RuntimeLookup &lookup)
{
    const QMutexLocker locker(&keptMutex);
    auto *entry = new Kept{QLibrary(name, version), kept};
    if (!entry->library.load()) {
        lookup.loadFailure = entry->library.errorString();
        delete entry;
        return nullptr;
    }
    kept = entry;
    return &entry->library;
}
