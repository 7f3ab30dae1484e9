#include "sound/runtimelibrary.h"

#include <QLibrary>

QFunctionPointer RuntimeSymbols::resolve(const char *symbol)
{
    return m_library.resolve(symbol);
}

QLibrary *loadRuntimeLibrary(const QString &name, int version, RuntimeLookup &lookup)
{
    // Never deleted: no static destructor may run while a thread is inside the library.
    auto *library = new QLibrary(name, version);
    if (library->load())
        return library;
    lookup.loadFailure = library->errorString();
    delete library;
    return nullptr;
}
