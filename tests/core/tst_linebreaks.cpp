/*
 * Checks two ways of turning CR LF, lone CR and lone LF into line feeds, by running each row's
 * text through both functions. They agree except on CR CR LF, which is two breaks when typed and
 * one when read from a settings file.
 */
#include "core/linebreaks.h"

#include <QTest>

class TestLineBreaks final : public QObject
{
    Q_OBJECT

private slots:
    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");  // withLineFeeds: the typing area, the boxes' text
        QTest::addColumn<QString>("stored"); // storedTextWithLineFeeds: a settings file

        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb")
                               << QStringLiteral("a\nb");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\nb")
                                 << QStringLiteral("a\nb");
        QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("a\nb")
                                 << QStringLiteral("a\nb");
        // Only CR followed by LF forms a pair. In the reverse order each character is a break of
        // its own, so both functions give two line feeds.
        QTest::newRow("LF CR is two")
            << QStringLiteral("a\n\rb") << QStringLiteral("a\n\nb") << QStringLiteral("a\n\nb");
        QTest::newRow("two CR LF")
            << QStringLiteral("\r\n\r\n") << QStringLiteral("\n\n") << QStringLiteral("\n\n");
        // The typed form takes the first CR alone and then CR LF as a pair, hence two breaks; the
        // stored form folds all three characters into one.
        QTest::newRow("CR CR LF: one break only in a file")
            << QStringLiteral("a\r\r\nb") << QStringLiteral("a\n\nb") << QStringLiteral("a\nb");
    }
    void lineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(withLineFeeds(text), typed);
        QCOMPARE(storedTextWithLineFeeds(text), stored);
    }
};

QTEST_GUILESS_MAIN(TestLineBreaks)
#include "tst_linebreaks.moc"
