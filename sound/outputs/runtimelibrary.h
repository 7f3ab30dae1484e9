#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QLibrary;

// A library the sound looks up at run time instead of linking it (SDL, the sound servers' client
// libraries): linked, each would be loaded with all it brings before main(), on the way to the
// first window. Loaded once and never unloaded: a thread of the output may still be inside it
// when the program ends.

// How a lookup went.
struct RuntimeLookup final
{
    QString loadFailure; // why the library could not be loaded; empty once it is
    QByteArray missing;  // the first function it lacks
};

// Fills a table's fields: find(field, "symbol") sets `field` to the symbol's address, or to null
// and notes it as missing.
class RuntimeSymbols final
{
public:
    RuntimeSymbols(QLibrary &library, RuntimeLookup &lookup) : m_library(library), m_lookup(lookup)
    {}

    template <typename Function> void operator()(Function &function, const char *symbol)
    {
        function = reinterpret_cast<Function>(resolve(symbol));
        if (function == nullptr && m_lookup.missing.isEmpty())
            m_lookup.missing = symbol;
    }

private:
    QFunctionPointer resolve(const char *symbol);

    QLibrary &m_library;
    RuntimeLookup &m_lookup;
};

// The library `name` (as QLibrary takes it: libname.so.<version> on Linux, name.dll on Windows,
// where `version` is -1), loaded if it was not; null, with the reason in `lookup`, if it cannot be.
QLibrary *loadRuntimeLibrary(const QString &name, int version, RuntimeLookup &lookup);

// A table of the library's functions, each of its fields set by `fill(table, find)`.
template <typename Table> struct RuntimeFunctions final
{
    std::optional<Table> table; // only when every function was found
    RuntimeLookup lookup;
};

template <typename Table, typename Fill>
RuntimeFunctions<Table> loadRuntimeFunctions(const QString &name, int version, Fill fill)
{
    RuntimeFunctions<Table> loaded;
    QLibrary *library = loadRuntimeLibrary(name, version, loaded.lookup);
    if (library == nullptr)
        return loaded;
    Table table{};
    RuntimeSymbols find(*library, loaded.lookup);
    fill(table, find);
    if (loaded.lookup.missing.isEmpty())
        loaded.table = table;
    return loaded;
}
