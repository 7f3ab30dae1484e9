/*
 * Checks what a big character is drawn from: inkOf() reduces a typed piece to what can be seen,
 * palette() gives colours that can be read on the board, and ColourSequence picks from them by
 * seed. The sequence is held against the palette, so the two must agree on the colours.
 */
#include "core/bigcharacter.h"

#include <QSet>
#include <QTest>

using namespace bigcharacter;

class TestBigCharacter final : public QObject
{
    Q_OBJECT

private slots:
    void inkOfAPiece_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("ink");
        // A piece of nothing but spaces or control codes has no ink, and the empty result stands
        // for that.
        QTest::newRow("empty chunk") << QString() << QString();
        QTest::newRow("ASCII space") << QStringLiteral(" ") << QString();
        QTest::newRow("full-width space") << QStringLiteral("\u3000") << QString();
        QTest::newRow("CR") << QStringLiteral("\r") << QString();
        QTest::newRow("LF") << QStringLiteral("\n") << QString();
        QTest::newRow("CR LF") << QStringLiteral("\r\n") << QString();
        QTest::newRow("tab") << QStringLiteral("\t") << QString();
        QTest::newRow("another control code") << QStringLiteral("\x1b") << QString();
        QTest::newRow("hiragana") << QStringLiteral("あ") << QStringLiteral("あ");
        QTest::newRow("kanji") << QStringLiteral("空") << QStringLiteral("空");
        QTest::newRow("long vowel mark") << QStringLiteral("ー") << QStringLiteral("ー");
        QTest::newRow("two ASCII letters") << QStringLiteral("ab") << QStringLiteral("ab");
        // What cannot be seen is dropped from a mixed piece and the rest stays.
        QTest::newRow("a letter and a space") << QStringLiteral("a ") << QStringLiteral("a");
        QTest::newRow("a letter and CR") << QStringLiteral("a\r") << QStringLiteral("a");
        QTest::newRow("half-width katakana") << QStringLiteral("ｱ") << QStringLiteral("ｱ");
        QTest::newRow("broken byte") << QStringLiteral("\uFFFD") << QStringLiteral("\uFFFD");
    }
    void inkOfAPiece()
    {
        QFETCH(QString, piece);
        QFETCH(QString, ink);
        QCOMPARE(inkOf(piece), ink);
    }

    void paletteReadsOnTheBoard()
    {
        const QList<quint32> colours = palette();
        QVERIFY(colours.size() >= 6);
        // A set drops duplicates, so equal sizes mean that no colour is listed twice.
        QCOMPARE(QSet<quint32>(colours.cbegin(), colours.cend()).size(), colours.size());
        // Two limits from opposite sides: the light backgrounds keep a colour from being too pale,
        // black keeps it from being too dark. By the WCAG formula this leaves a relative luminance
        // from about 0.10 to 0.29.
        for (const quint32 colour : colours) {
            // Large text needs 3:1 on the board's default tooltip yellow and on the typing area's
            // white; the typed text's own black is far above it.
            for (const quint32 background : {quint32(0xFFFFDC), quint32(0xFFFFFF)})
                QVERIFY2(contrastRatio(colour, background) >= 3.0,
                         qPrintable(QString::number(colour, 16)));
            // Bright, not a near-black that looks like the typed text.
            QVERIFY2(contrastRatio(colour, 0x000000) >= 3.0,
                     qPrintable(QString::number(colour, 16)));
        }
    }

    void neverTheSameColourTwiceInARow_data()
    {
        QTest::addColumn<quint32>("seed");
        // The seeds include both ends of the 32-bit range.
        QTest::newRow("0") << 0u;
        QTest::newRow("1") << 1u;
        QTest::newRow("42") << 42u;
        QTest::newRow("all bits") << 0xFFFFFFFFu;
    }
    void neverTheSameColourTwiceInARow()
    {
        QFETCH(quint32, seed);
        ColourSequence sequence(seed);
        const QList<quint32> colours = palette();
        QHash<quint32, int> seen;
        // Drawn before the loop so that the first press counted already has a colour to differ
        // from.
        quint32 last = sequence.next();
        for (int i = 0; i < 2000; ++i) {
            const quint32 colour = sequence.next();
            QVERIFY2(colour != last, qPrintable(QStringLiteral("press %1").arg(i)));
            // With this check, equal sizes after the loop prove that each palette colour was seen.
            QVERIFY(colours.contains(colour));
            ++seen[colour];
            last = colour;
        }
        // Every colour comes up, none far more often than the others.
        QCOMPARE(seen.size(), colours.size());
        // Half an even share is the least allowed, in whole numbers: with 6 colours 2000 / 6 / 2
        // is 166, so each must come up at least 167 times.
        for (const int times : std::as_const(seen))
            QVERIFY2(times > 2000 / colours.size() / 2, qPrintable(QString::number(times)));
    }

    void theSameSeedGivesTheSameColours()
    {
        ColourSequence a(7);
        ColourSequence b(7);
        ColourSequence c(8);
        QList<quint32> fromA, fromB, fromC;
        for (int i = 0; i < 20; ++i) {
            fromA << a.next();
            fromB << b.next();
            fromC << c.next();
        }
        QCOMPARE(fromA, fromB);
        // Neighbouring seeds may agree on single draws; the runs of 20 as a whole must differ.
        QVERIFY(fromA != fromC);
    }
};

QTEST_GUILESS_MAIN(TestBigCharacter)
#include "tst_bigcharacter.moc"
