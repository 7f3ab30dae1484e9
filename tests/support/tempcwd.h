#pragma once

#include "core/shiftjis.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Makes a fresh empty folder the current directory for as long as it lives, so each test sees
// its own settings files.
class TempCwd final
{
public:
    TempCwd() : m_previous(QDir::currentPath())
    {
        QVERIFY2(m_dir.isValid(), "no temporary folder");
        QDir::setCurrent(m_dir.path());
    }
    ~TempCwd() { QDir::setCurrent(m_previous); }
    TempCwd(const TempCwd &) = delete;
    TempCwd &operator=(const TempCwd &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

// The Shift-JIS bytes of text that Shift-JIS can hold.
inline QByteArray sj(const char16_t *text)
{
    return sjis::encode(QString::fromUtf16(text)).bytes;
}
