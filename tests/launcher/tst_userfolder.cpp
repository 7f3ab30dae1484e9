/*
 * Checks how perUserFolder chooses a folder from two values passed as arguments, without touching
 * the environment. An absolute XDG_DATA_HOME is used first, then .local/share under an absolute
 * HOME; if neither is absolute, the result is empty.
 */
#include "launcher/userfolder.h"

#include <QTest>

class TestUserFolder final : public QObject
{
    Q_OBJECT

private slots:
    void followsTheXdgRules_data()
    {
        QTest::addColumn<QByteArray>("xdgDataHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("XDG_DATA_HOME unset") << QByteArray() << QByteArray("/home/pomu")
                                             << QByteArray("/home/pomu/.local/share/pomupochi");
        // Only the program's own folder name is added here, not .local/share, and the space needs
        // no quoting.
        QTest::newRow("XDG_DATA_HOME absolute")
            << QByteArray("/data with space") << QByteArray("/home/pomu")
            << QByteArray("/data with space/pomupochi");
        // HOME is not needed once XDG_DATA_HOME is absolute.
        QTest::newRow("XDG_DATA_HOME absolute, no HOME")
            << QByteArray("/data") << QByteArray() << QByteArray("/data/pomupochi");
        // A relative value is treated as if it were unset.
        QTest::newRow("XDG_DATA_HOME relative")
            << QByteArray("relative") << QByteArray("/home/pomu")
            << QByteArray("/home/pomu/.local/share/pomupochi");
        // The tilde is not expanded; without a leading slash the value counts as relative.
        QTest::newRow("XDG_DATA_HOME ~") << QByteArray("~/data") << QByteArray("/home/pomu")
                                         << QByteArray("/home/pomu/.local/share/pomupochi");
        // An empty result stands for no usable folder.
        QTest::newRow("no HOME") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("HOME relative") << QByteArray() << QByteArray("home") << QByteArray();
        QTest::newRow("both relative") << QByteArray("data") << QByteArray("home") << QByteArray();
        // The file system's bytes, not UTF-8 text: a home named in EUC-JP stays that home.
        QTest::newRow("bytes kept as they are")
            << QByteArray() << QByteArray("/home/\xa4\xdd\xa4\xe0")
            << QByteArray("/home/\xa4\xdd\xa4\xe0/.local/share/pomupochi");
    }
    void followsTheXdgRules()
    {
        QFETCH(QByteArray, xdgDataHome);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, folder);
        QCOMPARE(perUserFolder(xdgDataHome, home), folder);
    }
};

QTEST_GUILESS_MAIN(TestUserFolder)
#include "tst_userfolder.moc"
