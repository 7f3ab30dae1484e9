#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Lays out a settings file for a test: true when all of `bytes` were written. Call it inside
// QVERIFY, so that a test whose files could not be laid out stops there.
[[nodiscard]] inline bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A file's bytes, or a marker no settings file holds when it cannot be read.
inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
